// Report quantities of hand-made tallies and the PNC estimates, against
// values derived by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/pnc_estimates.h"
#include "driver/report_quantities.h"
#include "textout/textout.h"

namespace {

using namespace driver;

class Quantities : public ::testing::Test {
 protected:
  // Negative variances warn on stream 17; keep those lines here.
  textout::memory_sink unit17;
  textout::scoped_unit capture{textout::scoped_unit::which::unit17, unit17};
};

TEST_F(Quantities, WeightedTallyUsesItsOwnSumsInEveryTerm) {
  // Four units of weight, sum of squared weights 2, pa not constant.
  det_tally t;
  t.sumw = 4.0;
  t.sumw2 = 2.0;
  t.sumsin = 0.8;
  t.sumsin2 = 0.3;
  t.sumpa = 3.2;
  t.sumpa2 = 2.8;
  t.avgsin = 0.2;
  t.avgpa = 0.8;
  EXPECT_NEAR(vars(t), 0.035, 1e-15);   // (0.3 - 0.64 / 4) / 4
  EXPECT_NEAR(varpa(t), 0.06, 1e-15);   // (2.8 - 10.24 / 4) / 4
  const tally_errors e = errors_of(t);
  EXPECT_NEAR(e.errs * e.errs, 0.004375, 1e-15);  // 2 * 0.035 / 16
  EXPECT_NEAR(e.errpa * e.errpa, 0.0075, 1e-15);  // 2 * 0.06 / 16
  const rotation_angle a = rotation_of(t, e);
  EXPECT_DOUBLE_EQ(a.r, 0.25);
  EXPECT_NEAR(a.th, 252.68025514207864, 1e-10);  // 1000 asin(1/4)
  // (errs / 0.8)^2 + (errpa * 0.2 / 0.64)^2
  EXPECT_NEAR(a.dr2, 0.004375 / 0.64 + 0.0075 * 0.09765625, 1e-15);
  EXPECT_NEAR(a.dth, std::sqrt(0.007568359375 / 0.9375) * 1000, 1e-9);
  EXPECT_TRUE(unit17.lines.empty());
}

TEST_F(Quantities, UnitAnalysingPowerLeavesOnlyTheSineError) {
  // pa = 1 for every neutron: errpa vanishes and dth = 1000 errs / sqrt(1 - avgsin^2).
  det_tally t;
  const double s[] = {0.01, 0.03, -0.02, 0.05, 0.02};
  for (double v : s) {
    t.sumsin += v;
    t.sumsin2 += v * v;
    t.sumw += 1.0;
    t.sumw2 += 1.0;
    t.sumpa += 1.0;
    t.sumpa2 += 1.0;
  }
  t.avgpa = t.sumpa / t.sumw;
  t.avgsin = t.sumsin / t.sumw;
  const tally_errors e = errors_of(t);
  EXPECT_EQ(e.errpa, 0.0);
  // Mean 0.018; sum s^2 / 5 = 0.00086, less 0.018^2: 0.000536.
  EXPECT_NEAR(vars(t), 0.000536, 1e-15);
  EXPECT_NEAR(e.errs, std::sqrt(5.0) * std::sqrt(0.000536) / 5.0, 1e-15);
  const rotation_angle a = rotation_of(t, e);
  EXPECT_NEAR(a.dth, 1000 * e.errs / std::sqrt(1 - 0.018 * 0.018), 1e-12);
}

TEST_F(Quantities, UnweightedTallyUsesTheSampleVariance) {
  alt_tally a;
  for (double v : {0.1, 0.2, 0.6}) {
    a.sumsin += v;
    a.sumsin2 += v * v;
    a.n += 1;
    a.sumpa += 1.0;
    a.sumpa2 += 1.0;
  }
  a.avgsin = a.sumsin / a.n;
  a.avgpa = a.sumpa / a.n;
  const tally_errors e = errors_of(a);
  // Deviations -0.2, -0.1, 0.3: 0.14 / (n - 1) / n.
  EXPECT_NEAR(e.errs, std::sqrt(0.14 / 2 / 3), 1e-15);
  EXPECT_NEAR(e.errpa, 0.0, 1e-9);
  const rotation_angle r = rotation_of(a, e);
  EXPECT_NEAR(r.th, 1000 * std::asin(0.3), 1e-10);
  EXPECT_NEAR(r.dth, 1000 * e.errs / std::sqrt(1 - 0.09), 1e-9);
}

TEST_F(Quantities, WestMinusEastAddsTheAngleErrorsInQuadrature) {
  const rotation_angle w = rotation_of(0.25, 1.0, {1.0e-3, 0.0});
  const rotation_angle e = rotation_of(-0.1, 1.0, {2.0e-3, 0.0});
  const difference d = west_minus_east(w, e);
  EXPECT_NEAR(d.value, 1000 * (std::asin(0.25) - std::asin(-0.1)), 1e-10);
  EXPECT_NEAR(d.error, std::hypot(w.dth, e.dth), 1e-12);
}

TEST_F(Quantities, EmptyTallyGivesNotANumber) {
  const det_tally empty;
  const rotation_angle a = rotation_of(empty, errors_of(empty));
  EXPECT_TRUE(std::isnan(a.th));
  EXPECT_TRUE(std::isnan(a.dth));
  EXPECT_TRUE(std::isnan(vars(empty)));
  // A kept error of zero with proper averages gives an error of zero.
  det_tally t;
  t.avgsin = 0.1;
  t.avgpa = 1.0;
  EXPECT_EQ(rotation_of(t, tally_errors{}).dth, 0.0);
}

TEST_F(Quantities, FractionsOfTheDetectorHits) {
  detector_tallies d;
  d.allW.sumw = 100.0;
  d.allE.sumw = 50.0;
  d.sW.sumw = 10.0;
  d.sW.nunwt = 4.0;
  d.sE.sumw = 5.0;
  d.sE.nunwt = 25.0;
  d.xW.sumw = 2.0;
  d.xW.nunwt = 1.0;
  // xE took nothing: 0 / 50 and an infinite relative error.
  const hit_fractions f = fractions_of(d);
  EXPECT_DOUBLE_EQ(f.fsw, 0.1);
  EXPECT_NEAR(f.dfsw, std::sqrt(0.25 + 0.01) * 0.1, 1e-16);
  EXPECT_DOUBLE_EQ(f.fse, 0.1);
  EXPECT_NEAR(f.dfse, std::sqrt(0.04 + 0.02) * 0.1, 1e-16);
  EXPECT_DOUBLE_EQ(f.fxw, 0.02);
  EXPECT_NEAR(f.dfxw, std::sqrt(1.01) * 0.02, 1e-16);
  EXPECT_EQ(f.fxe, 0.0);
  EXPECT_TRUE(std::isnan(f.dfxe));  // infinity times zero
}

TEST_F(Quantities, WeightedMeanAndDifference) {
  // Weights 1, 1, 2 with values 1, 3, 2: mean 2, variance 2 / 4.
  const weighted_mean w = mean_of(4.0, 6.0, 1.0 + 3.0 + 4.0, 1.0 + 9.0 + 8.0);
  EXPECT_DOUBLE_EQ(w.mean, 2.0);
  EXPECT_DOUBLE_EQ(w.var, 0.5);
  EXPECT_DOUBLE_EQ(w.err, std::sqrt(6.0) * std::sqrt(0.5) / 4.0);
  const weighted_mean e = mean_of(2.0, 2.0, 1.0, 1.0);  // values 0 and 1
  EXPECT_DOUBLE_EQ(e.mean, 0.5);
  const difference d = west_minus_east(w, e);
  EXPECT_DOUBLE_EQ(d.value, 1.5);
  // Each side's variance times sumw2 / sumw^2: 0.5 * 6 / 16 + 0.25 * 2 / 4.
  EXPECT_NEAR(d.error, std::sqrt(0.1875 + 0.125), 1e-15);
}

stored_angles worked_angles() {
  stored_angles a;
  a.thnsw = -395.0;
  a.thnse = -405.0;  // Theta-ns-avg -400
  a.thsw = -410.0;
  a.thse = -390.0;
  return a;
}

TEST(Pnc, TargetScatterOnlyWorkedExample) {
  stored_angles a = worked_angles();
  hit_fractions f;
  f.fsw = f.fse = 0.01;
  f.dfsw = f.dfse = 1.0e-3;
  const pnc_estimates p = estimate_pnc(a, f);
  EXPECT_NEAR(p.pncts, -0.1, 1e-13);  // whatever the no-scatter angles
  EXPECT_EQ(textout::fmt_e(p.pncts, 13, 6), "-1.000000E-01");
  // Equal fraction errors: (10 dfsw)^2 twice, all else zero.
  EXPECT_NEAR(p.dpncts, std::sqrt(2 * 1.0e-4) * 0.5, 1e-15);
  a.thnsw = a.thnse = 7.0;
  EXPECT_NEAR(estimate_pnc(a, f).pncts, -0.1, 1e-13);
}

TEST(Pnc, EstimatesAreHalfTheSumOfTheirTerms) {
  stored_angles a = worked_angles();
  a.thxw = -300.0;
  a.thxe = -500.0;
  a.dthnsw = 0.5;
  a.dthnse = 0.6;
  a.dthsw = 2.0;
  a.dthse = 3.0;
  a.dthxw = 4.0;
  a.dthxe = 5.0;
  hit_fractions f;
  f.fsw = 0.012;
  f.dfsw = 1.0e-3;
  f.fse = 0.010;
  f.dfse = 2.0e-3;
  f.fxw = 0.004;
  f.dfxw = 3.0e-4;
  f.fxe = 0.006;
  f.dfxe = 4.0e-4;
  const pnc_estimates p = estimate_pnc(a, f);
  EXPECT_DOUBLE_EQ(p.tha, -400.0);
  EXPECT_NEAR(p.pncts, (p.ns_term_ts.value + p.ts_term.value) / 2, 1e-12);
  EXPECT_NEAR(p.pnctsxts, (p.ns_term_xts.value + p.ts_term.value + p.xts_term.value) / 2, 1e-12);
  // g = -0.001, h = 0 (up to rounding): the crossover estimate's
  // no-scatter terms vanish.
  EXPECT_NEAR(p.g, -0.001, 1e-16);
  EXPECT_NEAR(p.h, 0.0, 1e-16);
  // By hand: (-10 * 1e-3)^2 + (-10 * 2e-3)^2 + (g * 0.6)^2 + (g * 0.5)^2
  //          + (0.012 * 2)^2 + (0.010 * 3)^2
  const double ts = 1e-4 + 4e-4 + 0.36e-6 + 0.25e-6 + 5.76e-4 + 9e-4;
  EXPECT_NEAR(p.dpncts, std::sqrt(ts) * 0.5, 1e-12);
  // The crossover fraction terms carry the crossover angles themselves.
  const double h0 = 1e-4 + 4e-4 + 5.76e-4 + 9e-4 + std::pow(0.004 * 4, 2) + std::pow(0.006 * 5, 2) +
                    std::pow(300 * 3e-4, 2) + std::pow(500 * 4e-4, 2);
  EXPECT_NEAR(p.dpnctsxts, std::sqrt(h0) * 0.5, 1e-9);
  // fsw*thsw - fse*thse: -4.92 + 3.9.
  EXPECT_NEAR(p.ts_term.value, -1.02, 1e-13);
  EXPECT_NEAR(p.ts_term.error,
              std::sqrt(std::pow(0.024, 2) + std::pow(0.41, 2) + std::pow(0.78, 2) + std::pow(0.03, 2)),
              1e-12);
}

TEST(Pnc, EmptyWestCrossoverSpoilsOnlyTheCrossoverEstimate) {
  stored_angles a = worked_angles();
  a.thxe = -400.0;  // East crossover took neutrons, its kept errors are zero
  a.thxw = std::nan("");
  a.dthxw = std::nan("");
  hit_fractions f;
  f.fsw = f.fse = 0.01;
  f.fxw = 0.0;
  f.dfxw = std::nan("");
  f.fxe = 0.002;
  const pnc_estimates p = estimate_pnc(a, f);
  EXPECT_TRUE(std::isfinite(p.pncts));
  EXPECT_TRUE(std::isfinite(p.dpncts));
  EXPECT_TRUE(std::isnan(p.pnctsxts));
  EXPECT_TRUE(std::isnan(p.xts_term.value));
  EXPECT_TRUE(std::isfinite(p.ns_term_xts.value));
  // An error built on an undefined angle or fraction is undefined too.
  EXPECT_TRUE(std::isnan(p.dpnctsxts));
  EXPECT_TRUE(std::isnan(p.xts_term.error));
  EXPECT_TRUE(std::isnan(p.ns_term_xts.error));
}

}  // namespace
