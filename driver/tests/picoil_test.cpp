// The pi-coil region: field rotations, the crossover cut and the sign flip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/picoil.h"
#include "driver/tests/beamline_fixture.h"

namespace {

using driver_test::line_of;
using physics::neutron_state;
using physics::region_tally;
using textout::free_line;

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
  // The path is measured between the points the fake routines give.
  auto pl = [&](int k) { return (r.calls[k].in.z + r.calls[k].thick) - r.calls[k].in.z; };
  double pltot = 1300.0;
  std::vector<std::string> expected;
  auto add = [&](const free_line& l) {
    for (const auto& line : l.lines()) expected.push_back(line);
  };
  for (int k = 0; k < 6; ++k) {
    pltot += pl(k);
    const auto& in = r.calls[k].in;
    if (k == al4) add(free_line().t("Al 4 ").d(pltot));
    if (k == pi1 || k == pi2)  // the label, pltot, then the entry and exit points
      add(free_line().t("Al Pi ").d(pltot).d(in.x).d(in.y).d(in.z).d(in.x).d(in.y).d(in.z + 0.05));
    if (k == al5) add(free_line().t("Al 5 ").d(pltot));
  }
  EXPECT_EQ(console.lines, expected);
  EXPECT_EQ(expected.size(), 2u + 2u * 3u);  // eight items do not fit one line
}

TEST_F(Picoil, ThtotWarningFormsAAndB) {
  ev().thtot = 2.0e9;
  ASSERT_TRUE(run());
  // Form A at four windows, none at the first gap, form B at the second,
  // whose angle line wraps.
  ASSERT_EQ(console.lines.size(), 4u * 3u + 4u);
  const char* labels[] = {" Al tar1 thtot ", " Al out thtot ", " Al out thtot "};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(console.lines[3 * k].rfind(std::string(" ") + labels[k], 0), 0u);
  const auto& in = r.calls[gap_tar2].in;
  const double pltot = ev().pltot - 0.15;  // before the last window
  std::vector<std::string> form_b = {
      line_of(free_line().t(" thtot ").d(-2.0e9).t(",  pltot ").d(pltot)),
      line_of(free_line().t(" en0 ").d(5.0).t(",  en ").d(5.0))};
  for (const auto& l : free_line().t(" thxy01").d(in.thx).d(in.thy).d(in.thx).d(in.thy).lines())
    form_b.push_back(l);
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
