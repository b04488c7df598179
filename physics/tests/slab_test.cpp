#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/collision.h"
#include "physics/slab.h"
#include "physics/tests/capture.h"
#include "physics/tests/scripted_source.h"
#include "physics/tests/states.h"

namespace physics {
namespace {

using testing::expect_all_lost;
using testing::untouched;

using testing::captured_units;
using testing::scripted_source;

const aperture gap{-6.0, 6.0, -6.0, 6.0};

// Aluminium attenuation at 1 meV [1/cm].
double al_nsigma_1mev() {
  return double(0.1378f) / std::pow(0.001, double(0.456f)) * 0.06026;
}

// The third number that puts the collision at flight length l in aluminium at 1 meV.
float al_xi3_for_length(double l) {
  return float(1.0 - std::exp(-l * al_nsigma_1mev()));
}

TEST(SlabTest, EntryOnTheBoundIsInsideAndCrossesStraight) {
  captured_units units;
  for (auto routine : {&AIRGAP, &ALWINDOW}) {
    scripted_source rng{0.3f, 0.6f, 0.999f};  // 0.999: flight far beyond the slab
    const neutron_state in{2.0, 6.0, -6.0, 10.0, -0.01, 0.02};
    neutron_state out = untouched();
    bool flag = true;
    routine(in, gap, 3.0, out, flag, rng);
    EXPECT_EQ(rng.calls(), std::vector<int>{3});
    EXPECT_FALSE(flag);
    EXPECT_EQ(out.x, 6.0 + std::tan(-0.01) * 3.0);
    EXPECT_EQ(out.y, -6.0 + std::tan(0.02) * 3.0);
    EXPECT_EQ(out.z, 13.0);
    EXPECT_EQ(out.thx, -0.01);
    EXPECT_EQ(out.thy, 0.02);
    EXPECT_EQ(out.en, 2.0);
  }
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(SlabTest, EntryOutsideDrawsNothingAndLosesAllSix) {
  captured_units units;
  const neutron_state outside[] = {
      {2.0, std::nextafter(6.0, 7.0), 0.0, 0.0, 0.0, 0.0},
      {2.0, 0.0, -6.5, 0.0, 0.0, 0.0},
      {2.0, std::nan(""), 0.0, 0.0, 0.0, 0.0},
  };
  for (const auto& in : outside) {
    scripted_source rng;  // any draw fails the test
    neutron_state out = untouched();
    bool flag = true;
    ALWINDOW(in, gap, 0.1, out, flag, rng);
    EXPECT_FALSE(flag);
    expect_all_lost(out);
    EXPECT_EQ(rng.drawn(), 0u);
  }
}

TEST(SlabTest, CollisionOnAxisTurnsTheNeutronAndLowersItsEnergy) {
  captured_units units;
  // xi1 = 0.5: tcm = pi/2, ts = 1.5337420979514012, ep = 0.9310634637839137 E.
  // xi2 = 0.1: azimuth 0.628318. xi3: collision 0.05 cm behind the entry.
  const float xi3 = al_xi3_for_length(0.05);
  scripted_source rng{0.5f, 0.1f, xi3};
  const neutron_state in{1.0, 0.0, 0.0, 20.0, 0.0, 0.0};
  neutron_state out = untouched();
  bool alflg = false;
  ALWINDOW(in, gap, 0.1, out, alflg, rng);
  EXPECT_TRUE(alflg);
  EXPECT_EQ(out.en, 0.9310634637839137);
  EXPECT_EQ(out.z, 20.1);
  // From the axis the new direction is polar angle ts at azimuth ps.
  const double ts = 1.5337420979514012, ps = 6.28318 * double(0.1f);
  const double l = -std::log(1.0 - double(xi3)) / al_nsigma_1mev();
  EXPECT_NEAR(std::tan(out.thx), std::tan(ts) * std::cos(ps), 1e-9);
  EXPECT_NEAR(std::tan(out.thy), std::tan(ts) * std::sin(ps), 1e-9);
  EXPECT_NEAR(out.x, std::tan(ts) * std::cos(ps) * (0.1 - l), 1e-9);
  EXPECT_NEAR(out.y, std::tan(ts) * std::sin(ps) * (0.1 - l), 1e-9);
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(SlabTest, CollisionWhoseExitLeavesTheApertureLosesTheNeutronFlagged) {
  captured_units units;
  // Same collision from x = 5.5: the turned flight runs out of the aperture.
  scripted_source rng{0.5f, 0.1f, al_xi3_for_length(0.05)};
  const neutron_state in{1.0, 5.5, 0.0, 20.0, 0.0, 0.0};
  neutron_state out = untouched();
  bool alflg = false;
  ALWINDOW(in, gap, 0.1, out, alflg, rng);
  EXPECT_TRUE(alflg);
  expect_all_lost(out);
}

TEST(SlabTest, CollisionPointBesideTheApertureIsNoCollision) {
  captured_units units;
  // Steep flight from near the edge: at the collision depth it is already
  // beside the aperture, so it crosses on its entry line and leaves it.
  scripted_source rng{0.5f, 0.1f, al_xi3_for_length(0.5)};
  const neutron_state in{1.0, 5.9, 0.0, 0.0, 0.3, 0.0};
  neutron_state out = untouched();
  bool alflg = true;
  ALWINDOW(in, gap, 1.0, out, alflg, rng);
  EXPECT_FALSE(alflg);
  expect_all_lost(out);
}

TEST(SlabTest, CollisionBeyondTheExitPlaneIsNoCollision) {
  captured_units units;
  scripted_source rng{0.5f, 0.1f, al_xi3_for_length(0.3)};
  const neutron_state in{1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  neutron_state out = untouched();
  bool alflg = true;
  ALWINDOW(in, gap, 0.2, out, alflg, rng);
  EXPECT_FALSE(alflg);
  EXPECT_EQ(out.en, 1.0);
  EXPECT_EQ(out.x, 0.0);
  EXPECT_EQ(out.z, 0.2);
}

TEST(SlabTest, FlightEndingAtTheExitPlaneCollidesAndOneStepLongerDoesNot) {
  // Draws around the one whose flight ends on the exit plane (included), on
  // the axis and at 0.05 rad: each collides exactly when its flight end,
  // computed as the passage computes it, lies inside.
  for (double thx : {0.0, 0.05}) {
    const neutron_state in{1.0, 0.0, 0.0, 3.0, thx, 0.0};
    const flight_angles a = direction_angles(in.thx, in.thy);
    const double thick = 0.1;
    float xi3 = float(1.0 - std::exp(-thick / std::cos(a.theta) * al_nsigma_1mev()));
    for (int i = 0; i < 40; ++i) xi3 = std::nextafter(xi3, 0.0f);
    int inside = 0, beyond = 0;
    for (int i = 0; i < 80; ++i, xi3 = std::nextafter(xi3, 1.0f)) {
      const flight f = free_flight(a.theta, a.phi, 1.0 - double(xi3), al_nsigma_1mev());
      const bool expected = in.z + f.dz <= in.z + thick;
      scripted_source rng{0.5f, 0.1f, xi3};
      neutron_state out = untouched();
      bool alflg = !expected;
      ALWINDOW(in, gap, thick, out, alflg, rng);
      EXPECT_EQ(alflg, expected) << thx << " " << xi3;
      ++(expected ? inside : beyond);
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(beyond, 0);
  }
}

TEST(SlabTest, LowEnergyAfterTheDrawnCollisionWritesOnlyXAndY) {
  // The loss limit: ep <= 0.01 meV, equality included. The flight (xi3 =
  // 0.5) would end far behind the gap; the energy test comes first.
  //
  // xi1 = 0.9f: tcm = acos(1 - 2 xi1) = 2.4980914653236534, ts =
  // 2.455913991249082, ep / E = 0.7892847154520448 in air. The entry energy
  // 0.01 / 0.7892847154520448 = 0.012669699291304189 gives ep = 0.01 to the
  // last bit (E times 1/(A+1)^2, then times the square, each product
  // rounded); one step of the energy up gives 0.010000000000000002.
  const double at_limit = 0.012669699291304189;
  const double above_limit = std::nextafter(at_limit, 1.0);
  ASSERT_EQ(elastic_collision(at_limit, air, double(0.9f)).ep, 0.01);
  ASSERT_GT(elastic_collision(above_limit, air, double(0.9f)).ep, 0.01);

  struct row {
    double en;       // entry energy [meV]
    float xi1;       // the collision's polar uniform
    const char* line;  // the loss line, or nullptr when the neutron goes on
  };
  const row rows[] = {
      // A backward collision at 0.012 meV leaves ep = 0.00921855650366060556,
      // below 0.1: the exponent form, 16 digits.
      {0.012, 0.99f, "  ep < 0.01:  9.218556503660606E-003"},
      // A right-angle collision at the same energy keeps it (0.883 E > 0.01).
      {0.012, 0.5f, nullptr},
      {at_limit, 0.9f, "  ep < 0.01:  1.000000000000000E-002"},
      {above_limit, 0.9f, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.en);
    captured_units units;
    scripted_source rng{r.xi1, 0.3f, 0.5f};
    const neutron_state in{r.en, 1.0, 1.0, 5.0, 0.0, 0.0};
    neutron_state out = untouched();
    bool airflg = true;
    AIRGAP(in, gap, 3.0, out, airflg, rng);
    if (r.line != nullptr) {
      EXPECT_FALSE(airflg);
      EXPECT_EQ(out.x, lost_marker);
      EXPECT_EQ(out.y, lost_marker);
      EXPECT_EQ(out.z, 7.0);
      EXPECT_EQ(out.thx, 7.0);
      EXPECT_EQ(out.thy, 7.0);
      EXPECT_EQ(out.en, 7.0);
      EXPECT_EQ(units.console.lines, std::vector<std::string>{r.line});
    } else {
      EXPECT_EQ(out.x, 1.0);
      EXPECT_EQ(out.en, r.en);
      EXPECT_TRUE(units.console.lines.empty());
    }
  }
}

TEST(SlabTest, CollisionInsideTheSlabMatchesTheCollisionMechanics) {
  // An ordinary forward collision (xi1 = 0.03, ts about 0.33) at 2 meV,
  // halfway through the slab, off a flight that is not on the axis.
  struct row {
    decltype(&AIRGAP) routine;
    const scatterer* material;
    bool azimuth_line;
    double thick;
  };
  const row rows[] = {{&AIRGAP, &air, false, 3.0}, {&ALWINDOW, &aluminium, true, 0.3}};
  for (const row& r : rows) {
    captured_units units;
    const neutron_state in{2.0, 0.5, -0.4, 10.0, 0.004, -0.003};
    const double nsf = r.material->sigma(2.0) * r.material->n;
    const float xi3 = float(1.0 - std::exp(-0.5 * r.thick * nsf));
    scripted_source rng{0.03f, 0.1f, xi3};
    neutron_state out = untouched();
    bool flag = false;
    r.routine(in, gap, r.thick, out, flag, rng);
    ASSERT_TRUE(flag);

    const flight_angles a = direction_angles(in.thx, in.thy);
    const elastic_result c = elastic_collision(2.0, *r.material, double(0.03f));
    const new_direction d =
        update_direction(a.theta, a.phi, c.ts, 6.28318 * double(0.1f), r.azimuth_line);
    const flight f = free_flight(a.theta, a.phi, 1.0 - double(xi3), nsf);
    EXPECT_EQ(out.en, c.ep);
    EXPECT_EQ(out.thx, d.thx);
    EXPECT_EQ(out.thy, d.thy);
    EXPECT_EQ(out.x, (in.x + f.dx) + std::tan(d.thx) * (r.thick - f.dz));
    EXPECT_EQ(out.y, (in.y + f.dy) + std::tan(d.thy) * (r.thick - f.dz));
    EXPECT_EQ(out.z, 10.0 + r.thick);
    EXPECT_TRUE(units.console.lines.empty());
  }
}

TEST(SlabTest, LinesOfTheDrawnCollisionComeAlsoWithoutACollision) {
  // Air gap; the flight (xi3 = 0.999) ends far behind it every time.
  struct row {
    const char* what;
    neutron_state in;
    float xi1, xi2;
    const char* line;
  };
  const row rows[] = {
      // Scattered by about its own angle straight back towards the axis: the
      // polar cosine rounds to 1 + 2^-52.
      {"polar clamp", {1.0, 0.0, 0.0, 0.0, 0.05, 0.0}, 0x1.74a9d4p-11f, 0x1.00000ep-1f,
       "  theta_p error :  cos(th_p) ="},
      // A right-angle collision below 0.0113 meV ends under the loss limit.
      {"low energy", {0.011, 0.0, 0.0, 0.0, 0.0, 0.0}, 0.5f, 0.3f, "  ep < 0.01:"},
  };
  for (const row& r : rows) {
    captured_units units;
    scripted_source rng{r.xi1, r.xi2, 0.999f};
    neutron_state out = untouched();
    bool flag = true;
    AIRGAP(r.in, gap, 0.1, out, flag, rng);
    EXPECT_FALSE(flag) << r.what;
    ASSERT_EQ(units.console.lines.size(), 1u) << r.what;
    EXPECT_EQ(units.console.lines[0].substr(0, std::string(r.line).size()), r.line) << r.what;
  }
}

TEST(SlabTest, DrawnCollisionWritesTheLinesOfItsFullWorkingOut) {
  // A slab works a drawn collision out only when it may write a line; a
  // collision it leaves must be one whose full working out is silent. Draws
  // are swept across the clamps: centre-of-mass angles near 0 and pi, the
  // azimuth near 0 and pi, flights on and off the axis, and energies near
  // the loss limit. Each flight ends beyond the slab (xi3 = 0.999).
  std::vector<float> xi1s = {0x1p-40f, 0x1p-24f, 0x1.04p-48f, 0x1.74a9d4p-11f, 0x1.333352p-2f};
  for (float u = 1.0e-4f; u < 1.0f; u *= 1.6f) {
    xi1s.push_back(u);
    xi1s.push_back(1.0f - u);
  }
  std::vector<float> xi2s = {0.0f, 0x1p-48f, 0x1.00000ep-1f, 0.5f, 0.999999f};
  for (float d = 1.0e-5f; d < 0.3f; d *= 2.0f) {
    for (float c : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      if (c - d > 0.0f) xi2s.push_back(c - d);
      if (c + d < 1.0f) xi2s.push_back(c + d);
    }
  }
  const double angles[][2] = {{0.0, 0.0},  {0.05, 0.0},   {0.0, -0.05}, {0.004, -0.003},
                              {0.03, 0.03}, {-0.2, 0.1}, {0.6, -0.4}};
  const double energies[] = {1.0, 0.0113, 0.03};
  struct row {
    decltype(&AIRGAP) routine;
    const scatterer* material;
    bool azimuth_line;
  };
  const row rows[] = {{&AIRGAP, &air, false}, {&ALWINDOW, &aluminium, true}};
  int written = 0;
  for (const row& r : rows) {
    for (double en : energies) {
      for (const auto& a : angles) {
        const neutron_state in{en, 0.5, -0.4, 10.0, a[0], a[1]};
        const angle_trig trig = direction_of(a[0], a[1]).trig;
        for (float xi1 : xi1s) {
          for (float xi2 : xi2s) {
            std::vector<std::string> expected;
            {
              captured_units units;
              const elastic_result c = elastic_collision(en, *r.material, double(xi1));
              if (c.ep <= 0.01) {
                textout::write(textout::console(), textout::free_line().t(" ep < 0.01:").d(c.ep));
              } else {
                const turn t = begin_turn(trig, c.sin_ts, c.cos_ts, 6.28318 * double(xi2));
                azimuth_of(t, r.azimuth_line);
              }
              expected = units.console.lines;
            }
            captured_units units;
            scripted_source rng{xi1, xi2, 0.999f};
            neutron_state out = untouched();
            bool flag = true;
            r.routine(in, gap, 0.1, out, flag, rng);
            ASSERT_EQ(units.console.lines, expected)
                << r.material->inv_a << " E " << en << " thx " << a[0] << " thy " << a[1]
                << " xi " << xi1 << " " << xi2;
            written += int(expected.size());
          }
        }
      }
    }
  }
  EXPECT_GT(written, 0);
}

TEST(SlabTest, OnlyTheWindowReportsTheAzimuthClamp) {
  // The flight ends beyond the slab; the azimuth cosine rounds above 1.
  struct row {
    const char* what;
    neutron_state in;
    float xi1, xi2;
  };
  const row rows[] = {
      // A minute centre-of-mass angle from the axis (see the direction update).
      {"tiny angle", {1.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 0x1.04p-48f, 0x1p-48f},
      // An ordinary angle at azimuth 0 off a flight in the x-z plane: the new
      // direction stays in that plane, cos(ph_p) = 1 + 2^-52.
      {"in the plane", {1.0, 0.0, 0.0, 0.0, 0.01, 0.0}, 0x1.333352p-2f, 0.0f},
  };
  for (const row& r : rows) {
    bool flag;
    neutron_state out;
    {
      captured_units units;
      scripted_source rng{r.xi1, r.xi2, 0.9f};
      ALWINDOW(r.in, gap, 0.1, out, flag, rng);
      ASSERT_EQ(units.console.lines.size(), 1u) << r.what;
      EXPECT_EQ(units.console.lines[0].substr(0, 28), "  phi_p error :  cos(ph_p) =") << r.what;
    }
    {
      captured_units units;
      scripted_source rng{r.xi1, r.xi2, 0.9f};
      AIRGAP(r.in, gap, 0.1, out, flag, rng);
      EXPECT_TRUE(units.console.lines.empty()) << r.what;
    }
  }
}

}  // namespace
}  // namespace physics
