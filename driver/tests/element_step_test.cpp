// Building blocks of the element step that no single stage shows in full.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/tests/beamline_fixture.h"

namespace {

struct ElementStep : ::testing::Test {
  textout::memory_sink console, unit17;
  textout::scoped_unit u{textout::scoped_unit::which::unit17, unit17};
  driver::event_state ev;
  driver_test::straight_routines r;
  driver::element_step step{console, ev, r};
};

TEST_F(ElementStep, UniformFieldRotationAtTheExitEnergy) {
  // The field factor of the two downstream windows is the double product
  // 18.324718 * 0.1, one unit in the last place above 1.8324718.
  const double f = 18.324718 * 0.1;
  EXPECT_EQ(f, 1.8324718000000002);
  EXPECT_EQ(f, std::nextafter(1.8324718, 2.0));

  // 0.35 cm at 2 meV: v = sqrt(4 / 0.1045407751) = 6.1856756 A/ps, so the
  // angle is 0.35 * 1.8324718 * 0.1 / 6.1856756 = 0.01036855 mrad.
  ev.thtot = 1.0;
  ev.pl_del = 0.35;
  ev.exit.en = 2.0;
  step.uniform_field_rotation(f);
  EXPECT_NEAR(ev.thtot - 1.0, 0.35 * 1.8324718 * 0.1 / 6.1856756, 1e-9);
  EXPECT_NEAR(ev.thtot, 1.0 + (0.35 * f * double(0.1f)) / std::sqrt(4.0 / 0.1045407751), 1e-15);

  // f = 0.0 adds nothing for a positive energy.
  step.uniform_field_rotation(0.0);
  EXPECT_NEAR(ev.thtot - 1.0, 0.01036855, 1e-8);
  EXPECT_TRUE(unit17.lines.empty());
}

TEST_F(ElementStep, UniformFieldRotationWithoutSpeedKeepsThtotANumber) {
  struct row {
    double en;
    std::size_t unit17_lines;  // the guarded square root's warning for a negative argument
  };
  const row rows[] = {{0.0, 0}, {-0.0, 0}, {-0.5, 2}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const row& c : rows) {
    for (double f : {0.0, 1.8324718000000002}) {
      SCOPED_TRACE(testing::Message() << "en " << c.en << " f " << f);
      unit17.lines.clear();
      ev.thtot = -1.6;
      ev.pl_del = 0.35;
      ev.exit.en = c.en;
      step.uniform_field_rotation(f);
      EXPECT_EQ(ev.thtot, -1.6);
      EXPECT_EQ(unit17.lines.size(), c.unit17_lines);
    }
  }
}

TEST_F(ElementStep, FullBounceLadder) {
  struct row {
    bool b1, b2, b3, reflects;
    int steps;
    bool e1, e2, e3;
  };
  const row rows[] = {
      {false, false, false, true, 3, true, false, false},
      {true, false, false, true, 3, true, true, false},
      {true, true, false, true, 3, true, true, true},
      {true, true, false, false, 3, true, true, false},
      {true, true, false, true, 2, true, true, false},  // the input coil runs two steps
      {true, false, false, true, 1, true, false, false},  // the guide one
      {false, true, false, true, 3, true, true, false},   // bounce3 needs bounce1 first
  };
  for (const row& c : rows) {
    ev.bounce1 = c.b1;
    ev.bounce2 = c.b2;
    ev.bounce3 = c.b3;
    ev.entry.thx = 0.001;
    ev.entry.thy = 0.002;
    ev.exit.thx = c.reflects ? -0.001 : 0.001;
    ev.exit.thy = 0.002;
    step.bounce_ladder(c.steps);
    EXPECT_EQ(ev.bounce1, c.e1);
    EXPECT_EQ(ev.bounce2, c.e2);
    EXPECT_EQ(ev.bounce3, c.e3);
  }
  // Either plane reflects; -0.0 against 0.0 is equal.
  ev.entry.thx = 0.001;
  ev.exit.thx = 0.001;
  ev.entry.thy = -0.0;
  ev.exit.thy = -0.0;
  EXPECT_TRUE(step.reflects());
  ev.entry.thy = 0.002;
  ev.exit.thy = 0.002;
  EXPECT_FALSE(step.reflects());
}

TEST_F(ElementStep, TruncatedWeightSum) {
  struct row {
    std::int32_t count;
    float w;
    std::int32_t expected;
  };
  const row rows[] = {
      {0, 1.0f, 1}, {0, 0.7f, 0}, {0, 1.3f, 1}, {5, 0.99999994f, 5}, {5, -0.5f, 4},
      {0, -0.5f, 0},  // toward zero
      {2147483000, 1.0e6f, 2147483647},  // saturates instead of wrapping
      {3, std::numeric_limits<float>::quiet_NaN(), 3},
  };
  for (const row& c : rows)
    EXPECT_EQ(driver::add_truncated(c.count, c.w), c.expected) << c.count << " + " << c.w;
}

}  // namespace
