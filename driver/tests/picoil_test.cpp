// The pi-coil region: field rotations, the crossover cut and the sign flip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/picoil.h"
#include "driver/tests/beamline_fixture.h"

namespace {

using physics::neutron_state;
using physics::region_tally;

enum element { al4, pi1, gap_tar1, pi2, gap_tar2, al5 };

struct Picoil : driver_test::beamline_fixture {
  Picoil() { start(); }
  // The neutron as it leaves the upstream cell pair.
  void start() {
    ev().exit = neutron_state{5.0, -2.0, 1.0, 300.0, 0.0, 0.0};
    ev().ztar = 250.0;
    ev().pltot = 250.0;
    ev().pltar = 41.6;
  }
  bool run() { return driver::run_picoil(ctx(), *st, r); }
};

TEST_F(Picoil, RotationOfEachLegThenTheFlip) {
  ev().thtot = 1.0;
  r.rotation_results = {0.5, 0.25, 0.125, 0.125, 0.3, 0.1};
  // A collision in the first window lowers the energy the next leg sees.
  r.adjust[al4] = [](neutron_state& out, bool& flag, region_tally&) {
    out.en = 4.0;
    flag = true;
  };
  ASSERT_TRUE(run());
  // 2.0 mrad leaving the second pi-coil window, then -2.0 + 0.3 + 0.1.
  EXPECT_NEAR(ev().thtot, -1.6, 1e-15);
  EXPECT_TRUE(ev().beamscflg);

  ASSERT_EQ(r.rotations.size(), 6u);
  ASSERT_EQ(r.calls.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const auto& rot = r.rotations[k];
    const auto& call = r.calls[k];
    EXPECT_EQ(rot.en, k == 0 ? 5.0 : 4.0);  // the entry energy of the element
    EXPECT_EQ(rot.x1, call.in.x);
    EXPECT_EQ(rot.z1, call.in.z);
    EXPECT_EQ(rot.z2, call.in.z + call.thick);
    EXPECT_EQ(rot.ztar, 250.0);
  }
  const double thick[] = {0.15, 0.05, 4.0, 0.05, 4.0, 0.15};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.calls[k].thick, thick[k]);
  EXPECT_EQ(r.calls[gap_tar1].k, driver_test::straight_routines::kind::airgap);
  EXPECT_EQ(r.calls[pi2].k, driver_test::straight_routines::kind::alwindow);

  // Every leg is target-region path too: 8.4 cm in all.
  EXPECT_NEAR(ev().pltot - 250.0, 8.4, 1e-12);
  EXPECT_NEAR(ev().pltar - 41.6, 8.4, 1e-12);
}

TEST_F(Picoil, CrossoverCutAtTheSecondPiCoilWindow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    double x0, x;  // entry and exit x of the window
    bool kept;
  };
  const row rows[] = {
      {-0.15, -0.15, true}, {-5.0, -5.0, true},    {-0.16, -0.14, false}, {-4.0, -5.01, false},
      {0.15, 0.15, true},   {5.0, 5.0, true},      {0.2, 0.1, false},     {4.0, 5.1, false},
      {0.1, 0.2, true},     {-5.5, 0.0, true},     {5.5, -1.0, true},     {-1.0, nan, true},
      {nan, 3.0, true},     {-1.0, 1.0, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " x " << c.x);
    reset();
    start();
    ev().thtot = 1.0;
    r.adjust[gap_tar1] = exit_at(c.x0, 0.0);
    r.adjust[pi2] = exit_at(c.x, 0.0);
    const bool kept = run();
    EXPECT_EQ(r.calls.size(), c.kept ? 6u : 4u);
    if (c.kept) {
      EXPECT_TRUE(kept);
      EXPECT_EQ(ev().thtot, -1.0);
    } else {
      EXPECT_FALSE(kept);
      EXPECT_EQ(ev().thtot, 1.0);  // not flipped
    }
    EXPECT_TRUE(console.lines.empty());
  }
}

TEST_F(Picoil, PltotWarningsWithTheWindowPoints) {
  ev().pltot = 1300.0;
  ASSERT_TRUE(run());
  // The path is measured between the points the fake routines give: from
  // z = 300 the windows and gaps end at 300.15, 300.2, 304.2, 304.25, 308.25
  // and 308.4 (nearest doubles), and pltot is 1300 plus the sum of the
  // differences, 1300.15000000000009 at the first window. At each pi-coil
  // window the label, pltot, then the entry and exit points: eight items,
  // which break after the third and the sixth.
  const std::string x = "  -2.00000000000000     ", y = "   1.00000000000000     ";
  EXPECT_EQ(console.lines, (std::vector<std::string>{
                               " Al 4    1300.15000000000     ",
                               " Al Pi    1300.20000000000     " + x + y,
                               "   300.150000000000     " + x + y,
                               "   300.200000000000     ",
                               " Al Pi    1304.25000000000     " + x + y,
                               "   304.200000000000     " + x + y,
                               "   304.250000000000     ",
                               " Al 5    1308.40000000000     ",
                           }));
  EXPECT_EQ(r.calls[pi1].in.z, 300.15);
  EXPECT_EQ(r.calls[pi2].in.z, 304.2);
}

TEST_F(Picoil, ThtotWarningFormsAAndB) {
  ev().thtot = 2.0e9;
  ASSERT_TRUE(run());
  // Form A at four windows, none at the first gap, form B at the second,
  // whose angle line wraps.
  ASSERT_EQ(console.lines.size(), 4u * 3u + 4u);
  const char* labels[] = {" Al tar1 thtot ", " Al out thtot ", " Al out thtot "};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(console.lines[3 * k].rfind(std::string(" ") + labels[k], 0), 0u);
  // pltot 258.25 before the last window; the four angles zero, the fourth
  // on a line of its own.
  EXPECT_EQ(ev().pltot, 258.25 + 0.15);
  const std::string zero = "  0.000000000000000E+000", five = "   5.00000000000000     ";
  const std::vector<std::string> form_b = {
      "  thtot   -2000000000.00000      ,  pltot    258.250000000000     ",
      "  en0 " + five + " ,  en " + five,
      "  thxy01" + zero + zero + zero,
      zero,
  };
  EXPECT_EQ(std::vector<std::string>(console.lines.begin() + 9, console.lines.begin() + 13), form_b);
  EXPECT_EQ(console.lines[13].rfind("  Al thtot ", 0), 0u);
}

TEST_F(Picoil, AnglesBehindTheFirstGapWithTheEventWeight) {
  ev().wgt = 0.00872f;
  ev().exit.thx = 0.003;
  ev().exit.thy = -0.001;
  ASSERT_TRUE(run());
  expect_fills(5019, {{float(0.003 * 57.29582595825195), 0, 0.00872f}});
  expect_fills(5020, {{float(-0.001 * 57.29582595825195), 0, 0.00872f}});
}

TEST_F(Picoil, LostInAnElementEndsTheStage) {
  r.adjust[gap_tar1] = exit_at(0.0, -1.0e6);
  EXPECT_FALSE(run());
  EXPECT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(h(5019).entries, 0);
}

}  // namespace
