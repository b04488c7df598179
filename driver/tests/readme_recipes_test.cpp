// The recipes of README.md, run exactly as the README prints them: the two
// awk recipes that write a field table (a uniform field, a measured map),
// the histogram file named in a report, the mean wavelength of histogram
// 4005, the listing of a histogram file and the combination of the PNC lines
// of several runs. Each is checked against values worked out by hand for
// inputs made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/field_file.h"
#include "run_fixture.h"

namespace {

using namespace driver_test;

// The README's code block whose first line begins with `start`, without its
// indentation: that line and the lines after it up to a blank line or one
// indented less.
std::vector<std::string> blocks_starting(const std::string& start) {
  std::vector<std::string> blocks;
  std::ifstream in(LHE_README);
  std::string line, block;
  std::size_t indent = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (inside && (first == std::string::npos || first < indent)) {
      blocks.push_back(block);
      inside = false;
    }
    if (!inside) {
      if (first == std::string::npos || line.compare(first, start.size(), start) != 0) continue;
      inside = true;
      indent = first;
      block.clear();
    }
    block += line.substr(indent) + '\n';
  }
  if (inside) blocks.push_back(block);
  return blocks;
}

std::string recipe(const std::string& start) {
  const std::vector<std::string> found = blocks_starting(start);
  EXPECT_EQ(found.size(), 1u) << "README blocks beginning with " << start;
  return found.empty() ? std::string() : found.front();
}

// Runs `recipe` in `dir` under /bin/sh, with mydir/ there and the shell
// variables the README has the reader set: B the build folder and H a
// histogram file.
program_result run_recipe(const fs::path& dir, const std::string& recipe,
                          const fs::path& histogram_file = {}) {
  fs::create_directories(dir / "mydir");
  const std::string build = fs::path(MAIN_EUP).parent_path().string();
  write_text(dir / "recipe.sh",
             "B='" + build + "'\nH='" + histogram_file.string() + "'\n" + recipe);
  return run_program(dir, "/bin/sh", {"recipe.sh"});
}

class ReadmeRecipes : public temp_dir_test {
 protected:
  // Runs the recipe that begins with `start` on the histogram file that
  // write_detected_wavelengths() makes.
  program_result run_on_detected_wavelengths(const std::string& start);
};

TEST_F(ReadmeRecipes, TheUniformTableHoldsTheIntegralOfItsField) {
  const std::string r = recipe("awk -v bz=10 ");
  ASSERT_FALSE(r.empty());
  const program_result p = run_recipe(dir_, r);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  const physics::field_table t = driver::read_field_table((dir_ / "mydir/Bz.dat").string(), "Bz.dat");
  for (int k = 0; k < physics::field_table::npoints; ++k) {
    ASSERT_EQ(t.zfield[k], k);
    ASSERT_EQ(t.bzint[k], 10.0 * k);
  }
}

// A measured map through the recipe: Bz divided by 1.236, interpolated onto
// zt = 0..1100 mm and integrated by the trapezoid rule; 0 outside the map,
// with a warning when the map leaves out part of the target cells.
TEST_F(ReadmeRecipes, TheFieldMapTableHoldsTheIntegralOfTheMapOverTheFieldFactor) {
  const std::string r = recipe("awk -v unit=1 -v z0=0 ");
  ASSERT_FALSE(r.empty());
  const std::string defaults = "-v unit=1 -v z0=0 ";

  struct row {
    const char* what;
    const char* unit_z0;                    // the recipe's settings for this map
    std::function<std::string()> map;       // the map file
    std::function<double(int)> integral;    // expected table integral at zt [mG mm]
    const char* warning;                    // expected on standard error
  };
  const double f = 1.236;
  const row rows[] = {
      {"a gradient through 0 at the pi coil, z in mm, with a header", "-v unit=1 -v z0=0 ",
       [] {
         std::ostringstream s;
         s << "# z (mm)  Bz (mG)\n";
         for (int z = -50; z <= 1150; z += 10) s << z << "  " << 0.01 * (z - 482.2) << "\n";
         return s.str();
       },
       // Linear between points on the mm grid: the trapezoid rule is exact.
       [f](int zt) { return 0.01 / f * ((zt - 482.2) * (zt - 482.2) - 482.2 * 482.2) / 2; }, ""},
      {"uniform 10 mG, z in cm from the upstream cell entrance", "-v unit=10 -v z0=23.7 ",
       [] {
         std::ostringstream s;
         s << "z/cm Bz/mG\n";
         for (int z = -3; z <= 108; ++z) s << z << " 10\n";
         return s.str();
       },
       [f](int zt) { return 10.0 / f * zt; }, ""},
      {"beam coordinates: z in cm from the start plane, Bz = 0.1 mG/cm (z - 250 cm)",
       "-v unit=10 -v z0=-2115.2 ",
       [] {
         std::ostringstream s;
         for (int z = 200; z <= 330; ++z) s << z << " " << 0.1 * (z - 250) << "\n";
         return s.str();
       },
       // z = (zt + 2115.2) / 10, so Bz = 0.01 zt - 3.848 mG, linear on the grid.
       [f](int zt) { return (0.01 * zt * zt / 2 - 3.848 * zt) / f; }, ""},
      {"5 mG over zt = 100 to 1000 mm only, z in cm", "-v unit=10 -v z0=0 ",
       [] { return std::string("10 5\n55.5 5\n100 5\n"); },
       // 0 outside: the steps at 100 and 1000 mm each take half a 1-mm step.
       [f](int zt) {
         const double b = 5.0 / f;
         if (zt < 100) return 0.0;
         if (zt <= 1000) return b / 2 + b * (zt - 100);
         return 901 * b;
       },
       "mymap.txt covers zt = 100 to 1000 mm, not all of 23.7 to 939.7 mm: Bz = 0 outside it\n"},
      {"a map that stops short of the downstream end plane", "-v unit=1 -v z0=0 ",
       [] { return std::string("0 2\n939 2\n"); },
       // The step after 939 mm takes half a 1-mm step.
       [f](int zt) { return zt <= 939 ? 2.0 / f * zt : 2.0 / f * 939.5; },
       "mymap.txt covers zt = 0 to 939 mm, not all of 23.7 to 939.7 mm: Bz = 0 outside it\n"},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    std::string rec = r;
    const std::size_t at = rec.find(defaults);
    ASSERT_NE(at, std::string::npos) << "the map recipe no longer starts from " << defaults;
    rec.replace(at, defaults.size(), w.unit_z0);
    const fs::path d = dir_ / std::to_string(&w - rows);
    fs::create_directories(d);
    write_text(d / "mymap.txt", w.map());
    const program_result p = run_recipe(d, rec);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, w.warning);
    const physics::field_table t = driver::read_field_table((d / "mydir/Bz.dat").string(), "Bz.dat");
    for (int k = 0; k < physics::field_table::npoints; ++k) {
      ASSERT_EQ(t.zfield[k], k);
      ASSERT_NEAR(t.bzint[k], w.integral(k), 1e-6 + 1e-8 * std::fabs(w.integral(k))) << "zt " << k;
    }
  }
}

// A map the recipe cannot use leaves the table there as it was.
TEST_F(ReadmeRecipes, TheFieldMapRecipeFailsOnAMapWithoutTwoPoints) {
  const std::string r = recipe("awk -v unit=1 -v z0=0 ");
  ASSERT_FALSE(r.empty());
  write_text(dir_ / "mymap.txt", "z,Bz\n1,2\n3,4\n");  // commas: no two columns
  fs::create_directories(dir_ / "mydir");
  write_text(dir_ / "mydir/Bz.dat", "the table of an earlier recipe\n");
  const program_result p = run_recipe(dir_, r);
  EXPECT_NE(p.status, 0);
  EXPECT_NE(p.err.find("fewer than 2 map points"), std::string::npos) << p.err;
  EXPECT_EQ(read_bytes(dir_ / "mydir/Bz.dat"), "the table of an earlier recipe\n");
}

// The same comma-separated map with -F, after awk, as the README says.
TEST_F(ReadmeRecipes, TheFieldMapRecipeReadsACommaSeparatedMapWithItsSeparator) {
  std::string r = recipe("awk -v unit=1 -v z0=0 ");
  ASSERT_FALSE(r.empty());
  ASSERT_EQ(r.rfind("awk ", 0), 0u);
  r.insert(4, "-F, ");
  write_text(dir_ / "mymap.txt", "z,Bz\n0,2\n1100,2\n");
  const program_result p = run_recipe(dir_, r);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  const physics::field_table t = driver::read_field_table((dir_ / "mydir/Bz.dat").string(), "Bz.dat");
  for (int k = 0; k < physics::field_table::npoints; ++k)
    ASSERT_NEAR(t.bzint[k], 2.0 / 1.236 * k, 1e-6 * k) << "zt " << k;
}

// Histogram 4005 booked as the run books it (1000 bins over 0 to 16 A), with
// weight in two bins and in the underflow and overflow, beside others.
void write_detected_wavelengths(const fs::path& p) {
  write_hbook(p, [](hbook::store& s) {
    s.HBOOK1(4004, "Lambda (Angs) Initial", 1000, 0.0f, 16.0f, 0.0f);
    s.HF1(4004, 10.0f, 50.0f);
    s.HBOOK1(4005, "Lambda (Angs) DetWE", 1000, 0.0f, 16.0f, 0.0f);
    s.HF1(4005, 4.005f, 2.0f);   // bin 251, 4.000 to 4.016 A
    s.HF1(4005, 6.01f, 1.0f);    // bin 376, 6.000 to 6.016 A
    s.HF1(4005, 18.0f, 5.0f);    // overflow: left out
    s.HF1(4005, -1.0f, 7.0f);    // underflow: left out
    s.HBOOK2(2220, "Flux(xy) PSM out", 4, -3.0f, 3.0f, 4, -3.0f, 3.0f, 0.0f);
    s.HF2(2220, 0.5f, 0.5f, 1.0f);
  });
}

program_result ReadmeRecipes::run_on_detected_wavelengths(const std::string& start) {
  const fs::path h = dir_ / "mydir/h18603.hbook";
  write_detected_wavelengths(h);
  return run_recipe(dir_, recipe(start), h);
}

TEST_F(ReadmeRecipes, TheMeanWavelengthIsThatOfTheBinCentresInRange) {
  const program_result p = run_on_detected_wavelengths("\"$B/hbook_dump\" \"$H\" 4005 | awk");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  const double expected = (2 * 4.008 + 1 * 6.008) / 3;  // the two bin centres, weighted
  double printed = 0;
  ASSERT_EQ(std::sscanf(p.out.c_str(), "%lf", &printed), 1) << p.out;
  EXPECT_NEAR(printed, expected, 1e-5) << p.out;
}

// H taken from the report's "HBOOK filename:" line (blank-padded to 28
// characters), also when the run wrote a numbered file beside an old one.
TEST_F(ReadmeRecipes, TheHistogramFileNameComesFromTheReport) {
  const std::string r = recipe("H=mydir/$(awk ");
  ASSERT_FALSE(r.empty());
  for (const char* name : {"h18603.hbook", "h18603-1.hbook"}) {
    SCOPED_TRACE(name);
    std::string report = read_bytes(fs::path(LHE_TEST_DATA_DIR) / "reference_report.o");
    const std::string label = "HBOOK filename: ";
    const std::size_t at = report.find(label);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + label.size(), to = report.find('\n', from);
    std::string padded = name;
    padded.resize(28, ' ');  // the file name as the report writes it
    report.replace(from, to - from, padded);
    fs::create_directories(dir_ / "mydir");
    write_text(dir_ / "mydir/xportWUp-0203-0905.o", report);
    const program_result p = run_recipe(dir_, r + "printf '[%s]\\n' \"$H\"\n");
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out, std::string("[mydir/") + name + "]\n");
  }
}

TEST_F(ReadmeRecipes, TheListingAloneNamesEachHistogramOnce) {
  const program_result p = run_on_detected_wavelengths("\"$B/hbook_dump\" \"$H\" | sed");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  std::vector<std::string> lines;
  std::istringstream s(p.out);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 5u) << p.out;
  EXPECT_EQ(lines[0],
            "# " + (dir_ / "mydir/h18603.hbook").string() + ": 3 keys, record length 1024 words");
  const char* ids[] = {"4004", "4005", "2220"};  // in booking order
  for (int k = 0; k < 3; ++k) {
    std::istringstream l(lines[2 + k]);
    std::string id;
    l >> id;
    EXPECT_EQ(id, ids[k]) << lines[2 + k];
  }
}

// The reference report with its two PNC values set to `ts` and `xts`, or,
// when `with_pnc` is false, without those lines (a short run).
std::string report_with(double ts, double xts, bool with_pnc = true) {
  std::istringstream in(read_bytes(fs::path(LHE_TEST_DATA_DIR) / "reference_report.o"));
  std::string out;
  int replaced = 0;
  for (std::string l; std::getline(in, l);) {
    const bool x = l.find("Estimated PNC angle from TS and XTS (mrad)") != std::string::npos;
    const bool t = l.find("Estimated PNC angle from TS only (mrad)") != std::string::npos;
    if (x || t) {
      ++replaced;
      if (!with_pnc) continue;
      const std::size_t end = l.find(" +-");
      const std::size_t begin = l.rfind(' ', end - 1) + 1;
      char v[32];
      std::snprintf(v, sizeof v, "%.6E", x ? xts : ts);
      l.replace(begin, end - begin, v);
    }
    out += l + '\n';
  }
  EXPECT_EQ(replaced, 2);
  return out;
}

TEST_F(ReadmeRecipes, CombiningRunsGivesTheMeanAndSpreadOfEachPncLine) {
  const std::string r = recipe("awk '/Estimated PNC angle from TS only/");
  ASSERT_FALSE(r.empty());
  const double ts[] = {1.0e-3, 1.2e-3, 0.9e-3, 1.1e-3};
  const double xts[] = {-8.0e-4, -7.5e-4, -9.5e-4, -8.5e-4};
  for (int k = 0; k < 4; ++k)
    write_text(dir_ / ("run" + std::to_string(k)) / "xportWUp-0203-0905.o",
               report_with(ts[k], xts[k]));
  write_text(dir_ / "short/xportWUp-0203-0906.o", report_with(0, 0, false));
  const program_result p = run_recipe(dir_, r);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");

  struct line {
    const char* label;
    const double* v;
  };
  std::istringstream s(p.out);
  std::string l;
  for (const line& want : {line{"TS only", ts}, line{"TS and XTS", xts}}) {
    ASSERT_TRUE(std::getline(s, l)) << p.out;
    SCOPED_TRACE(l);
    double mean = 0, var = 0;
    for (int k = 0; k < 4; ++k) mean += want.v[k] / 4;
    for (int k = 0; k < 4; ++k) var += (want.v[k] - mean) * (want.v[k] - mean) / 3;
    const std::string head = std::string(want.label) + ": 4 runs, mean ";
    ASSERT_EQ(l.substr(0, head.size()), head);
    double m = 0, sd = 0, se = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + head.size(), "%lf, sd %lf, sd/sqrt(N) %lf", &m, &sd, &se), 3);
    EXPECT_NEAR(m, mean, 1e-3 * std::fabs(mean));
    EXPECT_NEAR(sd, std::sqrt(var), 1e-2 * std::sqrt(var));
    EXPECT_NEAR(se, std::sqrt(var) / 2, 1e-2 * std::sqrt(var) / 2);
  }
  EXPECT_FALSE(std::getline(s, l)) << p.out;
}

// One report, or one with the PNC lines beside a short run's: no spread to
// form, and the recipe says so rather than printing nothing.
TEST_F(ReadmeRecipes, CombiningFewerThanTwoRunsSaysSo) {
  const std::string r = recipe("awk '/Estimated PNC angle from TS only/");
  ASSERT_FALSE(r.empty());
  write_text(dir_ / "run0/xportWUp-0203-0905.o", report_with(1.0e-3, -8.0e-4));
  write_text(dir_ / "short/xportWUp-0203-0906.o", report_with(0, 0, false));
  const program_result p = run_recipe(dir_, r);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.out,
            "TS only: 1 reports with this line, fewer than 2: no spread\n"
            "TS and XTS: 1 reports with this line, fewer than 2: no spread\n");
}

}  // namespace
