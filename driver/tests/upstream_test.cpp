// The ten elements from the start plane to the target-region entrance window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/tests/beamline_fixture.h"
#include "driver/upstream.h"
#include "physics/tests/scripted_source.h"

namespace {

using driver_test::straight_routines;
using physics::neutron_state;
using physics::region_tally;

// Element calls of the stage, in beam order.
enum element { gap0, al1, guide, al2, al_in, incoil, al_out, gap1, gap2, al_entrance };

struct Upstream : driver_test::beamline_fixture {
  bool run() { return driver::run_upstream(ctx(), *st, r); }
  const driver::upstream_tallies& t() const { return st->upstream; }
};

TEST_F(Upstream, StraightNeutronOnTheAxisWithTheRealElements) {
  // No collision anywhere: a slab takes three numbers, the last one close to
  // 1 (a flight far beyond the slab); a pipe segment four, the first close
  // to 0 (the same in the gas).
  const float far = 0.99999994f, near = 1.0e-7f;
  physics::testing::scripted_source rng{
      0.5f, 0.5f, far,        0.5f, 0.5f, far,          // gap, 0.1 cm window
      near, 0.5f, 0.5f, 0.5f,                           // guide
      0.5f, 0.5f, far,        0.5f, 0.5f, far,          // 0.2 and 0.12 cm windows
      near, 0.5f, 0.5f, 0.5f,                           // input coil
      0.5f, 0.5f, far,        0.5f, 0.5f, far,          // 0.12 cm window, first gap
      0.5f, 0.5f, far,        0.5f, 0.5f, far};         // second gap, 0.35 cm window
  driver::physics_routines physics(rng, st->startup.field);

  ASSERT_TRUE(driver::run_upstream(ctx(), *st, physics));
  EXPECT_EQ(rng.remaining(), 0u);
  EXPECT_TRUE(console.lines.empty());

  // 3.0 + 0.1 + 111 + 0.2 + 0.12 + 89 + 0.12 + 5.0 + 5.0 cm at the target entry.
  expect_fills(6001, {{float(213.54), 0, 1.0f}});
  expect_fills(6002, {{0.0f, 0, 1.0f}});
  EXPECT_NEAR(ev().pltot, 213.54 + 0.35, 1e-9);
  EXPECT_EQ(ev().thtot, 0.0);
  EXPECT_EQ(ev().pltar, 0.0);
  EXPECT_NEAR(ev().exit.z, 213.89, 1e-9);
  EXPECT_EQ(ev().exit.en, 5.0);

  const auto& u = t();
  for (double n : {u.ngap1, u.nalw1, u.ninguide, u.nalw2, u.nincoil, u.nwetar}) EXPECT_EQ(n, 1.0);
  for (double n : {u.nscgap1, u.nscalw1, u.nscalw2}) EXPECT_EQ(n, 0.0);
  // A segment at zero angle counts as one reflection in the pipe too.
  EXPECT_EQ(u.nbxguide, (std::array<std::int32_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(u.nbyincoil, (std::array<std::int32_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(u.nscguide + u.nscincoil, 0);
  // x = 0 is in the septum: neither half.
  EXPECT_EQ(u.wguideE + u.wguideW + u.wincoilE + u.wincoilW, 0.0);
  EXPECT_EQ(u.capfinc, 5.0 / std::sqrt(5.0));
  EXPECT_EQ(u.fluxinc, 1.0e-9);
  EXPECT_EQ(u.fluxincc, 8.148739969251239e-08);
  expect_fills(2, {{0.0f, 0, 1.0f}});
  expect_fills(3, {{0.0f, 0, 1.0f}});
  expect_fills(4, {{0.0f, 0, 1.0f}});
  expect_fills(5017, {{0.0f, 0, 1.0f}});
  expect_fills(2221, {{0.0f, 0.0f, 407600.0f}});
  expect_fills(443, {{0.0f, 0, 8152.0f}});
  expect_fills(444, {{0.0f, 0, 8152.0f}});

  // Zero angles in and out count as reflections: guide and input coil.
  EXPECT_TRUE(ev().bounce1);
  EXPECT_TRUE(ev().bounce2);
  EXPECT_FALSE(ev().bounce3);
  EXPECT_FALSE(ev().beamscflg);
  EXPECT_EQ(ev().xtarin, 0.0);
}

TEST_F(Upstream, PipeEntranceCutIsInclusiveAtFiveCentimetres) {
  struct row {
    int before;           // element whose exit is the pipe's entrance
    std::int32_t iguide;
    double x, y;
    bool called;
  };
  const row rows[] = {
      {al1, 1, 5.0, 0.0, true},     {al1, 1, 5.0001, 0.0, false}, {al1, 1, -5.0, 0.0, true},
      {al1, 1, -5.0001, 0.0, false}, {al1, 1, 0.0, 5.0, true},    {al1, 1, 0.0, -5.0001, false},
      {al_in, 2, -5.0, 5.0, true},  {al_in, 2, 0.0, 5.0001, false}, {al_in, 2, 5.0001, 0.0, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "iguide " << c.iguide << " x0 " << c.x << " y0 " << c.y);
    reset();
    r.adjust[c.before] = exit_at(c.x, c.y);
    const bool kept = run();
    EXPECT_EQ(r.pipe_calls(c.iguide), c.called ? 1 : 0);
    EXPECT_EQ(kept, c.called);  // nothing else drops it
    const double n = c.iguide == 1 ? t().ninguide : t().nincoil;
    EXPECT_EQ(n, c.called ? 1.0 : 0.0);
  }
}

TEST_F(Upstream, PipeWallsAndSectionsHandedToBeampipe) {
  ASSERT_TRUE(run());
  int pipes = 0;
  for (const auto& c : r.calls) {
    if (c.k != straight_routines::kind::beampipe) {
      EXPECT_EQ(c.ap.xmin, -6.0);
      EXPECT_EQ(c.ap.ymax, 6.0);
      continue;
    }
    ++pipes;
    EXPECT_EQ(c.iguide, pipes);
    EXPECT_EQ(c.ap.xmin, -5.0);
    EXPECT_EQ(c.ap.xmax, 5.0);
    EXPECT_EQ(c.ap.ymin, -5.0);
    EXPECT_EQ(c.ap.ymax, 5.0);
  }
  EXPECT_EQ(pipes, 2);
  const double thick[] = {3.0, 0.1, 0, 0.2, 0.12, 0, 0.12, 5.0, 5.0, 0.35};
  for (int k = 0; k < 10; ++k)
    if (thick[k] != 0) {
      EXPECT_EQ(r.calls[k].thick, thick[k]) << "element " << k;
    }
}

// The entry and exit energy 5.0 as a double in free layout.
const std::string five = "   5.00000000000000     ";

// Reflection counts, collision sums and their lines, for both pipes.
TEST_F(Upstream, PipeReflectionAndCollisionCounts) {
  struct row {
    int pipe;
    std::int32_t nbx, nby, nscat;
    std::vector<std::string> lines;  // the last one the Edif line of a collision
  };
  const row rows[] = {
      {guide, 3, 0, 4, {"  Edif/scatflg GUIDE           4" + five + five}},
      {guide, 4, 2, 5,
       {"  4+ Guide xBounces            4", "  5+ Guide Scatters            5",
        "  Edif/scatflg GUIDE           5" + five + five}},
      {guide, 0, 7, 0, {"  4+ Guide yBounces            7"}},
      {incoil, 4, 4, 5,
       {"  4+ Incoil xBounces            4", "  4+ Incoil yBounces            4",
        "  5+ Incoil Scatters            5", "  Edif/scatflg INPUT           5" + five + five}},
      {incoil, 1, 3, 4, {"  Edif/scatflg INPUT           4" + five + five}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "pipe " << c.pipe << " nbx " << c.nbx << " nby " << c.nby
                                    << " scatflg " << c.nscat);
    reset();
    r.adjust[c.pipe] = [&c](neutron_state&, bool&, region_tally& tl) {
      tl.nbx = c.nbx;
      tl.nby = c.nby;
      tl.nscat = c.nscat;
    };
    ASSERT_TRUE(run());
    const auto& u = t();
    const auto& bx = c.pipe == guide ? u.nbxguide : u.nbxincoil;
    const auto& by = c.pipe == guide ? u.nbyguide : u.nbyincoil;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(bx[k], k == c.nbx ? 1 : 0);
      EXPECT_EQ(by[k], k == c.nby ? 1 : 0);
    }
    EXPECT_EQ(c.pipe == guide ? u.nscguide : u.nscincoil, c.nscat);
    EXPECT_EQ(ev().beamscflg, c.nscat > 0);

    EXPECT_EQ(console.lines, c.lines);
  }
}

TEST_F(Upstream, HalvesAtThePipeExitsAreStrict) {
  struct row {
    double x;
    double east, west;
  };
  const row rows[] = {{-5.0, 0, 0}, {-4.99, 1, 0}, {-0.15, 0, 0}, {-0.1500001, 1, 0}, {0.0, 0, 0},
                      {0.15, 0, 0}, {0.1500001, 0, 1}, {4.99, 0, 1}, {5.0, 0, 0}};
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "x " << c.x);
    reset();
    r.adjust[guide] = exit_at(c.x, 0.0);
    r.adjust[incoil] = exit_at(c.x, 0.0);
    ASSERT_TRUE(run());
    EXPECT_EQ(t().wguideE, c.east);
    EXPECT_EQ(t().wguideW, c.west);
    EXPECT_EQ(t().wincoilE, c.east);
    EXPECT_EQ(t().wincoilW, c.west);
    EXPECT_EQ(t().ninguide, 1.0);
    EXPECT_EQ(t().nincoil, 1.0);
  }
}

// When the Edif line is written: a collision that kept the energy, or an
// energy change without a collision.
TEST_F(Upstream, EdifLineConditions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    int element;
    bool flag;            // slabs
    std::int32_t nscat;   // pipes
    double en;            // exit energy
    std::string line;     // empty: none
  };
  const std::string four = "   4.00000000000000     ";
  const std::string no_number = " NaN                    ";
  const row rows[] = {
      {gap0, true, 0, 5.0, "  Edif/airflg AIR 1 T" + five + five},
      {gap0, false, 0, 4.0, "  Edif/airflg AIR 1 F" + five + four},
      {gap0, true, 0, 4.0, ""},
      {gap0, false, 0, 5.0, ""},
      {gap0, false, 0, nan, "  Edif/airflg AIR 1 F" + five + no_number},
      {guide, false, 2, 4.0, ""},
      {guide, false, 0, 4.0, "  Edif/scatflg GUIDE           0" + five + four},
      {guide, false, 3, 5.0, "  Edif/scatflg GUIDE           3" + five + five},
      {incoil, false, 0, 5.0, ""},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "element " << c.element << " en " << c.en);
    reset();
    r.adjust[c.element] = [&c](neutron_state& out, bool& flag, region_tally& tl) {
      out.en = c.en;
      flag = c.flag;
      tl.nscat = c.nscat;
    };
    run();
    std::vector<std::string> expected;
    if (!c.line.empty()) expected.push_back(c.line);
    // A NaN energy stays NaN and writes the line again at every later element.
    if (c.en != c.en) console.lines.resize(1);
    EXPECT_EQ(console.lines, expected);
  }
}

TEST_F(Upstream, NegativeEnergyCorrectedOnlyWhereTheRowSaysSo) {
  // After the 3.0 cm gap: the message, and 1e-7 (single precision) from then on;
  // the Edif line shows the uncorrected energy.
  r.adjust[gap0] = [](neutron_state& out, bool&, region_tally&) { out.en = -0.5; };
  ASSERT_TRUE(run());
  EXPECT_EQ(console.lines,
            (std::vector<std::string>{
                "  Edif/airflg AIR 1 F" + five + " -0.500000000000000     ",
                " ag1 en<1, en=1e-6"}));
  EXPECT_EQ(r.calls[al1].in.en, 1.0000000116860974e-07);
  EXPECT_EQ(ev().exit.en, 1.0000000116860974e-07);
  EXPECT_EQ(ev().thtot, 0.0);
  EXPECT_TRUE(unit17.lines.empty());

  // A positive energy stays.
  reset();
  r.adjust[gap0] = [](neutron_state& out, bool&, region_tally&) { out.en = 0.5; };
  ASSERT_TRUE(run());
  EXPECT_EQ(r.calls[al1].in.en, 0.5);
  EXPECT_EQ(console.lines.size(), 1u);  // the Edif line alone

  // After the window in front of the input coil there is no correction: the
  // coil gets -0.5, and the next correction is at the entrance window.
  reset();
  r.adjust[al_in] = [](neutron_state& out, bool&, region_tally&) { out.en = -0.5; };
  ASSERT_TRUE(run());
  EXPECT_EQ(r.calls[incoil].in.en, -0.5);
  EXPECT_EQ(r.calls[al_entrance].in.en, -0.5);
  EXPECT_EQ(ev().exit.en, 1.0000000116860974e-07);
  EXPECT_EQ(console.lines,
            (std::vector<std::string>{
                "  Edif/alflg Al 3 F" + five + " -0.500000000000000     ",
                " Al2 en<1, en=1e-6"}));
  // Without a speed the rotation adds nothing; the guarded square root still
  // warns on stream 17 for each negative energy.
  EXPECT_EQ(ev().thtot, 0.0);
  EXPECT_FALSE(unit17.lines.empty());
  EXPECT_NE(unit17.lines.front().find(" argsqrt<0 "), std::string::npos) << unit17.lines.front();
}

TEST_F(Upstream, PltotWarningAboveThirteenHundredCentimetres) {
  // 1297 + 3.0 is 1300 exactly: no warning at the gap, one at every later element.
  ev().pltot = 1297.0;
  ASSERT_TRUE(run());
  const char* labels[] = {"Al 1 ",     "guide ",    "Al 2 ",  "Al input ",
                          "incoil ",   "Al input ", "gap 1 ", "gap 1 ", "Al 3 "};
  ASSERT_EQ(console.lines.size(), 9u);
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(console.lines[k].rfind(std::string(" ") + labels[k], 0), 0u) << console.lines[k];

  reset();
  ev().pltot = 1297.0001;  // 1300.0001 behind the gap
  r.adjust[al1] = [](neutron_state& out, bool&, region_tally&) { out.x = -1.0e6; };
  EXPECT_FALSE(run());
  ASSERT_EQ(console.lines.size(), 1u);
  // 1297.0001 + 3.0 = 1300.00009999999997..., 15 digits 1300.00010000000.
  EXPECT_EQ(console.lines[0], " 0th air gap   1300.00010000000     ");
}

TEST_F(Upstream, ThtotWarningFormsAAndD) {
  ev().thtot = 2.0e9;
  ASSERT_TRUE(run());
  ASSERT_EQ(console.lines.size(), 30u);  // three lines at each of the ten elements
  // Form A at the 3.0 cm gap.
  const std::string three = "   3.00000000000000     ";
  const std::string two_e9 = "   2000000000.00000     ";
  EXPECT_EQ(console.lines[0], " Air thtot " + two_e9 + " ,  pl_del " + three);
  EXPECT_EQ(console.lines[1], "  en " + five + " ,  pltot " + three);
  EXPECT_EQ(console.lines[2], "  z " + three);
  // Form D at the 0.2 cm window.
  // The path is measured between the entry and exit points: from z0 = 114.1,
  // (z0 + 0.2) - z0 = 0.20000000000000284 and pltot 114.29999999999999716.
  ASSERT_EQ(r.calls[al2].in.z, 114.1);
  EXPECT_EQ(console.lines[9], "  Al thtot " + two_e9 + " , pl_del   0.200000000000003     ");
  EXPECT_EQ(console.lines[10], "  en " + five + " , pltot    114.300000000000     ");
  // The labels of the others.
  const char* labels[] = {"Air thtot ",     " Al thtot ",     " guide thtot ", " Al thtot ",
                          " Al out thtot ", " incoil thtot ", " Al out thtot ", " thtot ",
                          " thtot ",        " Al thtot "};
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(console.lines[3 * k].rfind(std::string(" ") + labels[k], 0), 0u) << k;
  // -2e9 warns too; 1e9 does not.
  for (double th : {-2.0e9, 1.0e9}) {
    reset();
    ev().thtot = th;
    ASSERT_TRUE(run());
    EXPECT_EQ(console.lines.size(), th < 0 ? 30u : 0u);
  }
}

TEST_F(Upstream, BounceLadderOfGuideAndInputCoil) {
  struct row {
    double thx;  // start angle
    bool guide_reflects, incoil_reflects;
    bool bounce1, bounce2;
  };
  const row rows[] = {
      {0.001, false, false, false, false}, {0.001, true, false, true, false},
      {0.001, false, true, true, false},   {0.001, true, true, true, true},
      {0.0, false, false, true, true},  // zero angles count as reflections
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "guide " << c.guide_reflects << " incoil "
                                    << c.incoil_reflects << " thx " << c.thx);
    reset();
    ev().entry = {5.0, 0.0, 0.0, 0.0, c.thx, 0.002 * (c.thx != 0)};
    auto flip = [](neutron_state& out, bool&, region_tally&) { out.thx = -out.thx; };
    if (c.guide_reflects) r.adjust[guide] = flip;
    if (c.incoil_reflects) r.adjust[incoil] = flip;
    ASSERT_TRUE(run());
    EXPECT_EQ(ev().bounce1, c.bounce1);
    EXPECT_EQ(ev().bounce2, c.bounce2);
    EXPECT_FALSE(ev().bounce3);
  }
}

TEST_F(Upstream, FluxBehindTheInputCoil) {
  struct row {
    double x, y;
    bool disc, strip_x, strip_y;  // fluxincc, 443, 444
  };
  const row rows[] = {
      {0.625, 0.0, true, true, false},  {0.626, 0.0, false, true, false},
      {2.0, 0.5, false, true, false},   {2.0, 0.5001, false, false, false},
      {0.5, -2.0, false, false, true},  {-0.5001, -2.0, false, false, false},
      {-0.5, -0.5, false, true, true},  {0.3, -0.5, true, true, true},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
    reset();
    r.adjust[gap1] = exit_at(c.x, c.y);
    ASSERT_TRUE(run());
    EXPECT_EQ(t().fluxinc, 1.0e-9);
    EXPECT_EQ(t().fluxincc, c.disc ? 8.148739969251239e-08 : 0.0);
    const float x = float(c.x), y = float(c.y);
    expect_fills(2221, {{x, y, 407600.0f}});
    expect_fills(443, c.strip_x ? std::vector<fill>{{x, 0, 8152.0f}} : std::vector<fill>{});
    expect_fills(444, c.strip_y ? std::vector<fill>{{y, 0, 8152.0f}} : std::vector<fill>{});
    // The second gap sees the same point: the target entry histogram.
    expect_fills(4, {{x, 0, 1.0f}});
  }
}

TEST_F(Upstream, TargetEntryAnglesAndEntranceWindow) {
  ev().entry.thx = 0.002;
  ev().entry.thy = -0.004;
  r.adjust[al_entrance] = exit_at(-2.5, 1.0);
  ASSERT_TRUE(run());
  expect_fills(5017, {{float(0.002 * 57.29582595825195), 0, 1.0f}});
  expect_fills(5018, {{float(-0.004 * 57.29582595825195), 0, 1.0f}});
  EXPECT_EQ(ev().xtarin, -2.5);
  EXPECT_EQ(t().nwetar, 1.0);
}

TEST_F(Upstream, LostTestOnXThenY) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    int element;
    double x, y;
    bool passes;  // the element's lost test
  };
  const row rows[] = {
      {gap0, -1.0e6, 0.0, false}, {gap0, 0.0, -1.0e6, false}, {gap0, -1.0e5, -1.0e5, true},
      {gap0, nan, 0.0, true},     {guide, 0.0, -1.0e6, false}, {guide, -1.0e5, 0.0, true},
      {al_entrance, -1.0e6, 0.0, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "element " << c.element << " x " << c.x << " y " << c.y);
    reset();
    r.adjust[c.element] = exit_at(c.x, c.y);
    const bool kept = run();
    if (!c.passes) {
      EXPECT_FALSE(kept);
    }
    const double passed = c.element == gap0 ? t().ngap1 : c.element == guide ? t().ninguide : t().nwetar;
    EXPECT_EQ(passed, c.passes ? 1.0 : 0.0);
    if (c.element == guide) {
      EXPECT_EQ(h(2).entries, c.passes ? 1 : 0);
    }
  }
}

TEST_F(Upstream, ScatterCountersAndTheBeamlineFlag) {
  auto scatter = [](neutron_state&, bool& flag, region_tally&) { flag = true; };
  for (int k : {gap0, al1, al2, al_in, gap2}) r.adjust[k] = scatter;
  ASSERT_TRUE(run());
  EXPECT_EQ(t().nscgap1, 1.0);
  EXPECT_EQ(t().nscalw1, 1.0);
  EXPECT_EQ(t().nscalw2, 1.0);
  EXPECT_TRUE(ev().beamscflg);
  // Each collision left the energy alone: five Edif lines with T.
  EXPECT_EQ(console.lines, (std::vector<std::string>{
                               "  Edif/airflg AIR 1 T" + five + five,
                               "  Edif/airflg AL 1 T" + five + five,
                               "  Edif/alflg Al 2 T" + five + five,
                               "  Edif/alflg Al 3 T" + five + five,
                               "  Edif/airflg AIR in/tar T" + five + five,
                           }));

  // A collision in a window without a counter still sets the flag.
  reset();
  r.adjust[al_out] = scatter;
  ASSERT_TRUE(run());
  EXPECT_TRUE(ev().beamscflg);
  EXPECT_EQ(t().nscgap1 + t().nscalw1 + t().nscalw2, 0.0);
}

}  // namespace
