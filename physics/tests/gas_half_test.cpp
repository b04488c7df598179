/*
 * Exercises EMPTY, which carries a neutron_state entering at ztar through the gas half to the
 * plane ztar + 41.6. The gas half is x from 0.15 to 5 and y from -5 to 5, both bounds inclusive.
 * EMPTY adds path length, precession angle and scatter count to a region_tally. Each test uses the
 * uneven field, a scripted_source of fixed draws and a sentinel_tally, so any field EMPTY leaves
 * alone keeps its sentinel. Expected values are recomputed with ROTATION and leg_length over the
 * same legs rather than fixed as numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/field.h"
#include "physics/target_cells.h"
#include "physics/tests/capture.h"
#include "physics/tests/cell_test_helpers.h"
#include "physics/tests/field_tables.h"
#include "physics/tests/scripted_source.h"

using namespace cell_test;
using physics::EMPTY;
using physics::lost_marker;
using physics::neutron_state;
using physics::region_tally;
using physics::ROTATION;
using physics::testing::scripted_source;

TEST(GasHalf, StraightCrossingIsOneLegAtTheEntryEnergy) {
  auto field = physics::testing::uneven_field();
  const neutron_state in{en5, 2.5, 1.0, ztar, 0.001, -0.002};
  scripted_source rng{far, 0.5f, 0.5f, 0.5f};
  physics::testing::captured_units units;
  neutron_state out;
  region_tally t = sentinel_tally();
  EMPTY(in, 0.15, 5.0, ztar, out, t, *field, rng);

  const double z_end = ztar + 41.6;
  EXPECT_EQ(out.z, z_end);
  // Exact equality holds only if x is computed as tan(thx) times the z distance from the entry
  // plane, as written here.
  EXPECT_EQ(out.x, 2.5 + std::tan(0.001) * (z_end - ztar));
  EXPECT_EQ(out.y, 1.0 + std::tan(-0.002) * (z_end - ztar));
  EXPECT_EQ(out.thx, in.thx);
  EXPECT_EQ(out.thy, in.thy);
  EXPECT_EQ(out.en, in.en);
  EXPECT_EQ(t.nscat, 0);
  EXPECT_EQ(t.pl_del, leg_length(in.x, in.y, in.z, out.x, out.y, out.z));
  // A single leg at the entry energy; the nonzero check below keeps this from passing with a field
  // that gives no rotation.
  EXPECT_EQ(t.th_del, ROTATION(*field, en5, in.x, in.y, in.z, out.x, out.y, out.z, ztar));
  EXPECT_NE(t.th_del, 0.0);
  // Fields of the liquid half and the pipes stay as they were.
  EXPECT_EQ(t.nseg, -7);
  EXPECT_EQ(t.nbx, -7);
  EXPECT_EQ(t.nby, -7);
  EXPECT_EQ(t.xsig, untouched);
  EXPECT_EQ(t.thscat, untouched);
  EXPECT_EQ(rng.remaining(), 0u);
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(GasHalf, WallReflectionAddsBothLegs) {
  // From x = 4.9 at 4 mrad the x wall at 5 is met after 25 cm (total
  // reflection at 5 A); the second segment runs from the wall to the end.
  auto field = physics::testing::uneven_field();
  const double thx = 0.004, thy = 0.001;
  const neutron_state in{en5, 4.9, 0.0, ztar, thx, thy};
  scripted_source rng{far, 0.5f, 0.5f, 0.9f, far, 0.5f, 0.5f, 0.5f};
  neutron_state out;
  region_tally t = sentinel_tally();
  EMPTY(in, 0.15, 5.0, ztar, out, t, *field, rng);

  const double tx = std::tan(thx), ty = std::tan(thy);
  // With tan(0.004) about 0.004, zw is ztar + 0.1/0.004, about 25 cm, and yw moves by tan(thy)
  // times that distance, about 0.025.
  const double zw = in.z + (5.0 - in.x) / tx;
  const double yw = in.y + (5.0 - in.x) * ty / tx;
  const double z_end = ztar + 41.6;
  EXPECT_EQ(out.z, z_end);
  EXPECT_EQ(out.thx, -thx);
  // DOUBLE_EQ rather than EQ, because the second leg starts from the computed wall point and may
  // round differently in the last bits.
  EXPECT_DOUBLE_EQ(out.x, 5.0 + std::tan(-thx) * (z_end - zw));
  const double r1 = ROTATION(*field, en5, in.x, in.y, in.z, 5.0, yw, zw, ztar);
  const double r2 = ROTATION(*field, en5, 5.0, yw, zw, out.x, out.y, out.z, ztar);
  EXPECT_DOUBLE_EQ(t.th_del, r1 + r2);
  EXPECT_DOUBLE_EQ(t.pl_del, leg_length(in.x, in.y, in.z, 5.0, yw, zw) +
                                 leg_length(5.0, yw, zw, out.x, out.y, out.z));
  EXPECT_EQ(t.nscat, 0);
  EXPECT_EQ(t.nbx, -7);  // reflections are not counted in the cells
  EXPECT_EQ(rng.remaining(), 0u);
}

TEST(GasHalf, EntranceTest) {
  auto field = physics::testing::uneven_field();
  // On the bounds: inside.
  for (const neutron_state& in : {neutron_state{en5, 5.0, 0.0, ztar, 0.0, 0.0},
                                  neutron_state{en5, 1.0, 5.0, ztar, 0.0, 0.0},
                                  neutron_state{en5, 0.15, -5.0, ztar, 0.0, 0.0}}) {
    scripted_source rng{far, 0.5f, 0.5f, 0.5f};
    neutron_state out;
    region_tally t = sentinel_tally();
    EMPTY(in, 0.15, 5.0, ztar, out, t, *field, rng);
    EXPECT_EQ(out.z, ztar + 41.6) << in.x << " " << in.y;
    EXPECT_EQ(t.nscat, 0);
  }
  // A hair outside, or NaN: the marker in all six, nothing drawn, pl_del
  // left as it was.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // nextafter gives the nearest double just beyond each bound; x = -1 lies on the liquid side, and
  // a NaN coordinate must also count as outside.
  for (const neutron_state& in : {neutron_state{en5, std::nextafter(5.0, 6.0), 0.0, ztar, 0, 0},
                                  neutron_state{en5, 1.0, std::nextafter(-5.0, -6.0), ztar, 0, 0},
                                  neutron_state{en5, -1.0, 0.0, ztar, 0, 0},
                                  neutron_state{en5, nan, 0.0, ztar, 0, 0}}) {
    scripted_source rng;
    // Preset to values other than the marker so that each of the six fields is seen to be
    // overwritten.
    neutron_state out{1, 2, 3, 4, 5, 6};
    region_tally t = sentinel_tally();
    EMPTY(in, 0.15, 5.0, ztar, out, t, *field, rng);
    for (double v : {out.en, out.x, out.y, out.z, out.thx, out.thy}) EXPECT_EQ(v, lost_marker);
    EXPECT_EQ(t.pl_del, untouched);
    EXPECT_EQ(t.nscat, 0);
    EXPECT_EQ(t.th_del, 0.0);
    EXPECT_EQ(rng.drawn(), 0u);
  }
}

TEST(GasHalf, SameStorageForEntryAndExit) {
  auto field = physics::testing::uneven_field();
  const neutron_state in{en5, 4.9, -1.0, ztar, 0.004, -0.003};
  auto script = {0.977f, 0.5f, 1.0e-5f, 0.5f, far, 0.5f, 0.5f, 0.5f, far, 0.5f, 0.5f, 0.5f};
  // The same twelve draws drive both calls, the second with entry and exit in one object; equal
  // states, tallies and draw counts show the aliasing changes nothing, including through one
  // scattering.
  scripted_source a{script}, b{script};
  neutron_state out;
  region_tally ta, tb;
  EMPTY(in, 0.15, 5.0, ztar, out, ta, *field, a);
  neutron_state both = in;
  EMPTY(both, 0.15, 5.0, ztar, both, tb, *field, b);
  EXPECT_EQ(both.en, out.en);
  EXPECT_EQ(both.x, out.x);
  EXPECT_EQ(both.y, out.y);
  EXPECT_EQ(both.z, out.z);
  EXPECT_EQ(both.thx, out.thx);
  EXPECT_EQ(both.thy, out.thy);
  EXPECT_EQ(ta.th_del, tb.th_del);
  EXPECT_EQ(ta.pl_del, tb.pl_del);
  EXPECT_EQ(ta.nscat, 1);
  EXPECT_EQ(tb.nscat, 1);
  EXPECT_EQ(a.drawn(), b.drawn());
}
