// The downstream beamline from the downstream cell pair to the last window.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/downstream.h"
#include "driver/tests/beamline_fixture.h"
#include "physics/tests/scripted_source.h"

namespace {

using driver_test::straight_routines;
using physics::neutron_state;
using physics::region_tally;

enum element { al6, gap3, al_outcoil_in, outcoil, al_outcoil, gap5, mirror, gap6, al7 };

struct Downstream : driver_test::beamline_fixture {
  Downstream() { start(); }
  // The neutron as it leaves the downstream cell pair.
  void start(double x = 2.0, double y = 0.5) {
    ev().exit = neutron_state{5.0, x, y, 400.0, 0.0, 0.0};
    ev().pltot = 400.0;
    ev().pltar = 90.0;
  }
  bool run() { return driver::run_downstream(ctx(), *st, r); }
  const driver::downstream_tallies& t() const { return st->downstream; }
  // Path of element call k through the fake routines' straight flight.
  double pl(int k) const {
    const auto& c = r.calls.at(k);
    return (c.in.z + (c.k == straight_routines::kind::beampipe ? 125.0 : c.thick)) - c.in.z;
  }
};

TEST_F(Downstream, StraightNeutronThroughTheNineElements) {
  ev().wgt = 1.0f;
  ASSERT_TRUE(run());
  ASSERT_EQ(r.calls.size(), 9u);
  const double thick[] = {0.35, 13.0, 0.12, 0, 0.12, 10.0, 28.0, 10.0, 0.3175};
  for (int k = 0; k < 9; ++k)
    if (thick[k] != 0) {
      EXPECT_EQ(r.calls[k].thick, thick[k]) << k;
    }
  EXPECT_EQ(r.calls[outcoil].iguide, 3);
  EXPECT_EQ(r.calls[mirror].k, straight_routines::kind::sm);

  // Only the first window is target-region path.
  EXPECT_EQ(ev().pltar, 90.0 + pl(al6));
  double pltot = 400.0;
  for (int k = 0; k < 9; ++k) pltot += pl(k);
  EXPECT_EQ(ev().pltot, pltot);

  // Uniform-field rotation of the two windows at 5 meV: 1.8324718 * 0.1 /
  // sqrt(10 / 0.1045407751) = 0.01873614 mrad per cm of path (0.1 in single
  // precision: 1.5e-8 relative more).
  EXPECT_NEAR(ev().thtot, (pl(al6) + pl(al_outcoil_in)) * 0.0187361415, 1e-9);

  const auto& d = t();
  EXPECT_EQ(d.nbxoutcoil, (std::array<std::int32_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(d.nscoutcoil, 0);
  EXPECT_EQ(d.capfout, 5.0 / std::sqrt(5.0));
  EXPECT_EQ(d.woutcoil, 1.0);
  EXPECT_EQ(d.woutcoilW, 1.0);
  EXPECT_EQ(d.woutcoilE, 0.0);
  EXPECT_EQ(d.fluxout, ((1.0 / 9.7) / 10.0) / 1.0e7);
  EXPECT_EQ(d.fluxoutc, 0.0);
  EXPECT_EQ(d.ndethits, 1);
  EXPECT_EQ(d.wdetin, 1.0);
  EXPECT_EQ(d.fluxdet, ((1.0 / 3.14159) / 50.41) / 1.0e7);
  EXPECT_EQ(d.fluxdetc, 0.0);
  EXPECT_EQ(d.capfdet, 5.0 / std::sqrt(5.0));
  EXPECT_EQ(d.zpsmdet, 0.0);  // y = 0.5, x = 2: not near the axis

  // 3333 twice: the coil exit with the weight, behind the gap with the flux weight.
  expect_fills(3333, {{2.0f, 0.5f, 1.0f}, {2.0f, 0.5f, 407600.0f}});
  expect_fills(5, {{2.0f, 0, 1.0f}});
  expect_fills(6, {{2.0f, 0, 1.0f}});
  const float strip = float((((1.0 * double(4.076e12f)) / double(0.9976f)) / double(1.0e7f)) *
                            double(0.02f));
  expect_fills(445, {{2.0f, 0, strip}});
  expect_fills(446, {});
  // Output coil and mirror channel reflect at zero angles.
  EXPECT_TRUE(ev().bounce1);
  EXPECT_TRUE(ev().bounce2);
  EXPECT_FALSE(ev().bounce3);
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(Downstream, StraightNeutronWithTheRealElements) {
  // No collision: three numbers per slab, the last close to 1; four for the
  // coil's one segment, the first close to 0; none for the mirror channel.
  const float far = 0.99999994f, near = 1.0e-7f;
  std::vector<float> script;
  for (int k = 0; k < 9; ++k) {
    if (k == mirror) continue;
    if (k == outcoil) {
      script.insert(script.end(), {near, 0.5f, 0.5f, 0.5f});
    } else {
      script.insert(script.end(), {0.5f, 0.5f, far});
    }
  }
  physics::testing::scripted_source rng(script);
  driver::physics_routines physics(rng, st->startup.field);
  ASSERT_TRUE(driver::run_downstream(ctx(), *st, physics));
  EXPECT_EQ(rng.remaining(), 0u);
  EXPECT_TRUE(console.lines.empty());

  // 0.35 + 13 + 0.12 + 125 + 0.12 + 10 + 28 + 10 + 0.3175 cm.
  EXPECT_NEAR(ev().pltot - 400.0, 186.9075, 1e-9);
  EXPECT_NEAR(ev().pltar - 90.0, 0.35, 1e-12);
  EXPECT_NEAR(ev().thtot, 0.47 * 0.0187361415, 1e-9);
  EXPECT_EQ(ev().exit.en, 5.0);  // also through the mirror channel
  EXPECT_EQ(t().ndethits, 1);
  EXPECT_EQ(t().wdetin, 1.0);
  EXPECT_EQ(h(3333).entries, 2);
  EXPECT_TRUE(ev().bounce3 == false && ev().bounce2 && ev().bounce1);
}

TEST_F(Downstream, OutputCoilChannelOfTheEntranceHalf) {
  struct row {
    double x0, y0;
    bool called;
    double xmin, xmax;  // channel walls
  };
  const row rows[] = {
      {-0.15, 0.0, true, -5.0, -0.15}, {-5.0, 5.0, true, -5.0, -0.15}, {0.15, -5.0, true, 0.15, 5.0},
      {5.0, 0.0, true, 0.15, 5.0},     {0.1, 0.0, false, 0, 0},          {-0.1499, 0.0, false, 0, 0},
      {2.0, 5.2, false, 0, 0},         {5.0001, 0.0, false, 0, 0},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " y0 " << c.y0);
    reset();
    start();
    r.adjust[al_outcoil_in] = exit_at(c.x0, c.y0);
    const bool kept = run();
    EXPECT_EQ(r.pipe_calls(3), c.called ? 1 : 0);
    if (!c.called) {
      EXPECT_FALSE(kept);
      EXPECT_EQ(h(5).entries, 0);
      continue;
    }
    const auto& walls = r.calls[outcoil].ap;
    EXPECT_EQ(walls.xmin, c.xmin);
    EXPECT_EQ(walls.xmax, c.xmax);
    EXPECT_EQ(walls.ymin, -5.0);
    EXPECT_EQ(walls.ymax, 5.0);
  }
}

TEST_F(Downstream, OutcoilCrossoverLines) {
  struct row {
    double x0, x;  // coil entry and exit x
    const char* line;
  };
  const row rows[] = {
      {-1.0, 0.5, "  Outcoil Crossover   -1.00000000000000       0.500000000000000     "},
      {1.0, -0.5, " Outcoil Crossover    1.00000000000000      -0.500000000000000     "},
      {-1.0, 0.0, nullptr},
      {-1.0, -1.0e6, nullptr},  // lost: no line
      {1.0, 2.0, nullptr},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " x " << c.x);
    reset();
    start();
    r.adjust[al_outcoil_in] = exit_at(c.x0, 0.0);
    r.adjust[outcoil] = exit_at(c.x, 0.0);
    run();
    std::vector<std::string> expected;
    if (c.line) expected.push_back(c.line);
    EXPECT_EQ(console.lines, expected);
    EXPECT_EQ(h(5).entries, c.x < -1.0e5 ? 0 : 1);
  }
}

TEST_F(Downstream, OutputCoilCountsAndLines) {
  r.adjust[outcoil] = [](neutron_state& out, bool&, region_tally& tl) {
    tl.nbx = 4;
    tl.nby = 3;
    tl.nscat = 5;
    out.en = 4.0;
  };
  ASSERT_TRUE(run());
  EXPECT_EQ(t().nbxoutcoil, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(t().nbyoutcoil, (std::array<std::int32_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(t().nscoutcoil, 5);
  EXPECT_TRUE(ev().beamscflg);
  EXPECT_EQ(console.lines, (std::vector<std::string>{"  4+ Outcoil xBounces            4",
                                                     "  5+ Outcoil Scatters            5"}));
  EXPECT_EQ(t().capfout, 5.0 / std::sqrt(4.0));

  reset();
  start();
  r.adjust[outcoil] = [](neutron_state&, bool&, region_tally& tl) { tl.nscat = 4; };
  ASSERT_TRUE(run());
  EXPECT_EQ(t().nscoutcoil, 4);
  // The collision kept the energy: only the Edif line.
  EXPECT_EQ(console.lines,
            (std::vector<std::string>{"  Edif/scatflg INPUT           4   5.00000000000000     "
                                      "   5.00000000000000     "}));
}

TEST_F(Downstream, HalvesBehindTheOutputCoil) {
  struct row {
    double x, y;
    double east, west, disc;
    bool strip_y;  // histogram 446: |x + 0.9| <= 0.5
  };
  const row rows[] = {
      {-0.15, 0.0, 0, 0, 1, false}, {5.0, 0.0, 0, 0, 0, false},    {-0.9, 0.0, 1, 0, 0, true},
      {-0.4, 0.0, 1, 0, 1, true},   {-1.3999999, 0.0, 1, 0, 0, true},
      // 0.9 is the single-precision 0.89999998: the strip ends short of -1.4.
      {-1.4, 0.0, 1, 0, 0, false},  {0.5, 0.3, 0, 1, 1, false},     {0.625, 0.0, 0, 1, 1, false},
      {0.6251, 0.0, 0, 1, 0, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
    reset();
    start();
    ev().wgt = 0.5f;
    r.adjust[gap5] = exit_at(c.x, c.y);
    ASSERT_TRUE(run());
    EXPECT_EQ(t().woutcoil, 0.5);
    EXPECT_EQ(t().woutcoilE, 0.5 * c.east);
    EXPECT_EQ(t().woutcoilW, 0.5 * c.west);
    EXPECT_EQ(t().fluxoutc, c.disc * ((0.5 / 3.14159) / 0.390625) / 1.0e7);
    EXPECT_EQ(h(446).entries, c.strip_y ? 1 : 0);
    EXPECT_EQ(h(445).entries, 1);
  }
}

TEST_F(Downstream, DetectorHitsTruncateTheWeightSum) {
  // 0.7 adds nothing, 1.0 and 1.3 add one each.
  for (float w : {0.7f, 1.0f, 1.3f}) {
    ev().exit = neutron_state{5.0, 2.0, 0.5, 400.0, 0.0, 0.0};
    driver::reset_event(*st);
    ev().wgt = w;
    ASSERT_TRUE(run());
  }
  EXPECT_EQ(t().ndethits, 2);
  EXPECT_NEAR(t().wdetin, 3.0, 1e-6);
  expect_fills(6, {{2.0f, 0, 1.0f}, {2.0f, 0, 1.0f}, {2.0f, 0, 1.0f}});
}

TEST_F(Downstream, DetectorApertureCut) {
  struct row {
    double x, y;       // exit of the gap in front of the detector
    double pltot;      // before that gap's 10 cm
    bool kept;
  };
  const row rows[] = {
      {4.26, 5.68, 500.0, true},     // x*x + y*y is 50.41 exactly: on the disc
      {4.26, 5.6801, 500.0, false},
      {2.0, 0.0, 1290.0, true},      // 1300 exactly
      {2.0, 0.0, 1290.0001, false},  // 1300.0001
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " pltot " << c.pltot);
    reset();
    start(2.0, 0.0);
    // Mirror exit at z = 1000, so that a gap parallel to the axis adds exactly 10 cm.
    r.adjust[mirror] = [](neutron_state& out, bool&, region_tally&) { out.z = 1000.0; };
    auto* event = &ev();
    r.adjust[gap6] = [&c, event](neutron_state& out, bool&, region_tally&) {
      out.x = c.x;
      out.y = c.y;
      event->pltot = c.pltot;
    };
    EXPECT_EQ(run(), c.kept);
    EXPECT_EQ(t().wdetin, c.kept ? 1.0 : 0.0);
    EXPECT_EQ(t().fluxdet, c.kept ? ((1.0 / 3.14159) / 50.41) / 1.0e7 : 0.0);
    EXPECT_EQ(r.calls.size(), c.kept ? 9u : 8u);
    // The pltot warning comes before the cut, so a dropped neutron leaves it;
    // a kept one at 1300 exactly warns only behind the last window.
    if (c.pltot > 1290.0) {
      // 1290.0001 + 10.0 = 1300.00009999999997...
      EXPECT_EQ(console.lines, (std::vector<std::string>{" gap 6    1300.00010000000     "}));
    } else if (c.pltot == 1290.0) {
      ASSERT_EQ(console.lines.size(), 1u);
      EXPECT_EQ(console.lines[0].rfind(" Al 7 ", 0), 0u);
    } else {
      EXPECT_TRUE(console.lines.empty());
    }
  }
}

TEST_F(Downstream, NearAxialNeutronSetsZpsmdet) {
  struct row {
    double x, y, thx, thy;
    bool near;
  };
  const row rows[] = {
      {0.99, -0.99, 0.09, -0.09, true}, {1.0, 0.0, 0.0, 0.0, false},  {0.0, -1.0, 0.0, 0.0, false},
      {0.0, 0.0, 0.1, 0.0, false},      {0.0, 0.0, 0.0, -0.1, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.thx << " " << c.thy);
    reset();
    start();
    ev().pltar = 17.0;
    r.adjust[gap6] = [&c](neutron_state& out, bool&, region_tally&) {
      out = {3.0, c.x, c.y, 1234.5, c.thx, c.thy};
    };
    ASSERT_TRUE(run());
    EXPECT_EQ(t().zpsmdet, c.near ? 1234.5 : 0.0);
    EXPECT_EQ(t().capfdet, 5.0 / std::sqrt(3.0));
  }
}

TEST_F(Downstream, MirrorChannelKeepsItsEntryEnergyAndRaisesTheLadder) {
  // Energy changed in the exit window of the coil: the mirror channel keeps
  // it, and the gap behind starts with it.
  r.adjust[al_outcoil] = [](neutron_state& out, bool&, region_tally&) { out.en = 3.5; };
  ASSERT_TRUE(run());
  EXPECT_EQ(r.calls[gap6].in.en, 3.5);

  struct row {
    bool b1, b2;  // from the guide and the input coil
    bool outcoil, mirror;
    bool e1, e2, e3;
  };
  const row rows[] = {
      {false, false, true, true, true, true, false},
      {true, false, true, true, true, true, true},
      {false, false, false, true, true, false, false},
      {true, true, false, false, true, true, false},
  };
  for (const row& c : rows) {
    reset();
    start();
    ev().exit.thx = 0.001;
    ev().exit.thy = 0.002;
    ev().bounce1 = c.b1;
    ev().bounce2 = c.b2;
    auto flip = [](neutron_state& out, bool&, region_tally&) { out.thy = -out.thy; };
    if (c.outcoil) r.adjust[outcoil] = flip;
    if (c.mirror) r.adjust[mirror] = flip;
    ASSERT_TRUE(run());
    EXPECT_EQ(ev().bounce1, c.e1);
    EXPECT_EQ(ev().bounce2, c.e2);
    EXPECT_EQ(ev().bounce3, c.e3);
  }
}

TEST_F(Downstream, LostBehindTheCoilFillsTheFluxHistogramOnce) {
  r.adjust[al_outcoil] = exit_at(-1.0e6, 0.0);
  EXPECT_FALSE(run());
  EXPECT_EQ(h(3333).entries, 1);
  reset();
  start();
  r.adjust[gap5] = exit_at(0.0, -1.0e6);
  EXPECT_FALSE(run());
  EXPECT_EQ(h(3333).entries, 1);
  EXPECT_EQ(t().woutcoil, 0.0);
}

TEST_F(Downstream, ThtotWarningFormC) {
  ev().thtot = 2.0e9;
  ASSERT_TRUE(run());
  // Form A (three lines) at eight elements, form C (two) at the coil.
  ASSERT_EQ(console.lines.size(), 8u * 3u + 2u);
  // pltot behind the coil: 400 plus the paths of the window, the gap, the
  // window and the coil, 538.47000000000003.
  const double pltot = ev().pltot - pl(al7) - pl(mirror) - pl(gap6) - pl(gap5) - pl(al_outcoil);
  ASSERT_EQ(pltot, 538.47000000000003);
  EXPECT_EQ(console.lines[9].rfind("  thtot ", 0), 0u);
  EXPECT_EQ(console.lines[10],
            "  en    5.00000000000000      ,  pltot    538.470000000000     ");
  EXPECT_EQ(console.lines[11].rfind("  Al out thtot ", 0), 0u);
  EXPECT_EQ(console.lines[0].rfind("  Al tar2 thtot ", 0), 0u);
  EXPECT_EQ(console.lines[17].rfind("  ASM thtot ", 0), 0u);
}

}  // namespace
