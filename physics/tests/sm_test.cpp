/*
 * Checks the mirror channel routine SM over a 28 cm channel whose walls sit at x and y = ±5 cm. A
 * path that crosses a wall is folded back if its angle is within the critical angle (wavelength
 * times 0.003 rad); otherwise that axis is marked lost. Each case starts from untouched(), so a
 * field still at 7.0 was not written, and the energy is left unwritten in every case here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/sm.h"
#include "physics/tests/states.h"

namespace physics {
namespace {

using testing::untouched;

constexpr double en_5A = 3.2721645732049702;  // lambda = 5 Angstrom, c = 0.015

TEST(MirrorChannelTest, OneReflectionAndTheSteepLoss) {
  neutron_state out = untouched();
  SM({en_5A, 4.9, 0.2, 40.0, 0.01, -0.004}, out);
  // Worked number: 4.9 + 28 tan(0.01) = 5.18001 passes the wall by 0.18001 and folds back to 5 -
  // 0.18001 = 4.81999, with thx reversed.
  EXPECT_EQ(out.x, 4.819990666293318);
  EXPECT_EQ(out.thx, -0.01);
  // The x reflection leaves y on its straight path over the same 28 cm.
  EXPECT_EQ(out.y, 0.2 + 28.0 * std::tan(-0.004));
  EXPECT_EQ(out.thy, -0.004);
  EXPECT_EQ(out.z, 68.0);
  EXPECT_EQ(out.en, 7.0);

  out = untouched();
  // 0.02 rad exceeds the 0.015 rad critical angle, so only the x pair is lost; y, thy and z are
  // still written.
  SM({en_5A, 4.9, 0.2, 40.0, 0.02, -0.004}, out);
  EXPECT_EQ(out.x, lost_marker);
  EXPECT_EQ(out.thx, lost_marker);
  EXPECT_EQ(out.y, 0.2 + 28.0 * std::tan(-0.004));
  EXPECT_EQ(out.thy, -0.004);
  EXPECT_EQ(out.z, 68.0);
  EXPECT_EQ(out.en, 7.0);

  // The same loss on the y axis leaves x alone.
  out = untouched();
  SM({en_5A, 1.0, -4.9, 40.0, 0.0, -0.02}, out);
  EXPECT_EQ(out.y, lost_marker);
  EXPECT_EQ(out.thy, lost_marker);
  EXPECT_EQ(out.x, 1.0);
  EXPECT_EQ(out.thx, 0.0);
  EXPECT_EQ(out.z, 68.0);
}

TEST(MirrorChannelTest, CriticalAngleItselfReflects) {
  const double c = wavelength_from_energy(en_5A) * 0.003;
  for (double sign : {1.0, -1.0}) {
    neutron_state out = untouched();
    // An angle exactly at c still reflects.
    SM({en_5A, 4.9 * sign, 0.0, 0.0, c * sign, 0.0}, out);
    EXPECT_EQ(out.thx, -c * sign);
    EXPECT_NEAR(out.x, sign * (10.0 - 28.0 * std::tan(c) - 4.9), 1e-12);
    // The next double above c is already lost.
    SM({en_5A, 4.9 * sign, 0.0, 0.0, std::nextafter(c, 1.0) * sign, 0.0}, out);
    EXPECT_EQ(out.x, lost_marker);
  }
}

TEST(MirrorChannelTest, TwoReflectionsAcrossTheChannel) {
  // At 200 Angstrom the critical angle is 0.6 rad. From x = 4.9 at 0.4 rad the
  // unfolded path ends 11.74 cm beyond the upper wall: up to 5, down to -5 and
  // 1.74 cm up again.
  const double en = energy_from_wavelength(200.0);
  for (double sign : {1.0, -1.0}) {
    neutron_state out = untouched();
    SM({en, 4.9 * sign, 0.0, 0.0, 0.4 * sign, 0.0}, out);
    const double beyond = 4.9 + 28.0 * std::tan(0.4) - 5.0;
    EXPECT_NEAR(out.x, sign * (-5.0 + (beyond - 10.0)), 1e-12);
    EXPECT_EQ(out.thx, 0.4 * sign);
  }
}

TEST(MirrorChannelTest, EndPointOnTheWallPlaneIsNoReflection) {
  // Find an angle whose straight path ends exactly on x = 5.
  double th = std::atan(1.0 / 28.0);
  while (4.0 + 28.0 * std::tan(th) < 5.0) th = std::nextafter(th, 1.0);
  while (4.0 + 28.0 * std::tan(th) > 5.0) th = std::nextafter(th, 0.0);
  ASSERT_EQ(4.0 + 28.0 * std::tan(th), 5.0);
  neutron_state out = untouched();
  SM({en_5A, 4.0, 0.0, 0.0, th, 0.0}, out);
  // A path that ends exactly on the wall plane has not crossed it, so x and thx come out unfolded.
  EXPECT_EQ(out.x, 5.0);
  EXPECT_EQ(out.thx, th);
  // On the wall with a zero angle: never reaches it.
  SM({en_5A, -5.0, 5.0, 0.0, 0.0, 0.0}, out);
  EXPECT_EQ(out.x, -5.0);
  EXPECT_EQ(out.y, 5.0);
}

TEST(MirrorChannelTest, EntryOutsideLosesAllFiveButNotTheEnergy) {
  // These cases are just beyond +5 in x, below -5 in y, and a NaN y, which fails the inclusive
  // aperture test.
  const neutron_state outside[] = {{en_5A, std::nextafter(5.0, 6.0), 0.0, 0.0, 0.0, 0.0},
                                   {en_5A, 0.0, -5.5, 0.0, 0.0, 0.0},
                                   {en_5A, 0.0, std::nan(""), 0.0, 0.0, 0.0}};
  for (const auto& in : outside) {
    neutron_state out = untouched();
    SM(in, out);
    EXPECT_EQ(out.x, lost_marker);
    EXPECT_EQ(out.y, lost_marker);
    EXPECT_EQ(out.z, lost_marker);
    EXPECT_EQ(out.thx, lost_marker);
    EXPECT_EQ(out.thy, lost_marker);
    // Unlike mark_lost, the energy stays unwritten here.
    EXPECT_EQ(out.en, 7.0);
  }
}

TEST(MirrorChannelTest, EntryAndExitMayBeOneObject) {
  neutron_state s{en_5A, 4.9, 0.2, 40.0, 0.01, -0.004};
  // The result matches the first case, so SM reads its input before overwriting it through the
  // shared object.
  SM(s, s);
  EXPECT_EQ(s.x, 4.819990666293318);
  EXPECT_EQ(s.thx, -0.01);
  EXPECT_EQ(s.z, 68.0);
  EXPECT_EQ(s.en, en_5A);
}

}  // namespace
}  // namespace physics
