#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "physics/beampipe.h"
#include "physics/tests/capture.h"
#include "physics/tests/scripted_source.h"
#include "physics/tests/states.h"

namespace physics {
namespace {

using testing::expect_all_lost;
using testing::untouched;

using testing::captured_units;
using testing::scripted_source;

const aperture guide{-5.0, 5.0, -5.0, 5.0};
constexpr double en_5A = 3.2721645732049702;  // lambda = 5 Angstrom

// A tally holding values no call would produce.
region_tally junk_tally() {
  region_tally t;
  t.nscat = t.nbx = t.nby = t.nseg = 77;
  t.pl_del = 123.0;
  t.th_del = 5.0;
  t.xsig = 8.0;
  t.thscat = 9.0;
  return t;
}

// Numbers for a segment without collision whose wall, if met, reflects.
constexpr std::initializer_list<float> quiet = {0.5f, 0.5f, 0.5f, 0.5f};

TEST(BeampipeTest, EntranceBoundsAndRejection) {
  captured_units units;
  {
    scripted_source rng = scripted_source::repeated(1, quiet);
    neutron_state out = untouched();
    region_tally t = junk_tally();
    double zend = 0.0;
    BEAMPIPE(1, {en_5A, 5.0, -5.0, 10.0, -0.001, 0.001}, guide, zend, out, t, rng);
    EXPECT_EQ(rng.drawn(), 4u);
    EXPECT_EQ(out.z, 121.0);
  }
  {
    scripted_source rng;  // a rejected neutron draws nothing
    neutron_state out = untouched();
    region_tally t = junk_tally();
    double zend = 0.0;
    BEAMPIPE(2, {en_5A, std::nextafter(5.0, 6.0), 0.0, 10.0, 0.0, 0.0}, guide, zend, out, t,
             rng);
    expect_all_lost(out);
    EXPECT_EQ(zend, 99.0);
    EXPECT_EQ(t.nscat, 0);
    EXPECT_EQ(t.nbx, 0);
    EXPECT_EQ(t.nby, 0);
    EXPECT_EQ(t.th_del, 0.0);
    EXPECT_EQ(t.pl_del, 123.0);  // untouched before the entrance test passes
    EXPECT_EQ(t.nseg, 77);       // not a pipe field
    EXPECT_EQ(t.xsig, 8.0);
  }
}

TEST(BeampipeTest, SectionLengths) {
  captured_units units;
  const double lengths[] = {111.0, 89.0, 125.0};
  for (std::int32_t s = 1; s <= 3; ++s) {
    scripted_source rng = scripted_source::repeated(1, quiet);
    neutron_state out;
    region_tally t;
    double zend = 0.0;
    const aperture walls = s == 3 ? aperture{0.15, 5.0, -5.0, 5.0} : guide;
    BEAMPIPE(s, {en_5A, 1.0, 0.0, 50.0, 0.0, 0.0}, walls, zend, out, t, rng);
    EXPECT_EQ(zend, 50.0 + lengths[s - 1]);
    EXPECT_EQ(out.z, zend);
  }
  scripted_source rng;
  neutron_state out = untouched();
  region_tally t = junk_tally();
  double zend = 3.0;
  EXPECT_THROW(BEAMPIPE(4, {en_5A, 1.0, 0.0, 50.0, 0.0, 0.0}, guide, zend, out, t, rng),
               std::invalid_argument);
  EXPECT_EQ(zend, 3.0);
  EXPECT_EQ(out.x, 7.0);
  EXPECT_EQ(t.nscat, 77);
}

TEST(BeampipeTest, StraightPassAndZeroAnglesAsReflections) {
  captured_units units;
  struct row {
    double thx, thy;
    std::int32_t nbx, nby;
  };
  const row rows[] = {{0.001, -0.002, 0, 0}, {0.0, 0.003, 1, 0}, {0.003, -0.0, 0, 1},
                      {0.0, 0.0, 1, 1}};
  for (const row& r : rows) {
    scripted_source rng = scripted_source::repeated(1, quiet);
    neutron_state out = untouched();
    region_tally t = junk_tally();
    double zend;
    const neutron_state in{en_5A, 0.5, -0.5, 20.0, r.thx, r.thy};
    BEAMPIPE(1, in, guide, zend, out, t, rng);
    const double dx = std::tan(r.thx) * 111.0, dy = std::tan(r.thy) * 111.0;
    EXPECT_EQ(out.x, 0.5 + dx);
    EXPECT_EQ(out.y, -0.5 + dy);
    EXPECT_EQ(out.z, 131.0);
    EXPECT_EQ(out.thx, r.thx);
    EXPECT_EQ(out.en, en_5A);
    EXPECT_EQ(t.nbx, r.nbx);
    EXPECT_EQ(t.nby, r.nby);
    EXPECT_EQ(t.nscat, 0);
    EXPECT_NEAR(t.pl_del, std::sqrt(dx * dx + dy * dy + 111.0 * 111.0), 1e-10);
    EXPECT_EQ(t.th_del, 0.0);
  }
}

TEST(BeampipeTest, WallReflectionStartsTheNextSegmentAtTheWall) {
  captured_units units;
  scripted_source rng = scripted_source::repeated(2, quiet);
  neutron_state out = untouched();
  region_tally t = junk_tally();
  double zend;
  const double thx = 0.01;  // a = 0.002 at 5 Angstrom, R = 0.98
  BEAMPIPE(1, {en_5A, 4.5, 0.0, 0.0, thx, 0.001}, guide, zend, out, t, rng);
  EXPECT_EQ(rng.calls(), (std::vector<int>{4, 4}));
  EXPECT_EQ(t.nbx, 1);
  EXPECT_EQ(t.nby, 0);
  EXPECT_EQ(out.thx, -thx);
  EXPECT_EQ(out.z, 111.0);
  const double zw = 0.5 / std::tan(thx);  // wall at x = 5
  EXPECT_NEAR(out.x, 5.0 - std::tan(thx) * (111.0 - zw), 1e-9);
  const double ty = std::tan(0.001);
  EXPECT_NEAR(t.pl_del,
              std::sqrt(0.25 + std::pow(ty * zw, 2) + zw * zw) +
                  std::sqrt(std::pow(5.0 - out.x, 2) + std::pow(ty * (111.0 - zw), 2) +
                            std::pow(111.0 - zw, 2)),
              1e-9);
}

TEST(BeampipeTest, ReflectionSteeperThanTheCriticalAngleKills) {
  captured_units units;
  // At 0.2508 meV the critical angle lambda * 0.00346 is 0.062488472146263137;
  // one ulp above it the reflection number a = thx / lambda still rounds to
  // 0.00346 (R = 0.87), so the wall reflects and the kill decides.
  const double en = 0.2508, thx = 0.062488472146263144;
  ASSERT_GT(thx, wavelength_from_energy(en) * 0.00346);
  ASSERT_LE(thx / wavelength_from_energy(en), 0.00346);
  scripted_source rng = scripted_source::repeated(1, quiet);
  neutron_state out = untouched();
  region_tally t = junk_tally();
  double zend;
  BEAMPIPE(1, {en, 4.9, 0.0, 0.0, thx, 0.0}, guide, zend, out, t, rng);
  EXPECT_EQ(out.x, lost_marker);
  EXPECT_EQ(out.en, lost_marker);
  EXPECT_EQ(t.nbx, 1);  // the killing segment is counted
  EXPECT_EQ(t.nby, 1);
  EXPECT_NEAR(t.pl_del, std::hypot(0.1, 0.1 / std::tan(thx)), 1e-9);
}

TEST(BeampipeTest, CornerTieThenTheOtherWallAtOnce) {
  captured_units units;
  // lambda = 18 Angstrom, angles 0.05: R = 0.92 for both walls. The first
  // segment reaches x = 5 and y = -5 at the same z and reflects on x only; the
  // second starts on the y wall heading out and meets it after no distance.
  const double en = 0.2508, a = 0.05;
  for (float xi4 : {0.5f, 0.99f}) {
    scripted_source rng{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, xi4, 0.5f, 0.5f, 0.5f, 0.5f};
    neutron_state out = untouched();
    region_tally t = junk_tally();
    double zend;
    BEAMPIPE(1, {en, 4.9, -4.9, 0.0, a, -a}, guide, zend, out, t, rng);
    const double leg1 = std::sqrt(0.02 + std::pow(0.1 / std::tan(a), 2));
    EXPECT_EQ(t.nbx, 1);
    if (xi4 > 0.9f) {  // absorbed on the y wall in segment 2
      EXPECT_EQ(rng.drawn(), 8u);
      EXPECT_EQ(out.y, lost_marker);
      EXPECT_EQ(t.nby, 0);
      EXPECT_NEAR(t.pl_del, leg1, 1e-9);
    } else {
      EXPECT_EQ(rng.drawn(), 12u);
      EXPECT_EQ(t.nby, 1);
      EXPECT_EQ(out.z, 111.0);
      EXPECT_EQ(out.thx, -a);
      EXPECT_EQ(out.thy, a);
    }
  }
}

TEST(BeampipeTest, FiftySegmentsWithoutTheEndPlaneLeaveTheExitState) {
  // 1e-4 meV (lambda = 904 Angstrom): total reflection up to 1.56 rad, so a
  // neutron at 1.5 rad zigzags across the guide, 0.7 cm along z per crossing.
  captured_units units;
  const double en = 1.0e-4, thx = 1.5;
  scripted_source rng = scripted_source::repeated(50, {1e-6f, 0.5f, 0.5f, 0.5f});
  neutron_state out = untouched();
  region_tally t = junk_tally();
  double zend;
  BEAMPIPE(1, {en, 0.0, 0.0, 0.0, thx, 0.0}, guide, zend, out, t, rng);
  EXPECT_EQ(rng.drawn(), 200u);
  EXPECT_EQ(out.x, 7.0);
  EXPECT_EQ(out.z, 7.0);
  EXPECT_EQ(out.en, 7.0);
  EXPECT_EQ(t.nbx, 50);
  EXPECT_EQ(t.nby, 50);  // thy = 0 throughout
  EXPECT_EQ(t.nscat, 0);
  EXPECT_EQ(t.th_del, 0.0);
  const double tx = std::tan(thx);
  EXPECT_NEAR(t.pl_del, 495.0 * std::sqrt(1.0 + 1.0 / (tx * tx)), 1e-9);
  ASSERT_EQ(units.console.lines.size(), 2u);
  EXPECT_EQ(units.console.lines[0].substr(0, 25), "  j,en, xsig           50");
  EXPECT_EQ(units.console.lines[1].substr(0, 8), "  x,y,z ");

  // The same with one object as entry and exit: the neutron is where it came in.
  scripted_source rng2 = scripted_source::repeated(50, {1e-6f, 0.5f, 0.5f, 0.5f});
  neutron_state s{en, 0.0, 0.0, 0.0, thx, 0.0};
  BEAMPIPE(1, s, guide, zend, s, t, rng2);
  EXPECT_EQ(s.x, 0.0);
  EXPECT_EQ(s.z, 0.0);
  EXPECT_EQ(s.thx, thx);
}

TEST(BeampipeTest, ExactlyFiftySegmentsLeaveNormally) {
  captured_units units;
  // At 1.35 rad, 49 crossings end at z = 485 / tan(1.35) = 108.9 cm and the
  // 50th reaches the end plane at 111 cm.
  const double en = 1.0e-4, thx = 1.35;
  scripted_source rng = scripted_source::repeated(50, {1e-6f, 0.5f, 0.5f, 0.5f});
  neutron_state out = untouched();
  region_tally t;
  double zend;
  BEAMPIPE(1, {en, 0.0, 0.0, 0.0, thx, 0.0}, guide, zend, out, t, rng);
  EXPECT_EQ(out.z, 111.0);
  EXPECT_EQ(out.thx, -thx);  // 49 reflections
  EXPECT_EQ(out.en, en);
  EXPECT_EQ(t.nbx, 49);
  EXPECT_EQ(units.console.lines.size(), 2u);
}

}  // namespace
}  // namespace physics
