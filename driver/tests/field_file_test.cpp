#include "driver/field_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "driver/failure.h"
#include "run_fixture.h"

namespace {

using driver::first_item;
using driver::first_number;
using namespace driver_test;

TEST(FirstNumber, ReadsTheFirstItemOfALine) {
  struct row {
    const char* line;
    double value;
  };
  const row rows[] = {
      {"1.5", 1.5},          {"   -2.5e3", -2500.0},  {"+3.", 3.0},
      {".5", 0.5},           {"1d2", 100.0},         {"1.0D-2", 0.01},
      {"2E+1", 20.0},        {"7,8", 7.0},           {"7 garbage after", 7.0},
      {"\t42\r", 42.0},      {"-0.0", -0.0},         {"0.1", 0.1},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},  // the smallest double, subnormal
      {"0e999", 0.0},
  };
  for (const row& r : rows) {
    first_item what = first_item::none;
    const auto v = first_number(r.line, what);
    ASSERT_TRUE(v.has_value()) << r.line;
    EXPECT_EQ(what, first_item::number) << r.line;
    EXPECT_EQ(*v, r.value) << r.line;
  }
}

TEST(FirstNumber, TellsWhyALineGivesNoNumber) {
  struct row {
    const char* line;
    first_item what;
  };
  const row rows[] = {
      {"", first_item::none},           {"   ", first_item::none},
      {"\t", first_item::none},          {"\r", first_item::none},
      {"abc", first_item::not_a_number}, {"1.5x", first_item::not_a_number},
      {".", first_item::not_a_number},   {"e5", first_item::not_a_number},
      {"1e", first_item::not_a_number},  {"1e+", first_item::not_a_number},
      {"--1", first_item::not_a_number}, {",5", first_item::not_a_number},
      {"NaN", first_item::not_a_number}, {"Inf", first_item::not_a_number},
      {"1.0.0", first_item::not_a_number}, {"+", first_item::not_a_number},
      {"1e400x", first_item::not_a_number},
      {"1e999", first_item::too_large},  {"  -1e400 mG", first_item::too_large},
      {"1.7976931348623159e308", first_item::too_large},
      {"1D-400", first_item::too_small}, {"-2e-324", first_item::too_small},
  };
  for (const row& r : rows) {
    first_item what = first_item::number;
    EXPECT_FALSE(first_number(r.line, what).has_value()) << '"' << r.line << '"';
    EXPECT_EQ(what, r.what) << '"' << r.line << '"';
  }
}

class FieldFile : public temp_dir_test {
 protected:
  std::string write(const std::string& text) {
    const auto p = dir_ / "Bz.dat";
    write_text(p, text);
    return p.string();
  }
  // The message of the failure reading `text`.
  std::string failure(const std::string& text) {
    const auto p = write(text);
    try {
      driver::read_field_table(p, "Bz.dat");
    } catch (const driver::run_failure& e) {
      return e.what();
    }
    ADD_FAILURE() << "no failure";
    return "";
  }
};

// Header, `points` table coordinates 0, 2, 4, ..., a separator line and as
// many integrals 0.5, 1.5, ..., each with `z_suffix` after it, then `trailer`.
std::string table_text(const std::string& z_suffix, const std::string& trailer,
                       int points = 1101) {
  std::string s = "header\n";
  for (int k = 0; k < points; ++k) s += std::to_string(k * 2) + z_suffix + "\n";
  s += "separator\n";
  for (int k = 0; k < points; ++k) s += std::to_string(k) + ".5e0" + z_suffix + "\n";
  return s + trailer;
}

TEST_F(FieldFile, TakesTheFirstColumnAndIgnoresWhatFollowsTheTable) {
  const auto plain = driver::read_field_table(write(table_text("", "")), "Bz.dat");
  EXPECT_EQ(plain.zfield[0], 0.0);
  EXPECT_EQ(plain.zfield[1100], 2200.0);
  EXPECT_EQ(plain.bzint[0], 0.5);
  EXPECT_EQ(plain.bzint[1100], 1100.5);

  const auto columns = driver::read_field_table(
      write(table_text("  9.9, 8.8 text", "more\nlines\nafter the table\n")), "Bz.dat");
  EXPECT_EQ(columns.zfield, plain.zfield);
  EXPECT_EQ(columns.bzint, plain.bzint);
}

TEST_F(FieldFile, PassesOverBlankDataLines) {
  std::string s = "header\n\n";  // a blank line before the first value
  for (int k = 0; k <= 1100; ++k) s += std::to_string(k) + (k == 500 ? "\n   \n" : "\n");
  s += "\n";  // the separator line itself may be blank
  for (int k = 0; k <= 1100; ++k) s += std::to_string(3 * k) + "\n";
  const auto t = driver::read_field_table(write(s), "Bz.dat");
  EXPECT_EQ(t.zfield[0], 0.0);
  EXPECT_EQ(t.zfield[501], 501.0);
  EXPECT_EQ(t.zfield[1100], 1100.0);
  EXPECT_EQ(t.bzint[0], 0.0);
  EXPECT_EQ(t.bzint[1100], 3300.0);
}

TEST_F(FieldFile, FailuresNameTheFileAndTheLine) {
  struct row {
    const char* what;
    std::string text;
    std::string expected;
  };
  const std::string good = table_text("", "");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string one_section = table_text("", "", 1300).substr(0, table_text("", "", 1300).find("sep"));
  const std::string f = "field table file Bz.dat: ";
  const std::string needs = "each section needs 1101 numbers, ";
  const row rows[] = {
      {"empty file", "", f + "is empty"},
      {"header only", "header\n", f + "ends after line 1; " + needs + "the table-coordinate section has 0"},
      {"no separator", good.substr(0, good.find("separator")),
       f + "ends after line 1102; " + needs + "the field-integral section has 0"},
      {"short in the integrals", good.substr(0, good.find("\n1000.5e0\n") + 1),
       f + "ends after line 2103; " + needs + "the field-integral section has 1000 (lines 1104 to 2103)"},
      {"1000 points a section", table_text("", "", 1000),
       f + "line 1002 does not begin with a number: \"separator\"; " + needs +
           "the table-coordinate section has 1000 (lines 2 to 1001) before it"},
      {"1102 points a section", table_text("", "", 1102),
       f + needs + "the table-coordinate section has 1102 (lines 2 to 1103), then line 1104 does not "
                   "begin with a number: \"separator\""},
      {"1200 points a section", table_text("", "", 1200),
       f + needs + "the table-coordinate section has 1200 (lines 2 to 1201), then line 1202 does not "
                   "begin with a number: \"separator\""},
      {"one section of 1300 points", one_section,
       f + needs + "the table-coordinate section has 1300 (lines 2 to 1301), and no field-integral "
                   "section follows"},
      {"bad data line", replaced("\n498\n", "\n498\nabc\n"),  // line 252 holds no number
       f + "line 252 does not begin with a number: \"abc\"; " + needs +
           "the table-coordinate section has 250 (lines 2 to 251) before it"},
      {"number glued to text", replaced("\n7.5e0\n", "\n7.5e0mG\n"),
       f + "line 1111 does not begin with a number: \"7.5e0mG\"; " + needs +
           "the field-integral section has 7 (lines 1104 to 1110) before it"},
      {"number too large", replaced("\n20\n", "\n 1e400, 5\n"),
       f + "line 12: the number \"1e400\" is outside the range of a double (table-coordinate "
           "section, value 11)"},
      {"number too small", replaced("\n7.5e0\n", "\n-7.5D-400 mG\n"),
       f + "line 1111: the number \"-7.5D-400\" is too close to zero for a double (field-integral "
           "section, value 8)"},
      {"coordinates out of order", replaced("\n20\n", "\n17\n"),  // line 12, below line 11
       f + "line 12: table coordinates must rise strictly, but coordinate 11 does not exceed the "
           "one before it"},
  };
  for (const row& r : rows) EXPECT_EQ(failure(r.text), r.expected) << r.what;
}

TEST_F(FieldFile, MissingFileIsNamed) {
  try {
    driver::read_field_table((dir_ / "Bz.dat").string(), "Bz.dat");
    FAIL() << "no failure";
  } catch (const driver::run_failure& e) {
    EXPECT_NE(std::string(e.what()).find("Bz.dat: cannot open"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

// A field table from `first` mm in steps of `tenths` tenths of a mm, with
// the integral of a 1 mG field.
std::string bz_from(int first, int tenths) {
  std::string s = " z (mm)\n";
  for (int k = 0; k <= 1100; ++k) {
    const int t = first * 10 + k * tenths;
    s += std::to_string(t / 10) + "." + std::to_string(t % 10) + "\n";
  }
  s += " integral of Bz (mG mm)\n";
  for (int k = 0; k <= 1100; ++k) s += std::to_string(first * 10 + k * tenths) + "E-1\n";
  return s;
}

TEST(FieldTableRun, LookupOutsideTheTableStopsTheRunNamingTheFile) {
  struct row {
    const char* what;
    std::string bz;
    const char* covers;
  };
  const row rows[] = {
      // The first leg in a target half starts at its entrance, 23.7 mm.
      {"starts behind the target entrance", bz_from(100, 10), ", which covers z = 100 to 1200 mm"},
      {"ends in the upstream target", bz_from(0, 1), ", which covers z = 0 to 110 mm"},
  };
  for (const row& r : rows) {
    const fs::path dir = make_temp_dir();
    write_inputs(dir);
    write_text(dir / "Bz.dat", r.bz);
    const run_result run = run_in(dir, 50, at(2, 3, 9, 5, 7, 123));
    // The report file ends with why the run stopped; no histogram file.
    const auto report = read_lines(dir / "xportWUp-0203-0905.o");
    const bool histograms = fs::exists(dir / "h4435.hbook");
    fs::remove_all(dir);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back() + "\n", run.error.substr(std::string("main_EUp:").size()));
    EXPECT_FALSE(histograms);
    EXPECT_EQ(run.status, 1) << r.what;
    ASSERT_GE(run.console.size(), 2u) << r.what;
    EXPECT_EQ(run.console.back(), " z value is out of range ... intBz code") << r.what;

    const std::string lead = "main_EUp: run stopped: INT_BZ: table coordinate z = ";
    const std::string table = " mm lies outside the field table of " + (dir / "Bz.dat").string();
    const std::string tail = std::string(r.covers) + "\n";
    ASSERT_EQ(run.error.substr(0, lead.size()), lead) << run.error;
    const std::size_t at_mm = run.error.find(" mm ");
    ASSERT_NE(at_mm, std::string::npos) << run.error;
    const std::string zt = run.error.substr(lead.size(), at_mm - lead.size());
    EXPECT_EQ(run.error.substr(at_mm), table + tail) << r.what;
    if (r.bz == rows[0].bz) {
      EXPECT_EQ(zt, "23.700000762939453");
      // zt, zfield(1) and zfield(1101) as doubles in free layout.
      EXPECT_EQ(run.console[run.console.size() - 2],
                "   23.7000007629395        100.000000000000        1200.00000000000     ");
    } else {
      EXPECT_GT(std::stod(zt), 110.0) << zt;
    }
  }
}

}  // namespace
