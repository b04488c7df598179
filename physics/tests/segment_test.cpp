/*
 * Tests wall_reflectivity, finish_segment and the gas-segment routines SCATB and SCATE, feeding
 * them scripted uniforms so that known numbers decide flight length, collision angle and wall
 * reflection. The reflectivity table pins the total, falling and zero ranges around
 * single-precision limits. The finish_segment cases cover the end plane, each wall, reflection
 * against absorption by xi4, and corner ties. The gas tests check where the collision point may
 * lie for pipe and cell gas, loss of a slowed neutron, and that reflectivity follows the start
 * angles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/collision.h"
#include "physics/segment.h"
#include "physics/tests/capture.h"
#include "physics/tests/scripted_source.h"
#include "physics/tests/states.h"

namespace physics {
namespace {

using testing::expect_all_lost;
using testing::untouched;

using testing::captured_units;
using testing::scripted_source;

const aperture pipe{-5.0, 5.0, -5.0, 5.0};

// Reflectivity is 1 up to the single-precision 0.00173, falls to about 0.87 at 0.00346, and is 0
// just above that.
TEST(WallReflectivityTest, Table) {
  struct row {
    double a, r;
  };
  const row rows[] = {
      {0.0, 1.0},
      {0.0017, 1.0},
      {double(0.00173f), 1.0},  // linear branch, 1 - 0
      {0.0025, 0.9419574034824244},
      {0.00346, 0.8695926061191431},
      {std::nextafter(0.00346, 1.0), 0.0},
      {0.01, 0.0},
  };
  for (const row& r : rows) EXPECT_EQ(wall_reflectivity(r.a), r.r) << "a = " << r.a;
  // Just below the single-precision 0.00173 the reflection is total.
  EXPECT_EQ(wall_reflectivity(std::nextafter(double(0.00173f), 0.0)), 1.0);
  // The float constant lies above the double 0.00173, so the boundary the table uses is the float
  // one.
  EXPECT_GT(double(0.00173f), 0.00173);
}

// Inputs are the start point, angles, end plane, {x, y} reflectivities and the reflection uniform
// xi4; the rest is the expected exit, where 7.0 marks a field left as untouched() set it.
struct finish_case {
  const char* name;
  double px, py, pz, ax, ay, z_end;
  reflectivities refl;
  double xi4;
  // expected
  bool lost;
  double x, y, z, thx, thy, en;  // en 7.0: not written
};

TEST(FinishSegmentTest, EndPlaneWallsAndCorners) {
  const double t1 = std::atan(0.1);  // slope 0.1
  const double t2 = std::atan(0.2);
  const double t0 = std::atan(0.01);
  // A wall hit reflects when xi4 does not exceed that wall's reflectivity, negating its angle. A
  // corner tie takes the x wall. An absorbed corner hit writes position and angles but not energy,
  // unlike an absorbed y-wall hit.
  const finish_case cases[] = {
      {"end plane", 0.0, 0.0, 10.0, t1, -t1, 30.0, {1.0, 1.0}, 0.5,
       false, 0.0 + std::tan(t1) * 20.0, 0.0 + std::tan(-t1) * 20.0, 30.0, t1, -t1, 2.0},
      {"y wall reflected", 0.0, 4.0, 10.0, t0, t2, 100.0, {0.0, 0.9}, 0.9,  // xi4 == R reflects
       false, 0.0 + (5.0 - 4.0) * std::tan(t0) / std::tan(t2), 5.0,
       10.0 + (5.0 - 4.0) / std::tan(t2), t0, -t2, 2.0},
      {"y wall absorbed writes all six", 0.0, 4.0, 10.0, t0, t2, 100.0, {1.0, 0.5}, 0.75,
       true, 0.0 + (5.0 - 4.0) * std::tan(t0) / std::tan(t2), 5.0,
       10.0 + (5.0 - 4.0) / std::tan(t2), t0, -t2, 2.0},
      {"x wall (lower) reflected", -4.5, 0.0, 10.0, -t2, 0.0, 100.0, {0.25, 0.0}, 0.25,
       false, -5.0, 0.0 + (-5.0 - -4.5) * std::tan(0.0) / std::tan(-t2),
       10.0 + (-5.0 - -4.5) / std::tan(-t2), t2, 0.0, 2.0},
      {"start on the wall, slope out", 5.0, 0.0, 10.0, t1, 0.0, 100.0, {1.0, 1.0}, 0.5,
       false, 5.0, 0.0, 10.0, -t1, 0.0, 2.0},
      {"corner tie takes the x wall", 0.0, 0.0, 10.0, t2, t2, 100.0, {1.0, 1.0}, 0.5,
       false, 5.0, 0.0 + std::tan(t2) * (5.0 / std::tan(t2)), 10.0 + 5.0 / std::tan(t2),
       -t2, t2, 2.0},
      {"corner, y wall nearer", 0.0, 1.0, 10.0, t2, t2, 100.0, {0.0, 1.0}, 0.5,
       false, 0.0 + std::tan(t2) * (4.0 / std::tan(t2)), 5.0, 10.0 + 4.0 / std::tan(t2),
       t2, -t2, 2.0},
      {"corner absorbed leaves the energy", 0.0, 0.0, 10.0, t2, t2, 100.0, {0.5, 1.0}, 0.6,
       true, 5.0, 0.0 + std::tan(t2) * (5.0 / std::tan(t2)), 10.0 + 5.0 / std::tan(t2),
       -t2, t2, 7.0},
  };
  for (const finish_case& c : cases) {
    neutron_state out = untouched();
    bool lost = false;
    finish_segment(c.px, c.py, c.pz, c.ax, c.ay, 2.0, c.z_end - c.pz, pipe, c.z_end, c.refl,
                   c.xi4, out, lost);
    EXPECT_EQ(lost, c.lost) << c.name;
    EXPECT_EQ(out.x, c.x) << c.name;
    EXPECT_EQ(out.y, c.y) << c.name;
    EXPECT_EQ(out.z, c.z) << c.name;
    EXPECT_EQ(out.thx, c.thx) << c.name;
    EXPECT_EQ(out.thy, c.thy) << c.name;
    EXPECT_EQ(out.en, c.en) << c.name;
  }
}

// Pipe-gas attenuation [1/cm] at en [meV] (fit constants in single precision).
double pipe_nsigma(double en) {
  // The fit branches at 6 meV, and the 2.69e-5 factor turns it into attenuation; at 3 meV it is
  // 0.0899 / 0.003^0.474 times that factor.
  const double s = en < 6.0 ? double(0.0899f) / std::pow(en / 1000, double(0.474f))
                            : double(0.46f) / std::pow(en / 1000, double(0.173f));
  return double(2.69e-5f) * s;
}

TEST(GasSegmentTest, NoCollisionOnAxisReachesTheEndPlane) {
  captured_units units;
  scripted_source rng{0.5f, 0.5f, 0.5f, 0.999f};  // flight 19000 cm
  segment seg;
  seg.in = {3.0, 1.5, -2.5, 100.0, 0.0, 0.0};
  seg.out = untouched();
  double xsig = 0.0, ts = 42.0;
  bool lost = true;
  SCATB(1, seg, pipe, 211.0, xsig, ts, 5.0, lost, rng);
  // All four uniforms come from a single RANLUX call of length 4.
  EXPECT_EQ(rng.calls(), std::vector<int>{4});
  EXPECT_FALSE(lost);
  EXPECT_EQ(seg.nscat, 0);
  // With no collision, the collision point stays at the entry point and ts keeps the caller's
  // value.
  EXPECT_EQ(seg.xs, 1.5);
  EXPECT_EQ(seg.ys, -2.5);
  EXPECT_EQ(seg.zs, 100.0);
  EXPECT_EQ(ts, 42.0);
  // xsig comes back as the bare pipe fit at 3 meV, without the 2.69e-5 factor.
  EXPECT_EQ(xsig, double(0.0899f) / std::pow(0.003, double(0.474f)));
  EXPECT_EQ(seg.out.x, 1.5);
  EXPECT_EQ(seg.out.y, -2.5);
  EXPECT_EQ(seg.out.z, 211.0);
  EXPECT_EQ(seg.out.en, 3.0);
}

TEST(GasSegmentTest, CellGasIsDenserThanPipeGas) {
  // The same flight number puts the collision 20 cm in for the cell gas and
  // some 1300 cm in for the pipe gas.
  captured_units units;
  const double en = 3.0;
  // The cell gas uses the same fit scaled by 0.001727 instead of 2.69e-5, about 64 times denser;
  // xi1 is then the survival probability over 20 cm.
  const double cell_nsigma = pipe_nsigma(en) / double(2.69e-5f) * 0.001727;
  const float xi1 = float(std::exp(-20.0 * cell_nsigma));
  for (bool cell : {true, false}) {
    scripted_source rng{xi1, 0.25f, 0.5f, 0.5f};
    segment seg;
    seg.in = {en, 0.0, 0.0, 0.0, 0.0, 0.0};
    double xsig, ts = -1.0e6;
    bool lost;
    if (cell) {
      SCATE(seg, pipe, 41.6, xsig, ts, 5.0, lost, rng);
    } else {
      SCATB(2, seg, pipe, 41.6, xsig, ts, 5.0, lost, rng);
    }
    EXPECT_EQ(seg.nscat, cell ? 1 : 0);
    if (cell) {
      EXPECT_NEAR(seg.zs, 20.0, 1e-5);
      // The third uniform, 0.5, sets the collision: ts and the energy follow elastic_collision
      // with it.
      EXPECT_EQ(ts, elastic_collision(en, helium_cell_gas, 0.5).ts);
      EXPECT_EQ(seg.out.en, 0.6799250967097897 * en);
    }
  }
}

TEST(GasSegmentTest, CollisionPointExactlyOnTheEndPlaneIsACollision) {
  captured_units units;
  const float xi1 = 0.999f;
  const double en = 3.0;
  const double xsig = double(0.0899f) / std::pow(en / 1000, double(0.474f));
  // Places z_end exactly at the flight end on the axis; a collision landing on the end plane still
  // counts.
  const double l = -std::log(double(xi1)) / (double(2.69e-5f) * xsig * 1.0);
  const double z_end = 10.0 + l;  // on axis: zs = z + l
  scripted_source rng{xi1, 0.25f, 0.5f, 0.5f};
  segment seg;
  seg.in = {en, 0.0, 0.0, 10.0, 0.0, 0.0};
  double xs_out, ts;
  bool lost;
  SCATB(1, seg, pipe, z_end, xs_out, ts, 5.0, lost, rng);
  EXPECT_EQ(seg.zs, z_end);
  EXPECT_EQ(seg.nscat, 1);
  EXPECT_FALSE(lost);
}

TEST(GasSegmentTest, LowEnergyAfterCollisionLosesWithoutWritingTheExit) {
  captured_units units;
  // 0.02 meV, backward collision (xi3 near 1): ep = 0.36 * 0.02 meV.
  scripted_source rng{0.99f, 0.25f, 0.9999f, 0.5f};
  segment seg;
  seg.in = {0.02, 0.0, 0.0, 0.0, 0.0, 0.0};
  seg.out = untouched();
  double xsig, ts = 42.0;
  bool lost = false;
  SCATE(seg, pipe, 41.6, xsig, ts, 64.0, lost, rng);
  const elastic_result c = elastic_collision(0.02, helium_cell_gas, double(0.9999f));
  ASSERT_LE(c.ep, 0.01);
  EXPECT_TRUE(lost);
  EXPECT_EQ(seg.nscat, 1);
  EXPECT_EQ(ts, c.ts);
  // The loss leaves seg.out as untouched() set it, while nscat and ts are still written.
  EXPECT_EQ(seg.out.x, 7.0);
  EXPECT_EQ(seg.out.en, 7.0);
  // ep = 0.00719828463527732131, below 0.1: the exponent form, 16 digits.
  EXPECT_EQ(units.console.lines, std::vector<std::string>{"  ep < 0.01:  7.198284635277321E-003"});
}

TEST(GasSegmentTest, ReflectivityStaysThatOfTheStartAngles) {
  captured_units units;
  // A shallow start (R = 1 for both walls), then a right-angle collision that
  // sends the neutron steeply at a wall: it is still reflected, however large
  // the reflection number.
  const double en = 3.0;
  // xi1 puts the cell-gas collision 10 cm in, and the third uniform 0.5 turns the neutron steeply
  // toward a wall.
  const float xi1 = float(std::exp(-10.0 * pipe_nsigma(en) / double(2.69e-5f) * 0.001727));
  for (float xi2 : {0.0001f, 0.25f, 0.5f, 0.75f}) {
    scripted_source rng{xi1, xi2, 0.5f, 0.999f};
    segment seg;
    // Start angles of 0.0001 rad keep both wall reflectivities at 1.
    seg.in = {en, 0.0, 0.0, 0.0, 0.0001, 0.0001};
    double xsig, ts;
    bool lost = true;
    SCATE(seg, pipe, 41.6, xsig, ts, 5.0, lost, rng);
    ASSERT_EQ(seg.nscat, 1);
    EXPECT_FALSE(lost) << "xi2 = " << xi2;
    EXPECT_LT(seg.out.z, 41.6);  // it did meet a wall
  }
  // A steep start at an x wall without collision is always absorbed.
  scripted_source rng{0.5f, 0.5f, 0.5f, 0.0001f};
  segment seg;
  seg.in = {en, 4.9, 0.0, 0.0, 0.02, 0.0};  // a = 0.004 > 0.00346
  double xsig, ts;
  bool lost = false;
  // xi1 0.5 gives a pipe-gas flight far past z = 100, so there is no collision; the table gives
  // reflectivity 0 beyond 0.00346, so even a fourth uniform of 0.0001 is absorbed.
  SCATB(3, seg, pipe, 100.0, xsig, ts, 5.0, lost, rng);
  EXPECT_EQ(seg.nscat, 0);
  EXPECT_TRUE(lost);
}

}  // namespace
}  // namespace physics
