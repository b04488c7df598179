// The start-up checks of the histograms a run draws from: every refusal
// through a short run, and the S(q,w) slice numbers that the kinematics
// pre-draw can address from a q distribution.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "driver/input_checks.h"
#include "driver/target_region.h"
#include "run_fixture.h"
#include "sample_inputs/sample_inputs.h"

namespace {

using namespace driver_test;

const driver::clock_reading start = at(2, 3, 9, 5, 7, 123);  // seed 4435
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// The q distribution of the fixtures: 100 bins from 0 to 0.1 1/A, every one
// filled, so that the slices 700 to 799 are addressed (the upper edge 0.1
// itself is not reached with these contents).
void book_qdist(hbook::store& s) {
  s.HBOOK1(699, "q distribution", 100, 0.0f, 0.1f, 0.0f);
  for (int b = 1; b <= 100; ++b) s.HF1(699, (b - 0.5f) * 0.001f, 1.0e6f * b * b * std::exp(-b / 20.0f));
}

// One S(q,w) slice of 20 bins of w; `bin` set to `value` when given.
void book_slice(hbook::store& s, int id, int bin = 0, float value = 0.0f) {
  s.HBOOK1(id, "slice", 20, -0.5f, 0.5f, 0.0f);
  for (int b = 1; b <= 20; ++b) s.HF1(id, -0.5f + (b - 0.5f) * 0.05f, b == bin ? value : 1.0f + b);
}

// hbooks/sqw.hbook with the fixture q distribution and slices 700 to 799,
// changed by `change` (called after the booking).
void write_sqw(const fs::path& dir, const std::function<void(hbook::store&)>& change = nullptr) {
  fs::remove(dir / "hbooks/sqw.hbook");
  write_hbook(dir / "hbooks/sqw.hbook", [&](hbook::store& s) {
    book_qdist(s);
    for (int id = 700; id <= 799; ++id) book_slice(s, id);
    if (change) change(s);
  });
}

void write_lam(const fs::path& dir, const std::function<void(hbook::store&)>& book) {
  fs::remove(dir / "hbooks/lam.hbook");
  write_hbook(dir / "hbooks/lam.hbook", book);
}

// The spectrum of the fixtures with bin 3 set to `v`.
void spectrum_with_bin3(hbook::store& s, float v) {
  book_spectrum(s);
  s.HF1(99, 2.5f, v - 10.0f);
}

// A q distribution of 100 bins from lo to hi, every bin 1.
void flat_qdist(hbook::store& s, float lo, float hi) {
  if (s.find(699) != nullptr) s.HDELET(699);
  s.HBOOK1(699, "q distribution", 100, lo, hi, 0.0f);
  for (int b = 1; b <= 100; ++b) s.HF1(699, lo + (b - 0.5f) * (hi - lo) / 100.0f, 1.0f);
}

struct refusal {
  const char* what;
  std::function<void(const fs::path&)> inputs;  // changes the sound fixture inputs
  std::vector<std::string> said;                // in the message, the file named first
};

TEST(InputChecks, EveryRefusalStopsTheRunAtStartUp) {
  const refusal rows[] = {
      {"no spectrum file", [](const fs::path& d) { fs::remove(d / "hbooks/lam.hbook"); },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, cannot be loaded from",
        ": the file does not exist"}},
      {"spectrum file is a directory",
       [](const fs::path& d) {
         fs::remove(d / "hbooks/lam.hbook");
         fs::create_directory(d / "hbooks/lam.hbook");
       },
       {"hbooks/lam.hbook", "histogram 99", "the file cannot be read (Is a directory)"}},
      {"no 99 in the file",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) { s.HBOOK1(98, "other", 10, 0.0f, 1.0f, 0.0f); });
       },
       {"hbooks/lam.hbook", "histogram 99", "the file holds no histogram 99"}},
      {"99 two-dimensional",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) {
           s.HBOOK2(99, "spectrum", 5, 0.0f, 25.0f, 5, 0.0f, 1.0f, 0.0f);
           s.HF2(99, 3.0f, 0.5f, 1.0f);
         });
       },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, in", "is not one-dimensional"}},
      {"99 negative bin",
       [](const fs::path& d) { write_lam(d, [](hbook::store& s) { spectrum_with_bin3(s, -1.0f); }); },
       {"hbooks/lam.hbook", "histogram 99", "has a negative bin: bin 3 holds -1"}},
      {"99 NaN bin",
       [](const fs::path& d) { write_lam(d, [](hbook::store& s) { spectrum_with_bin3(s, nan_value); }); },
       {"hbooks/lam.hbook", "histogram 99", "has a bin that is not a finite number: bin 3 holds nan"}},
      {"99 infinite bin",
       [](const fs::path& d) { write_lam(d, [](hbook::store& s) { spectrum_with_bin3(s, inf_value); }); },
       {"hbooks/lam.hbook", "histogram 99", "has a bin that is not a finite number: bin 3 holds inf"}},
      {"99 all zero",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) { s.HBOOK1(99, "spectrum", 25, 0.0f, 25.0f, 0.0f); });
       },
       {"hbooks/lam.hbook", "histogram 99", "has no positive sum: bins 1 to 25 sum to 0"}},
      {"99 sum beyond single precision",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) {
           s.HBOOK1(99, "spectrum", 25, 0.0f, 25.0f, 0.0f);
           for (int b = 1; b <= 25; ++b) s.HF1(99, b - 0.5f, 3.0e38f);
         });
       },
       {"hbooks/lam.hbook", "histogram 99",
        "has no finite sum: bins 1 to 25 sum to more than single precision holds"}},
      {"no S(q,w) file", [](const fs::path& d) { fs::remove(d / "hbooks/sqw.hbook"); },
       {"hbooks/sqw.hbook",
        "histogram 699, the q distribution of the liquid-helium kinematics, cannot be loaded from",
        ": the file does not exist"}},
      {"no 699 in the file",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HDELET(699); }); },
       {"hbooks/sqw.hbook", "histogram 699", "the file holds no histogram 699"}},
      {"699 two-dimensional",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(699);
           s.HBOOK2(699, "q", 100, 0.0f, 0.1f, 2, 0.0f, 1.0f, 0.0f);
           s.HF2(699, 0.05f, 0.5f, 1.0f);
         });
       },
       {"hbooks/sqw.hbook", "histogram 699", "is not one-dimensional"}},
      {"699 negative bin",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HF1(699, 0.0405f, -1.0e12f); }); },
       {"hbooks/sqw.hbook", "histogram 699", "has a negative bin: bin 41 holds"}},
      {"699 NaN bin",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HF1(699, 0.0405f, nan_value); }); },
       {"hbooks/sqw.hbook", "histogram 699", "not a finite number: bin 41 holds nan"}},
      {"699 infinite bin",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HF1(699, 0.0995f, -inf_value); }); },
       {"hbooks/sqw.hbook", "histogram 699", "not a finite number: bin 100 holds -inf"}},
      {"699 all zero",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(699);
           s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
         });
       },
       {"hbooks/sqw.hbook", "histogram 699", "has no positive sum: bins 1 to 100 sum to 0"}},
      {"699 empty in the bins the draw copies",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(699);
           s.HBOOK1(699, "q", 200, 0.0f, 0.2f, 0.0f);
           s.HF1(699, 0.15f, 1.0f);
         });
       },
       {"hbooks/sqw.hbook", "histogram 699",
        "has no positive sum: bins 1 to 100 sum to 0, and the draw uses no other bins"}},
      {"699 gives no positive q",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { flat_qdist(s, -0.1f, 0.0f); }); },
       {"hbooks/sqw.hbook", "histogram 699", "gives no q above 0"}},
      {"slices missing",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(715);
           for (int id = 790; id <= 799; ++id) s.HDELET(id);
         });
       },
       {"hbooks/sqw.hbook", "S(q,w) slices of",
        "that a q drawn from histogram 699 can address (700-799) are missing or cannot be drawn "
        "from: missing 715, 790-799; run stopped"}},
      {"a two-dimensional slice",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(742);
           s.HBOOK2(742, "slice", 20, -0.5f, 0.5f, 2, 0.0f, 1.0f, 0.0f);
           s.HF2(742, 0.0f, 0.5f, 1.0f);
         });
       },
       {"hbooks/sqw.hbook", "(700-799)", ": not one-dimensional 742; run stopped"}},
      {"slices that cannot be drawn from",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(743);
           s.HDELET(744);
           s.HDELET(745);
           s.HDELET(746);
           book_slice(s, 743, 5, -1.0f);
           book_slice(s, 744, 20, nan_value);
           book_slice(s, 745, 1, inf_value);
           s.HBOOK1(746, "slice", 20, -0.5f, 0.5f, 0.0f);
         });
       },
       {"hbooks/sqw.hbook", "(700-799)",
        ": with a negative bin 743; with a bin that is not a finite number 744-745; "
        "with no positive sum 746; run stopped"}},
      {"slices numbered like result histograms",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           flat_qdist(s, 0.0f, 0.4f);
           for (int id = 800; id <= 1100; ++id) book_slice(s, id);
         });
       },
       {"hbooks/sqw.hbook", "(700-1100)",
        ": numbered like a result histogram 1001-1002, 1005, 1012; run stopped"}},
  };

  for (const refusal& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path dir = make_temp_dir();
    write_inputs(dir);
    write_sqw(dir);
    row.inputs(dir);
    const run_result r = run_in(dir, 3, start);
    EXPECT_EQ(r.status, 1);
    const std::string& file = row.said.front();
    EXPECT_EQ(r.error.rfind("main_EUp: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(file), std::string::npos) << r.error;
    for (const std::string& s : row.said) EXPECT_NE(r.error.find(s), std::string::npos) << r.error;
    EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 1) << r.error;
    EXPECT_TRUE(r.error.ends_with("; run stopped\n")) << r.error;

    // Stopped after the header and before the generator was seeded: no
    // banner, no histogram file; the report file says why.
    for (const std::string& line : r.console) {
      EXPECT_EQ(line.find("RANLUX"), std::string::npos) << line;
      EXPECT_EQ(line.find("Lambda from Distribution"), std::string::npos) << line;
    }
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(dir)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"Bz.dat", "hbooks", "xportWUp-0203-0905.o"}));
    const auto report = read_lines(dir / "xportWUp-0203-0905.o");
    EXPECT_EQ(report.size(), 5u);  // the run header, then why the run stopped
    if (report.size() == 5u && r.error.size() > 11) {
      EXPECT_EQ(report[4], " " + r.error.substr(10, r.error.size() - 11));
    }
    fs::remove_all(dir);
  }
}

// The sound inputs of the fixtures and of the sample set pass the checks and
// the run goes on to its end.
TEST(InputChecks, SoundInputsPass) {
  for (const bool sample : {false, true}) {
    SCOPED_TRACE(sample ? "sample inputs" : "fixture inputs");
    const fs::path dir = make_temp_dir();
    if (sample) {
      textout::memory_sink log;
      sample_inputs::write_sample_inputs(dir, log);
    } else {
      write_inputs(dir);
    }
    const run_result r = run_in(dir, 2000, start);
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(fs::exists(dir / "h4435.hbook"));
    fs::remove_all(dir);
  }
}

// The slices of the q > 0 a pre-draw can draw from the non-empty bins of
// each copy of the q distribution. The expected numbers were found by
// drawing, for every copy (bins 0 to 0..100), with every number the
// histogram generator gives (u 2^-24 and 2^-25).
TEST(InputChecks, SlicesThePreDrawCanAddress) {
  using driver::id_range;
  struct reach_case {
    const char* what;
    std::function<void(hbook::store&)> book;
    std::vector<id_range> ids;
  };
  const auto sample_qdist = [](hbook::store& s) {
    const fs::path dir = make_temp_dir();
    textout::memory_sink log;
    sample_inputs::write_sample_inputs(dir, log);
    s.HRGET(699, (dir / "hbooks/sqw.hbook").string(), "");
    fs::remove_all(dir);
  };
  const reach_case cases[] = {
      // Bins 0.001 wide from 0: bin b addresses slice 699 + b, and its upper
      // edge 700 + b only where a draw can round to it.
      {"the real library's q distribution",
       [](hbook::store& s) { s.HRGET(699, std::string(LHE_FIXTURES_DIR) + "/sqw-like.hbook", ""); },
       {{700, 799}}},
      {"the sample q distribution: its last bin reaches q = 0.1", sample_qdist, {{700, 800}}},
      // Half the weight in bin 10, half in bin 90: the number 1/2 gives the
      // upper edge of bin 10 exactly (slice 710); the empty bins between are
      // not addressed, and neither is the upper edge of bin 90.
      {"two bins, 1/2 each",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
         s.HF1(699, 0.0095f, 1.0f);
         s.HF1(699, 0.0895f, 1.0f);
       },
       {{709, 710}, {789, 790}}},
      // Five bins: the cumulative values above 1/2 are numbers of the
      // generator, and a draw of exactly such a number gives a bin edge:
      // 718 the upper edge of bin 18, 732 the lower edge of bin 34 (0.033 in
      // single precision lies just below 0.033), the latter only from some
      // of the shorter copies.
      {"five bins",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
         for (const auto& [b, w] : {std::pair{17, 32.0f}, {18, 1.0f}, {20, 8.0f}, {34, 4.0f}, {62, 16.0f}})
           s.HF1(699, (b - 0.5f) * 0.001f, w);
       },
       {{716, 720}, {732, 734}, {761, 762}}},
      // q <= 0 is drawn again: only the upper half has slices.
      {"across q = 0", [](hbook::store& s) { flat_qdist(s, -0.05f, 0.05f); }, {{700, 750}}},
      // Nothing below bin 80: the copies of up to 79 bins are left out.
      {"empty below bin 80",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
         for (int b = 80; b <= 100; ++b) s.HF1(699, (b - 0.5f) * 0.001f, 1.0f);
       },
       {{779, 800}}},
  };
  for (const reach_case& c : cases) {
    SCOPED_TRACE(c.what);
    textout::memory_sink console;
    ranlux::rndm_generator rndm;
    hbook::store s(console, rndm);
    s.HLIMIT(2000000);
    c.book(s);
    ASSERT_NE(s.find(699), nullptr);
    const std::vector<std::int32_t> before = s.ids();
    EXPECT_EQ(driver::predraw_slice_ids(s), c.ids);
    EXPECT_EQ(s.ids(), before);  // the copies are gone again
    EXPECT_EQ(rndm.state(), ranlux::rndm_generator().state());  // no number drawn
    EXPECT_TRUE(console.lines.empty());
  }
}

}  // namespace
