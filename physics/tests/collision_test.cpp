/*
 * Checks the collision and geometry helpers against plain library arithmetic, often bit for bit.
 * The helpers covered are the guarded RSQRT and RATAN, the remembered speed and cross-section
 * powers, the direction angles and their remembered trig values, elastic_collision,
 * update_direction and free_flight. captured_units redirects the console and stream 17, so each
 * test can assert exactly which diagnostic lines a call writes. Several cases repeat or alternate
 * inputs to show that remembered values never leak from one argument to another.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "physics/collision.h"
#include "physics/transport.h"
#include "physics/tests/capture.h"

namespace physics {
namespace {

using testing::captured_units;

// NaN and infinity probe the guards of RSQRT, RATAN and the remembered lookups.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(RsqrtTest, NegativeArgumentWritesTwoLinesToStream17AndGivesZero) {
  captured_units units;
  const double arg = -4.0;
  EXPECT_EQ(RSQRT(arg), 0.0);
  // The argument is passed by reference, so this checks that RSQRT leaves it unchanged.
  EXPECT_EQ(arg, -4.0);
  // A negative argument writes this same line twice, both to stream 17 and none to the console.
  const std::string line = "  argsqrt<0   -4.00000000000000     ";
  EXPECT_EQ(units.unit17.lines, (std::vector<std::string>{line, line}));
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(RsqrtTest, SpecialArgumentsAreSilent) {
  captured_units units;
  const double neg_zero = -0.0;
  const double r0 = RSQRT(neg_zero);
  EXPECT_EQ(r0, 0.0);
  // -0.0 does not compare below zero, so it takes the plain sqrt path and keeps its sign without a
  // line.
  EXPECT_TRUE(std::signbit(r0));  // -0.0 is not below zero: sqrt(-0.0)

  double n = nan;
  // NaN also fails the "below zero" test, yet it gives 0.0 and writes nothing.
  EXPECT_EQ(RSQRT(n), 0.0);
  EXPECT_TRUE(std::isnan(n));

  EXPECT_EQ(RSQRT(inf), inf);
  EXPECT_EQ(RSQRT(6.25), 2.5);
  EXPECT_TRUE(units.unit17.lines.empty());
}

TEST(RememberedSpeedTest, MatchesTheSpeedAndRepeatsTheLinesOfANegativeEnergy) {
  // Repeats, a sign change of zero and a negative energy twice in a row.
  const double energies[] = {1.0, 1.0, 2.5, 0.0, -0.0, -0.0, -3.0, -3.0, 2.5, nan, nan, 1.0};
  captured_units units;
  std::size_t lines = 0;
  for (double en : energies) {
    // The remembered value must equal the direct speed_from_energy bit for bit, also after a
    // repeat, a +0/-0 change or NaN.
    const double v = remembered_speed(en);
    const double expected = speed_from_energy(en);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(expected)) << en;
    // remembered_speed and speed_from_energy each write two lines per negative energy, so each
    // such energy adds four, even when it repeats.
    if (en < 0.0) lines += 4;  // two from each call
    EXPECT_EQ(units.unit17.lines.size(), lines) << en;
  }
}

TEST(RatanTest, GuardsAndLimits) {
  // Beyond a threshold between 1e10 and 2e10, infinity included, RATAN returns this fixed value
  // (negated for negative input) instead of atan. NaN gives 0.
  EXPECT_EQ(RATAN(2.0e10), 1.5707950592041016);
  EXPECT_EQ(RATAN(-2.0e10), -1.5707950592041016);
  EXPECT_EQ(RATAN(inf), 1.5707950592041016);
  EXPECT_EQ(RATAN(1.0e10), 1.5707963266948965);  // ordinary branch, above the limit
  EXPECT_EQ(RATAN(-1.0e10), -1.5707963266948965);
  EXPECT_EQ(RATAN(nan), 0.0);
  EXPECT_EQ(RATAN(1.0), std::atan(1.0));
}

TEST(ScattererTest, CrossSectionFitsAndSwitchEnergy) {
  // At 1 meV: aluminium 0.1378 / 0.001^0.456, air 1.0742 / 0.001^0.47.
  EXPECT_NEAR(aluminium.sigma(1.0), 3.2155, 5e-5);
  EXPECT_NEAR(aluminium.sigma(1.0) * aluminium.n, 0.19377, 5e-6);
  EXPECT_NEAR(air.sigma(1.0), 27.611, 5e-4);
  EXPECT_NEAR(air.sigma(1.0) * air.n, 0.001491, 5e-7);
  // Switch energy in single precision: 2.2f is just above 2.2.
  EXPECT_EQ(air.sigma(2.2), double(1.0742f) / std::pow(2.2 / 1000, double(0.47f)));
  // At exactly double(2.2f) the comparison fails and the high-energy fit applies.
  EXPECT_EQ(air.sigma(double(2.2f)),
            double(6.7799f) / std::pow(double(2.2f) / 1000, double(0.162f)));
  EXPECT_EQ(helium_pipe_gas.sigma(6.0),
            double(0.46f) / std::pow(0.006, double(0.173f)));
  EXPECT_EQ(helium_pipe_gas.n, 2.6899999284069054e-05);
  EXPECT_EQ(helium_cell_gas.n, 0.001727);
}

TEST(ScattererTest, RememberedPowersFollowMaterialAndEnergy) {
  // The materials in turn at each energy, two of them sharing the air's slot
  // with another fit: every value must come from its own material's fit.
  scatterer steeper_air = air;
  steeper_air.p1 = 0.6;
  steeper_air.p2 = 0.3;
  const scatterer* gases[] = {&air, &aluminium, &helium_pipe_gas, &helium_cell_gas,
                              &steeper_air, &air};
  for (double en : {1.0, 7.5, 1.0, 2.2}) {
    for (const scatterer* g : gases) {
      // This is the reference formula the remembered sigma must match exactly.
      const double expected = en < g->es ? g->c1 / std::pow(en / 1000, g->p1)
                                         : g->c2 / std::pow(en / 1000, g->p2);
      EXPECT_EQ(g->sigma(en), expected) << en;
    }
  }
}

TEST(DirectionAnglesTest, AxisAndQuadrants) {
  const auto a0 = direction_angles(0.0, 0.0);
  EXPECT_EQ(a0.theta, 0.0);
  EXPECT_EQ(a0.phi, 0.0);

  const auto up = direction_angles(0.0, 0.01);
  // With a zero x slope the azimuth is the same fixed value RATAN gives for infinity.
  EXPECT_EQ(up.phi, 1.5707950592041016);
  EXPECT_EQ(up.theta, std::atan(std::tan(0.01)));

  const auto down = direction_angles(0.0, -0.01);
  // Negative y on the axis folds by 6.28318, not 2 pi.
  EXPECT_EQ(down.phi, 6.28318 - 1.5707950592041016);

  // Quadrant terms are 3.14159 and 6.28318, not pi and 2 pi.
  const double r = std::tan(0.02) / std::tan(-0.01);
  EXPECT_EQ(direction_angles(-0.01, 0.02).phi, std::atan(r) + 3.14159);
  const double r2 = std::tan(-0.02) / std::tan(-0.01);
  EXPECT_EQ(direction_angles(-0.01, -0.02).phi, std::atan(r2) + 3.14159);
  const double r3 = std::tan(-0.02) / std::tan(0.01);
  EXPECT_EQ(direction_angles(0.01, -0.02).phi, std::atan(r3) + 6.28318);
}

TEST(DirectionOfTest, RememberedDirectionsAreKeptApartByTheirBits) {
  // +0.0 and -0.0 give the opposite azimuth; a reflected flight (-thx) and
  // its return to thx must each get their own values, whatever was asked
  // before.
  const double angles[][2] = {{0.0, 0.01},  {-0.0, 0.01}, {0.0, 0.01},   {0.004, -0.003},
                              {-0.004, -0.003}, {0.004, -0.003}, {-0.0, 0.01}, {nan, 0.002},
                              {nan, 0.002}, {0.004, -0.003}};
  // The remembered direction must match fresh tan, angles and trig for every entry, including NaN,
  // whose bits are its only key.
  for (const auto& ang : angles) {
    const double thx = ang[0], thy = ang[1];
    const direction d = direction_of(thx, thy);
    const flight_angles a = direction_angles(thx, thy);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(d.tx), std::bit_cast<std::uint64_t>(std::tan(thx)));
    EXPECT_EQ(d.ty, std::tan(thy));
    EXPECT_EQ(d.a.theta, a.theta);
    EXPECT_EQ(d.a.phi, a.phi);
    EXPECT_EQ(d.trig.st, std::sin(a.theta));
    EXPECT_EQ(d.trig.ct, std::cos(a.theta));
    EXPECT_EQ(d.trig.sp, std::sin(a.phi));
    EXPECT_EQ(d.trig.cp, std::cos(a.phi));
  }
  // -0.0 flips the azimuth, so a cache keyed by value instead of bits would fail here.
  EXPECT_NE(direction_of(0.0, 0.01).a.phi, direction_of(-0.0, 0.01).a.phi);
}

// u = 0.5 gives cos tcm = 1 - 2u = 0, a right angle in the centre-of-mass frame. The laboratory
// angle ts and the energy ratio then depend only on the material's mass ratio.
TEST(ElasticCollisionTest, RightAngleInCentreOfMassFrame) {
  struct row {
    const scatterer* gas;
    double ts, ratio;
  };
  const row rows[] = {
      {&air, 1.504307994350991, 0.882935851722123},
      {&aluminium, 1.5337420979514012, 0.9310634637839137},
      {&helium_pipe_gas, 1.3257258558120981, 0.6799250967097897},
  };
  for (const row& r : rows) {
    // With en = 1.0 the outgoing energy ep equals the energy ratio.
    const auto c = elastic_collision(1.0, *r.gas, 0.5);
    EXPECT_EQ(c.tcm, std::acos(0.0));
    EXPECT_EQ(c.ts, r.ts);
    EXPECT_EQ(c.ep, r.ratio);
  }
}

TEST(ElasticCollisionTest, BackwardCollisionLimitsTheEnergyLoss) {
  // u close to 1: tcm near pi, the negative arc tangent is folded by 3.14159.
  const auto c = elastic_collision(1.0, helium_pipe_gas, 1.0 - 0x1p-24);
  EXPECT_GT(c.ts, 3.1);
  EXPECT_LT(c.ts, 3.14159);
  // Helium loses the most energy in such a collision and aluminium the least, as its mass ratio is
  // largest.
  EXPECT_NEAR(c.ep, 0.3598502, 1e-6);
  EXPECT_NEAR(elastic_collision(1.0, air, 1.0 - 0x1p-24).ep, 0.7658717, 1e-6);
  EXPECT_NEAR(elastic_collision(1.0, aluminium, 1.0 - 0x1p-24).ep, 0.8621269, 1e-6);
}

TEST(DirectionUpdateTest, FromTheBeamAxis) {
  captured_units units;
  // From the axis the new polar and azimuth angles are the scattering angles themselves, with no
  // console line.
  const auto d = update_direction(0.0, 0.0, 0.3, 1.0, true);
  EXPECT_DOUBLE_EQ(d.th_p, 0.3);
  EXPECT_DOUBLE_EQ(d.ph_p, 1.0);
  EXPECT_EQ(d.thx, 0.16560440499007018);
  EXPECT_EQ(d.thy, 0.2546466807321891);
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(DirectionUpdateTest, BackwardCollisionGivesForwardSlopes) {
  captured_units units;
  const auto d = update_direction(0.0, 0.0, 2.0, 4.0, true);
  EXPECT_DOUBLE_EQ(d.th_p, 2.0);
  // An azimuth past pi is recovered as 6.28318 minus the arc cosine, so it misses 4.0 by about
  // 5.3e-6.
  EXPECT_EQ(d.ph_p, 3.999994692820413);  // 6.28318 - acos(cos 4)
  EXPECT_EQ(d.thx, 0.959963373316217);
  EXPECT_EQ(d.thy, 1.026907613246192);
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(DirectionUpdateTest, PolarCosineAboveOneIsClampedWithALine) {
  // Flight at 0.08 rad scattered by 0.08 rad straight back towards the axis:
  // cos^2 + sin^2 rounds to 1 + 2^-52.
  const double pi = std::acos(-1.0);
  const double c = std::cos(0.08) * std::cos(0.08) - std::cos(pi) * std::sin(0.08) * std::sin(0.08);
  ASSERT_GT(c, 1.0);
  for (bool azimuth_line : {true, false}) {
    captured_units units;
    // Above one, the polar cosine is clamped with a console line whatever azimuth_line says, and
    // every output angle becomes zero.
    const auto d = update_direction(0.08, 0.0, 0.08, pi, azimuth_line);
    // 1 + 2^-52 to 15 digits.
    EXPECT_EQ(units.console.lines,
              std::vector<std::string>{"  theta_p error :  cos(th_p) =   1.00000000000000     "});
    EXPECT_EQ(d.th_p, 0.0);
    EXPECT_EQ(d.ph_p, 0.0);
    EXPECT_EQ(d.thx, 0.0);
    EXPECT_EQ(d.thy, 0.0);
  }
}

TEST(DirectionUpdateTest, AzimuthCosineAboveOneIsClampedWithALineOnlyWhenAsked) {
  // A tiny deflection from the axis: acos(cos 3e-8) = 2^-25, so
  // cos(ph_p) = sin(3e-8) / sin(2^-25) = 1.00663... before the clamp.
  const double ts = 3e-8;
  const double cd = std::sin(ts) / std::sin(0x1p-25);
  ASSERT_GT(cd, 1.0);
  {
    captured_units units;
    // The azimuth cosine 1.00663 is clamped to give ph_p = 0. Its console line appears only when
    // azimuth_line is true.
    const auto d = update_direction(0.0, 0.0, ts, 0.0, true);
    // 1.00663295999999991 to 15 digits.
    EXPECT_EQ(units.console.lines,
              std::vector<std::string>{"  phi_p error :  cos(ph_p) =   1.00663296000000     "});
    EXPECT_EQ(d.th_p, 0x1p-25);
    EXPECT_EQ(d.ph_p, 0.0);
    EXPECT_EQ(d.thx, std::atan(std::tan(0x1p-25)));
    EXPECT_EQ(d.thy, 0.0);
  }
  {
    captured_units units;
    const auto d = update_direction(0.0, 0.0, ts, 0.0, false);
    EXPECT_TRUE(units.console.lines.empty());
    EXPECT_EQ(d.ph_p, 0.0);
  }
}

TEST(FreeFlightTest, LengthAndDisplacement) {
  const double u = 0.25, nsf = 0.5;
  // l = ln(1/u) / nsf = ln 4 / 0.5 ≈ 2.773. The displacement is l along the direction given by
  // theta = 0.1 and phi = 0.2.
  const auto f = free_flight(0.1, 0.2, u, nsf);
  EXPECT_DOUBLE_EQ(f.l, std::log(4.0) / 0.5);
  EXPECT_DOUBLE_EQ(f.dx, f.l * std::sin(0.1) * std::cos(0.2));
  EXPECT_DOUBLE_EQ(f.dy, f.l * std::sin(0.1) * std::sin(0.2));
  EXPECT_DOUBLE_EQ(f.dz, f.l * std::cos(0.1));
}

}  // namespace
}  // namespace physics
