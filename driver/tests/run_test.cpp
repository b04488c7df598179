// Short runs at a fixed clock in a temporary directory: start-up, booking,
// the event loop frame and the end-of-run histogram file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "driver/result_histograms.h"
#include "driver/startup.h"
#include "run_fixture.h"

namespace {

using namespace driver_test;

class Run : public temp_dir_test {};

// 3 February, 09:05:07.123: seed 5 * 7 * 123 + 7 + 123.
const driver::clock_reading start = at(2, 3, 9, 5, 7, 123);

const std::vector<std::string> header = {
    "   Nevents:            3",
    "   Start time: 20250203    090507.123  ",
    "   Upstream target on West (Right), x>0.",
    " ranNo is         4435",
};

const std::vector<std::string> banners = {
    "  Lambda from Distribution ",
    "  !!!!Running with Bz gradient: Bz.dat               !!!!",
    "       ! pi-coil ON !    ",
    "       ! No Septum Upstream ! ",
    " ",
    "  ! Running with Flat xy-distribution !",
    " ",
    "  ! Cosine Angular Dist.!  3.500000000000000E-003  1.000000000000000E-002",
    " ",
};

TEST_F(Run, StartUpLinesOnConsoleAndReportFile) {
  write_inputs(dir_);
  const run_result r = run_in(dir_, 3, start);
  ASSERT_EQ(r.status, 0) << r.error;

  const std::vector<std::string> console_start = {
      header[0], header[1], header[2], header[3],
      "  Calculated beamlength =    492.3975    ",
      "  Calculated length of target region =    91.95000    ",
      " RANLUX LUXURY LEVEL SET BY RLUXGO : 3     P= 223",
      " RANLUX INITIALIZED BY RLUXGO FROM SEEDS        4435           0           0",
  };
  ASSERT_GE(r.console.size(), console_start.size() + banners.size());
  EXPECT_EQ(std::vector<std::string>(r.console.begin(), r.console.begin() + 8), console_start);
  EXPECT_EQ(std::vector<std::string>(r.console.begin() + 8, r.console.begin() + 17), banners);

  // The report file: header and seed line, then the banners of event 1,
  // then the end-of-run report.
  std::vector<std::string> report = header;
  report.insert(report.end(), banners.begin(), banners.end());
  const auto file = read_lines(dir_ / "xportWUp-0203-0905.o");
  ASSERT_GT(file.size(), report.size());
  EXPECT_EQ(std::vector<std::string>(file.begin(), file.begin() + report.size()), report);
  EXPECT_EQ(file[report.size()].substr(0, 17), "  num of tar1flg ");
}

TEST_F(Run, FirstEventDroppedWritesOnlyTheFirstBanner) {
  write_inputs(dir_, true, 60.0f);  // the first wavelength falls below 1 A
  const run_result r = run_in(dir_, 5, start);
  ASSERT_EQ(r.status, 0) << r.error;
  auto report = read_lines(dir_ / "xportWUp-0203-0905.o");
  ASSERT_GT(report.size(), 5u);
  EXPECT_EQ(report[4], banners[0]);
  EXPECT_EQ(report[5].substr(0, 17), "  num of tar1flg ");  // the end-of-run report
  EXPECT_EQ(std::count(r.console.begin(), r.console.end(), banners[2]), 0);
}

TEST_F(Run, SeedAtItsEdges) {
  struct row {
    driver::clock_reading t;
    std::string seed_line, ranlux_line, hbook_file;
  };
  const row rows[] = {
      {at(2, 3, 9, 17, 0, 0), " ranNo is            0",
       " RANLUX INITIALIZED BY RLUXGO FROM DEFAULT SEED", "h0.hbook"},
      {at(2, 3, 9, 59, 59, 999), " ranNo is      3478577",
       " RANLUX INITIALIZED BY RLUXGO FROM SEEDS     3478577           0           0",
       "h3478577.hbook"},
  };
  for (const row& c : rows) {
    const fs::path dir = make_temp_dir();
    write_inputs(dir);
    const run_result r = run_in(dir, 3, c.t);
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.console[3], c.seed_line);
    EXPECT_EQ(r.console[6], " RANLUX LUXURY LEVEL SET BY RLUXGO : 3     P= 223");
    EXPECT_EQ(r.console[7], c.ranlux_line);
    EXPECT_EQ(read_lines(dir / driver::make_reportfile(c.t))[3], c.seed_line);
    EXPECT_TRUE(fs::exists(dir / c.hbook_file)) << c.hbook_file;
    fs::remove_all(dir);
  }
}

TEST_F(Run, HistogramFileHoldsResultAndInputHistograms) {
  write_inputs(dir_);
  const int n = 400;
  const run_result r = run_in(dir_, n, start);
  ASSERT_EQ(r.status, 0) << r.error;

  loaded_file out(dir_ / "h4435.hbook");
  const auto ids = out.store.ids();
  std::set<std::int32_t> expected = {99, 151, 152, 161, 162, 200, 699};
  for (const auto& row : driver::result_histogram_table()) expected.insert(row.id);
  EXPECT_EQ(ids.size(), 96u);
  EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()), expected);

  // 99 in the cumulative form the first draw made of it.
  const hbook::histogram* lam = out.store.find(99);
  ASSERT_NE(lam, nullptr);
  EXPECT_EQ(lam->entries, -1);
  EXPECT_EQ(lam->contents[25], 1.0f);
  EXPECT_FLOAT_EQ(lam->contents[1], 30.0f / 245.0f);

  // Booked, never filled.
  for (std::int32_t id : {4004, 4017}) {
    const hbook::histogram* h = out.store.find(id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->entries, 0);
    EXPECT_TRUE(std::all_of(h->contents.begin(), h->contents.end(), [](float c) { return c == 0.0f; }));
  }
  // The path-length ranges come from the target-region length.
  const hbook::histogram* path = out.store.find(6005);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->xmin, 91.95f - 0.1f);
  EXPECT_EQ(path->xmax, 91.95f + 0.5f);
  EXPECT_NEAR(path->xmin, 91.85, 1e-5);
  EXPECT_NEAR(path->xmax, 92.45, 1e-5);
}

TEST_F(Run, EveryDrawnWavelengthFillsHistogram101) {
  write_inputs(dir_);
  const int n = 2000;
  const run_result r = run_in(dir_, n, start);
  ASSERT_EQ(r.status, 0) << r.error;
  loaded_file out(dir_ / "h4435.hbook");

  // Every drawn wavelength fills 101, the kept ones (1 to 20 A) also 20 and
  // 1. The draws are not replayed: the kinematics pre-draw of the liquid
  // halves draws from the same histogram stream.
  const hbook::histogram* h101 = out.store.find(101);
  const hbook::histogram* h20 = out.store.find(20);
  const hbook::histogram* h1 = out.store.find(1);
  ASSERT_NE(h101, nullptr);
  ASSERT_NE(h20, nullptr);
  ASSERT_NE(h1, nullptr);
  EXPECT_EQ(h101->entries, n);
  const int kept = h20->entries;
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, n);  // some were dropped, below 1 A or above 20 A
  EXPECT_EQ(h1->entries, kept);
}

TEST_F(Run, FieldTableFailureLeavesNoFileBehind) {
  struct row {
    const char* what;
    std::string bz;  // empty: no Bz.dat at all
    const char* expected;
  };
  const std::string good = bz_text();
  std::string bad = good;
  bad.replace(bad.find("\n  7.0 "), 7, "\n  seven ");
  const row rows[] = {
      {"missing", "", "cannot open"},
      {"short", good.substr(0, good.size() / 2), "ends after line"},
      {"bad data line", bad, "line 9 "},
  };
  for (const row& c : rows) {
    const fs::path dir = make_temp_dir();
    write_inputs(dir);
    fs::remove(dir / "Bz.dat");
    if (!c.bz.empty()) write_text(dir / "Bz.dat", c.bz);
    const auto before = dir_listing(dir);
    const run_result r = run_in(dir, 3, start);
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.error.find("Bz.dat"), std::string::npos) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(dir_listing(dir), before) << c.what;
    EXPECT_TRUE(r.console.empty()) << c.what;
    fs::remove_all(dir);
  }
}

TEST_F(Run, SecondRunInTheSameMinuteStops) {
  write_inputs(dir_);
  ASSERT_EQ(run_in(dir_, 3, start).status, 0);
  const std::string report = read_bytes(dir_ / "xportWUp-0203-0905.o");
  const auto before = dir_listing(dir_);

  const run_result second = run_in(dir_, 3, at(2, 3, 9, 5, 40, 500));
  EXPECT_NE(second.status, 0);
  EXPECT_NE(second.error.find("xportWUp-0203-0905.o"), std::string::npos) << second.error;
  // Refused like any start-up refusal, in one line: no run output was begun.
  EXPECT_EQ(std::count(second.error.begin(), second.error.end(), '\n'), 1) << second.error;
  EXPECT_TRUE(second.console.empty());  // stopped before the run header
  EXPECT_EQ(read_bytes(dir_ / "xportWUp-0203-0905.o"), report);
  EXPECT_EQ(dir_listing(dir_), before);
}

// A run refused at start-up leaves no file behind, so the corrected run can
// start within the same minute.
TEST_F(Run, RefusedRunLeavesNoFileAndTheCorrectedOneRuns) {
  write_inputs(dir_, false);  // no hbooks/sqw.hbook
  const auto before = dir_listing(dir_);
  const run_result r = run_in(dir_, 3, start);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.error.find("699"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("hbooks/sqw.hbook"), std::string::npos) << r.error;
  EXPECT_TRUE(r.console.empty());
  EXPECT_EQ(dir_listing(dir_), before);

  fs::copy_file(fs::path(LHE_FIXTURES_DIR) / "sqw-like.hbook", dir_ / "hbooks/sqw.hbook");
  const run_result fixed = run_in(dir_, 3, start);
  EXPECT_EQ(fixed.status, 0) << fixed.error;
  const auto report = read_lines(dir_ / "xportWUp-0203-0905.o");
  ASSERT_GE(report.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(report.begin(), report.begin() + 4), header);
  EXPECT_TRUE(fs::exists(dir_ / "h4435.hbook"));
}

TEST_F(Run, ProgressLineEveryMillionEventsThenTheEndOfRun) {
  write_inputs(dir_);
  const run_result r = run_in(dir_, 1000000, start);
  ASSERT_EQ(r.status, 0) << r.error;
  // The last event is dropped at the start of the beamline and still writes
  // its progress line. Then the detector absorption table, and the run
  // summaries.
  const auto& c = r.console;
  const auto progress = std::find(c.begin(), c.end(), "     1000000  events");
  ASSERT_NE(progress, c.end());
  EXPECT_EQ(std::count_if(c.begin(), c.end(),
                          [](const std::string& l) { return l.find("  events") != std::string::npos; }),
            1);
  ASSERT_GE(c.end() - progress, 4);
  EXPECT_EQ(progress[1], " ");
  EXPECT_EQ(progress[2], " 3He Detector absorption");
  const auto current = std::find_if(progress, c.end(), [](const std::string& l) {
    return l.find("Total Current") != std::string::npos;
  });
  ASSERT_LT(current + 2, c.end());
  EXPECT_EQ(current[1], " ");
  EXPECT_EQ(current[2], "    through loop, writing to xportWUp-0203-0905.o");
}

}  // namespace
