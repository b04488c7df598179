/*
 * Exercises TARGET on the liquid half, x from -5 to -0.15 and y from -5 to 5 with both bounds
 * inclusive, up to ztar + 41.6. Besides path and precession it records the segment count, the
 * VANTREL cross section at 4.24 K and the scattering angle. xsig and thscat stay at -1.0e6 when
 * unset. A collision draws an energy transfer from an S(q, w) slice in the histogram store. Tests
 * that scatter therefore seed the store's generator with a state from find_draw and recompute the
 * transfer by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/field.h"
#include "physics/helium_tables.h"
#include "physics/target_cells.h"
#include "physics/tests/capture.h"
#include "physics/tests/cell_test_helpers.h"
#include "physics/tests/field_tables.h"
#include "physics/tests/scripted_source.h"
#include "physics/tests/sqw_dir.h"

using namespace cell_test;
using physics::TARGET;
using physics::lost_marker;
using physics::neutron_state;
using physics::region_tally;
using physics::ROTATION;
using physics::testing::scripted_source;

namespace {
// The cross section TARGET is expected to report: VANTREL at the run temperature.
double liquid_xsig(double en) {
  double xsig = 0.0;
  physics::VANTREL(4.24, en, xsig);
  return xsig;
}
}  // namespace

TEST(LiquidHalf, StraightCrossing) {
  physics::testing::sqw_workdir dir(false);
  auto field = physics::testing::uneven_field();
  physics::testing::captured_units units;
  physics::testing::fresh_store s(units.console);
  const neutron_state in{en5, -2.5, 1.0, ztar, -0.001, 0.002};
  scripted_source rng{far, 0.5f, 0.5f, 0.5f};
  neutron_state out;
  region_tally t = sentinel_tally();
  // q, entry state, x bounds -5 and -0.15, entry plane, exit state, tally, field, draw source and
  // store, in that order.
  TARGET(0.0425, in, -5.0, -0.15, ztar, out, t, *field, rng, s.store);

  EXPECT_EQ(out.z, ztar + 41.6);
  EXPECT_EQ(out.en, en5);
  EXPECT_EQ(t.nscat, 0);
  EXPECT_EQ(t.nseg, 1);
  EXPECT_EQ(t.thscat, -1.0e6);
  EXPECT_EQ(t.xsig, liquid_xsig(en5));
  EXPECT_EQ(t.pl_del, leg_length(in.x, in.y, in.z, out.x, out.y, out.z));
  EXPECT_EQ(t.th_del, ROTATION(*field, en5, in.x, in.y, in.z, out.x, out.y, out.z, ztar));
  EXPECT_EQ(t.nbx, -7);
  EXPECT_EQ(t.nby, -7);
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(LiquidHalf, OneCollisionThenTheEndPlane) {
  // On the axis the collision lies straight ahead at the flight length; the
  // second leg precesses at the energy after the transfer. A transfer that
  // q can close (|k - k'| < q) gives an angle of its own.
  physics::testing::sqw_workdir dir(true);
  auto field = physics::testing::uneven_field();
  const double q = 0.0425;
  // 742 is the slice for q = 0.0425; the search picks a generator state whose draw from it lies
  // between 0.1 and 0.15.
  const auto d = physics::testing::find_draw(742, [](double w) { return w > 0.1 && w < 0.15; });
  physics::testing::captured_units units;
  physics::testing::fresh_store s(units.console);
  s.rndm.RDMIN(d.state);

  const double xsig = liquid_xsig(en5);
  // The last factor is NDEN at 4.24 K, so the product is the flight coefficient per cm for this
  // cross section.
  const double coefficient = 0.018728419913855137 * xsig * 0.8520547706786944;
  // exp(-20 c) puts the collision about 20 cm in; l is recomputed from the float-rounded xi1 so it
  // matches what TARGET sees.
  const float xi1 = float(std::exp(-20.0 * coefficient));
  const double l = -std::log(double(xi1)) / coefficient;
  const neutron_state in{en5, -2.5, 1.0, ztar, 0.0, 0.0};
  scripted_source rng{xi1, 0.25f, 0.5f, 0.5f};
  neutron_state out;
  region_tally t = sentinel_tally();
  TARGET(q, in, -5.0, -0.15, ztar, out, t, *field, rng, s.store);

  const double ep = en5 - 0.6582122 * d.w;
  const double k = std::sqrt(0.2090815502 * en5) / 0.6582122;
  const double kp = std::sqrt(0.2090815502 * ep) / 0.6582122;
  EXPECT_EQ(out.en, ep);
  EXPECT_EQ(out.z, ztar + 41.6);
  EXPECT_EQ(t.nscat, 1);
  EXPECT_EQ(t.nseg, 1);
  // Law of cosines for the momentum triangle: q^2 = k^2 + k'^2 - 2 k k' cos(thscat).
  EXPECT_NEAR(t.thscat, std::acos((kp * kp + k * k - q * q) / (2.0 * k * kp)), 1e-12);
  EXPECT_EQ(t.xsig, xsig);
  const double zs = ztar + l;
  const double r1 = ROTATION(*field, en5, in.x, in.y, in.z, in.x, in.y, zs, ztar);
  const double r2 = ROTATION(*field, ep, in.x, in.y, zs, out.x, out.y, out.z, ztar);
  const double r2_entry_energy = ROTATION(*field, en5, in.x, in.y, zs, out.x, out.y, out.z, ztar);
  EXPECT_DOUBLE_EQ(t.th_del, r1 + r2);
  // The second leg at the entry energy must differ by more than 0.1 percent, so the check really
  // sees the lowered energy.
  EXPECT_GT(std::fabs(r2 - r2_entry_energy), 1e-3 * std::fabs(r2));
  EXPECT_DOUBLE_EQ(t.pl_del, l + leg_length(in.x, in.y, zs, out.x, out.y, out.z));
  // The drawn slice does not stay in the store.
  EXPECT_EQ(s.store.find(742), nullptr);
}

TEST(LiquidHalf, EntranceTest) {
  physics::testing::sqw_workdir dir(false);
  auto field = physics::testing::uneven_field();
  physics::testing::captured_units units;
  physics::testing::fresh_store s(units.console);
  for (const neutron_state& in : {neutron_state{en5, -0.15, 5.0, ztar, 0.0, 0.0},
                                  neutron_state{en5, -5.0, -5.0, ztar, 0.0, 0.0}}) {
    scripted_source rng{far, 0.5f, 0.5f, 0.5f};
    neutron_state out;
    region_tally t = sentinel_tally();
    TARGET(0.0425, in, -5.0, -0.15, ztar, out, t, *field, rng, s.store);
    EXPECT_EQ(out.z, ztar + 41.6);
    EXPECT_EQ(t.nseg, 1);
  }
  // x = 0 is on the gas side, and y = 5.000001 is past the y bound.
  for (const neutron_state& in : {neutron_state{en5, 0.0, 0.0, ztar, 0.0, 0.0},
                                  neutron_state{en5, -1.0, 5.000001, ztar, 0.0, 0.0}}) {
    scripted_source rng;
    neutron_state out;
    region_tally t = sentinel_tally();
    TARGET(0.0425, in, -5.0, -0.15, ztar, out, t, *field, rng, s.store);
    for (double v : {out.en, out.x, out.y, out.z, out.thx, out.thy}) EXPECT_EQ(v, lost_marker);
    EXPECT_EQ(t.xsig, -1.0e6);
    EXPECT_EQ(t.thscat, -1.0e6);
    EXPECT_EQ(t.nscat, 0);
    EXPECT_EQ(t.nseg, 0);
    EXPECT_EQ(t.th_del, 0.0);
    EXPECT_EQ(t.pl_del, untouched);
    EXPECT_EQ(rng.drawn(), 0u);
  }
}

// From x = -0.25 at 4 mrad the wall at -0.15 is met after 0.1/tan(0.004), about 25 cm. Unlike the
// gas half, the reflection starts a second counted segment. Entry and exit share one object here.
TEST(LiquidHalf, WallReflectionCountsTwoSegments) {
  physics::testing::sqw_workdir dir(false);
  auto field = physics::testing::uneven_field();
  physics::testing::captured_units units;
  physics::testing::fresh_store s(units.console);
  const neutron_state in{en5, -0.25, 0.0, ztar, 0.004, 0.0};
  scripted_source rng{far, 0.5f, 0.5f, 0.5f, far, 0.5f, 0.5f, 0.5f};
  neutron_state both = in;
  region_tally t = sentinel_tally();
  TARGET(0.0425, both, -5.0, -0.15, ztar, both, t, *field, rng, s.store);
  EXPECT_EQ(both.z, ztar + 41.6);
  EXPECT_EQ(both.thx, -0.004);
  EXPECT_EQ(t.nseg, 2);
  EXPECT_EQ(t.nscat, 0);
  EXPECT_EQ(t.thscat, -1.0e6);
  const double zw = in.z + (-0.15 - in.x) / std::tan(0.004);
  const double r1 = ROTATION(*field, en5, in.x, 0.0, in.z, -0.15, 0.0, zw, ztar);
  const double r2 = ROTATION(*field, en5, -0.15, 0.0, zw, both.x, 0.0, both.z, ztar);
  EXPECT_DOUBLE_EQ(t.th_del, r1 + r2);
  EXPECT_EQ(rng.remaining(), 0u);
}
