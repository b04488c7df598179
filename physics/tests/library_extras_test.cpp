#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "hbook/tests/temp_dir.h"
#include "physics/library_extras.h"
#include "physics/transport.h"
#include "physics/tests/capture.h"

using physics::COLLIMATOR;
using physics::DSG0;
using physics::SOFQNW;
using physics::WQ;

namespace fs = std::filesystem;

TEST(Collimator, StopsNearOrAcrossTheSeptumPlane) {
  struct row {
    double xin, xout;
    bool stopped;
  };
  for (const row& r : {row{2.0, -0.5, true}, row{2.0, 0.05, true}, row{2.0, 0.5, false},
                       row{0.0, 3.0, false}, row{-1.0, -0.1, true}, row{-1.0, -0.10000001, false},
                       row{1.0, double(0.1f), true}, row{1.0, 0.10000001, false}}) {
    double xout = r.xout, yout = 7.0;
    COLLIMATOR(r.xin, xout, yout);
    if (r.stopped) {
      EXPECT_EQ(xout, -1.0e6) << r.xin << " " << r.xout;
      EXPECT_EQ(yout, -1.0e6);
    } else {
      EXPECT_EQ(xout, r.xout) << r.xin << " " << r.xout;
      EXPECT_EQ(yout, 7.0);
    }
  }
}

TEST(Dsg0, TabulatedFunction) {
  EXPECT_EQ(DSG0(1.0), 0.0001433225);
  EXPECT_NEAR(DSG0(1.7), 0.000152794501, 5e-13);
  EXPECT_NE(DSG0(1.7), 0.5 * (0.0001433225 + 0.0001622665));
  EXPECT_NEAR(DSG0(5.0), 0.00155048901, 5e-12);
  EXPECT_EQ(DSG0(double(3.0f)), 0.0002990743);
  EXPECT_EQ(DSG0(double(4.0f)), 0.0007687297);
}

TEST(Dispersion, TableValuesAndSign) {
  physics::testing::captured_units con;
  struct row {
    double q;
    double wp;
  };
  for (const row& r : {row{double(1.9f), double(1.139387f)}, row{4.0, double(2.416286f)},
                       row{double(3.6f), double(2.416286f)}, row{double(0.5f), double(1.198321f)}}) {
    double wp = -5.0;
    WQ(r.q, wp, 3.0, 1.2, 0.2f);
    EXPECT_EQ(wp, r.wp) << r.q;
    WQ(r.q, wp, 3.0, 1.2, 0.5f);
    EXPECT_EQ(wp, -r.wp) << r.q;
  }
  double wp = 0.0;
  WQ(1.95, wp, 3.0, 1.2, 0.0f);
  EXPECT_NEAR(wp, 1.15575749, 1e-8);
  WQ(1.9, wp, 3.0, 1.2, 0.0f);
  EXPECT_NEAR(wp, 1.139387, 1e-7);
  EXPECT_TRUE(con.console.lines.empty());
}

TEST(Dispersion, NegativeMomentumTransfer) {
  physics::testing::captured_units con;
  double wp = 9.0;
  WQ(-0.5, wp, 3.0, 1.2, 0.0f);
  EXPECT_EQ(wp, 0.0);
  // 36 out-of-range messages: i in 12 columns, q as a double, q_1 and q_37
  // in single precision; the text does not fit behind them.
  std::vector<std::string> expected;
  for (int i = 1; i <= 36; ++i) {
    const std::string n = std::to_string(i);
    expected.push_back(std::string(12 - n.size(), ' ') + n +
                       " -0.500000000000000       0.0000000E+00   3.600000    ");
    expected.push_back("  The value is out of range ... wq code");
  }
  // Then the 37 table values in single precision, five to a line after the
  // first.
  for (const char* l : {
           "  wq:  q<0   0.0000000E+00  0.1000000      0.2000000      0.3000000    ",
           "  0.4000000      0.5000000      0.6000000      0.7000000      0.8000000    ",
           "  0.9000000       1.000000       1.100000       1.200000       1.300000    ",
           "   1.400000       1.500000       1.600000       1.700000       1.800000    ",
           "   1.900000       2.000000       2.100000       2.200000       2.300000    ",
           "   2.400000       2.500000       2.600000       2.700000       2.800000    ",
           "   2.900000       3.000000       3.100000       3.200000       3.300000    ",
           "   3.400000       3.500000       3.600000    ",
       })
    expected.push_back(l);
  EXPECT_EQ(con.console.lines, expected);
}

TEST(Dispersion, SmallMomentumTransferIsLoweredUntilAllowed) {
  // A neutron slower than the phonons (0.1 meV) cannot take the full
  // frequency at q = 0.05: wp comes down in steps of wp/20 until
  // q > |ko - k'|. Reference: the ladder followed by hand.
  const double en = 0.1, ko = std::sqrt(0.2090815502 * en) / 0.6582122, q = 0.05;
  const double s = (double(0.235735f) - 0.0) / (double(0.1f) - 0.0);
  double ref = s * q + (0.0 - s * 0.0);
  const double d = ref / 20.0;
  int steps = 0;
  for (;; ++steps) {
    const double ep = en - 0.6582122 * ref;
    const double kp = std::sqrt(0.2090815502 * ep) / 0.6582122;
    if (q > std::fabs(ko - kp)) break;
    ref -= d;
  }
  ASSERT_GT(steps, 0);
  physics::testing::captured_units con;
  double wp = 0.0;
  WQ(q, wp, en, ko, 0.0f);
  EXPECT_NEAR(wp, ref, 1e-12);
  EXPECT_TRUE(con.console.lines.empty());
}

TEST(Dispersion, ZeroFrequencyStepEnds) {
  // At q = 0 (or a q so small that wp/20 is zero) the ladder cannot move;
  // the result is 0 with the bottom-of-ladder line instead of a hang.
  for (double q : {0.0, 5.0e-324}) {
    physics::testing::captured_units con;
    double wp = 9.0;
    WQ(q, wp, 1.0, 2.0, 0.0f);
    EXPECT_EQ(wp, 0.0) << q;
    EXPECT_EQ(con.console.lines,
              std::vector<std::string>{"  setting wp=0  0.000000000000000E+000"});
  }
  // A neutron that can never take the transfer hits the bottom normally.
  physics::testing::captured_units con;
  double wp = 9.0;
  WQ(0.05, wp, 1.0e-6, 3.0, 0.0f);
  EXPECT_EQ(wp, 0.0);
  ASSERT_EQ(con.console.lines.size(), 1u);
  EXPECT_EQ(con.console.lines[0].substr(0, 14), "  setting wp=0");
}

namespace {
// A table file in a fresh directory: q_i = 0.04 i; columns 2 to 7 a plane
// in q and T, column 8 (4.24 K) q^2.
class SofqFile : public ::testing::Test {
 protected:
  void SetUp() override { file_ = dir_ / "dulvane.dat"; }

  static constexpr float tgrid[8] = {0.0f, 1.38f, 1.67f, 2.2f, 2.5f, 3.0f, 3.5f, 4.24f};
  static double plane(double q, double t) { return 1.0 + 2.0 * q + 0.25 * t; }

  void write_table(int count = 400, const std::string& sep = " ") {
    std::ofstream out(file_);
    out.precision(17);
    int written = 0;
    for (int i = 0; i < 50 && written < count; ++i) {
      const double q = 0.04 * i;
      for (int c = 0; c < 8 && written < count; ++c, ++written) {
        const double v = c == 0 ? q : c == 7 ? q * q : plane(q, tgrid[c]);
        out << v << (c == 7 ? "\n" : sep);
      }
    }
  }

  hbook::testing::temp_dir dir_;  // a folder of its own, removed afterwards
  std::string file_;
};
}  // namespace

TEST_F(SofqFile, AtTheRunTemperatureUsesTheLastColumnAndTheLastPair) {
  write_table(400, ", ");
  physics::testing::captured_units con;
  double s = -1.0;
  // q = 0.5 lies in three qualifying pairs; the last, (0.52, 0.56), wins and
  // extrapolates backwards: 0.2704 - 0.0432/0.04 * 0.02.
  SOFQNW(4.24, 0.5, s, file_);
  EXPECT_NEAR(s, 0.2488, 1e-12);
  EXPECT_TRUE(con.console.lines.empty());
  // No pair near q (a NaN q is near none): 0, at the run temperature and
  // between two tabulated ones.
  for (double q : {5.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    for (double t : {4.24, 2.35}) {
      s = -1.0;
      SOFQNW(t, q, s, file_);
      EXPECT_EQ(s, 0.0) << "q " << q << ", T " << t;
    }
  }
  EXPECT_TRUE(con.console.lines.empty());
}

TEST_F(SofqFile, InterpolatesBetweenTemperatures) {
  write_table();
  physics::testing::captured_units con;
  double s = -1.0;
  SOFQNW(2.35, 0.5, s, file_);
  EXPECT_NEAR(s, plane(0.5, 2.35), 1e-12);
  SOFQNW(3.2, 1.1, s, file_);
  EXPECT_NEAR(s, plane(1.1, 3.2), 1e-12);
  EXPECT_TRUE(con.console.lines.empty());
  // Between 1.379 and 1.38 the lower column is the q column itself.
  SOFQNW(1.3795, 0.5, s, file_);
  auto row = [](double q) {
    const double t1 = 0.0, t2 = double(1.38f);
    return q + (plane(q, t2) - q) / (t2 - t1) * (1.3795 - t1);
  };
  // Last qualifying pair (0.52, 0.56).
  const double expected = row(0.52) + (row(0.56) - row(0.52)) / (0.56 - 0.52) * (0.5 - 0.52);
  EXPECT_NEAR(s, expected, 1e-9);
  EXPECT_TRUE(con.console.lines.empty());
}

TEST_F(SofqFile, TemperatureWithoutAnIntervalGivesZeroNotStaleColumns) {
  write_table();
  double s = -1.0;
  {
    physics::testing::captured_units con;
    SOFQNW(2.35, 0.5, s, file_);
    EXPECT_NE(s, 0.0);
  }
  for (double t : {5.0, 4.2408, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    physics::testing::captured_units con;
    s = -1.0;
    SOFQNW(t, 0.5, s, file_);
    EXPECT_EQ(s, 0.0) << t;
    EXPECT_EQ(con.console.lines, std::vector<std::string>{" Temperature is out range"}) << t;
  }
  // Just inside the 4.24 K window: the last column, no message.
  physics::testing::captured_units con;
  SOFQNW(4.2404, 0.5, s, file_);
  EXPECT_NEAR(s, 0.2488, 1e-12);
  EXPECT_TRUE(con.console.lines.empty());
}

TEST_F(SofqFile, OutOfRangeTemperatureIsReportedAndComputed) {
  write_table();
  physics::testing::captured_units con;
  double s = -1.0;
  SOFQNW(1.2, 0.5, s, file_);
  EXPECT_EQ(con.console.lines, std::vector<std::string>{" Temperature is out range"});
  EXPECT_NE(s, 0.0);
}

TEST_F(SofqFile, BadFilesStopTheRunNamingTheFile) {
  struct bad_case {
    std::string what;
    std::string content;  // empty: no file at all
  };
  std::ostringstream short_file, bad_item, nul_item;
  for (int i = 0; i < 399; ++i) short_file << "1.0 ";
  for (int i = 0; i < 400; ++i) bad_item << (i == 17 ? "1.0x " : "2.5D-1 ");
  // A NUL or an escape byte in the item is shown escaped, not cutting the message.
  for (int i = 0; i < 400; ++i) nul_item << (i == 3 ? std::string("1.0\0x\x1b ", 7) : "2.5 ");
  for (const bad_case& c : {bad_case{"cannot be opened", ""},
                            bad_case{"ends after 399 of the 400", short_file.str()},
                            bad_case{"value 18 is not a number: \"1.0x\"", bad_item.str()},
                            bad_case{"value 4 is not a number: \"1.0\\0x\\x1b\"", nul_item.str()}}) {
    fs::remove(file_);
    if (!c.content.empty()) std::ofstream(file_) << c.content;
    physics::testing::captured_units con;
    double s = -1.0;
    try {
      SOFQNW(2.35, 0.5, s, file_);
      ADD_FAILURE() << "no stop for: " << c.what;
    } catch (const physics::run_stopped& e) {
      EXPECT_NE(std::string(e.what()).find(file_), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
    ASSERT_FALSE(con.console.lines.empty());
    EXPECT_EQ(con.console.lines[0].find(" " + file_ + ": "), 0u);
    EXPECT_EQ(s, -1.0);
    EXPECT_FALSE(c.content.empty() && fs::exists(file_)) << "a missing file must not be created";
  }
}
