/*
 * Checks segment_loop by driving it with a kernel that replays scripted segment ends and a
 * rotation callback that logs each straight leg it is given. Each segment starts where the last
 * one ended. The tests trace how legs take the entry energy before a collision and the exit energy
 * after it. They check how the tally sums rotation returns, path lengths, collisions, segments and
 * reflections under two rule sets, and when a steep reflection or a kernel loss ends the loop.
 * They also cover the fifty-segment cap with its console report and the inclusive aperture check
 * of enter_channel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/segment_loop.h"
#include "physics/tests/capture.h"

namespace physics {
namespace {

using testing::captured_units;

// A kernel that plays back prepared segment ends and records what it was given.
struct outcome {
  double xs, ys, zs;
  std::int32_t nscat;
  neutron_state out;
  bool lost = false;
};

struct fake_kernel {
  std::vector<outcome> script;
  std::vector<neutron_state> starts;
  std::size_t calls = 0;
  // Logs the incoming state, then copies the next scripted outcome into the segment; on a scripted
  // loss seg.out is left as it was, so only the flag carries the result. ASSERT_LT returns from
  // the call once the script is used up.
  void operator()(segment& seg, bool& lost) {
    starts.push_back(seg.in);
    ASSERT_LT(calls, script.size()) << "kernel called more often than scripted";
    const outcome& o = script[calls++];
    seg.xs = o.xs;
    seg.ys = o.ys;
    seg.zs = o.zs;
    seg.nscat = o.nscat;
    if (!o.lost) seg.out = o.out;
    lost = o.lost;
  }
};

struct leg {
  double en, x1, y1, z1, x2, y2, z2;
};

// Returns ten times the number of legs logged so far, so three legs into an empty vector give 10 +
// 20 + 30 = 60, the th_del expected below.
struct recording_rotation {
  std::vector<leg>* legs;
  double operator()(double en, double x1, double y1, double z1, double x2, double y2,
                    double z2) const {
    legs->push_back({en, x1, y1, z1, x2, y2, z2});
    return double(legs->size()) * 10.0;  // 10, 20, 30, ... mrad
  }
};

double length(double dx, double dy, double dz) { return std::sqrt(dx * dx + dy * dy + dz * dz); }

// Fields run en, x, y, z, thx, thy, as the checks on kernel starts show: 2.0 meV at the origin
// with thx 0.1.
const neutron_state start{2.0, 0.0, 0.0, 0.0, 0.1, 0.0};
// The rule sets differ only in what they count: target_rules tallies segments but not reflections,
// pipe_rules the reverse.
const segment_rules target_rules{.count_reflections = false, .count_segments = true};
const segment_rules pipe_rules{.count_reflections = true, .count_segments = false};

TEST(SegmentLoopTest, LegsCarryTheirEnergiesIntoRotationAndPath) {
  captured_units units;
  fake_kernel k;
  // Segment 1: collision at (0.1, 0, 1), energy 2.0 -> 1.5, ends on the x wall.
  k.script.push_back({0.1, 0.0, 1.0, 1, {1.5, 0.3, 0.0, 3.0, -0.2, 0.0}});
  // Segment 2: no collision, on to the end plane z = 10.
  k.script.push_back({0.3, 0.0, 3.0, 0, {1.5, -1.1, 0.0, 10.0, -0.2, 0.0}});
  std::vector<leg> legs;
  neutron_state exit{};
  region_tally t;
  // Zeroed so the expected pl_del is just the sum of the three leg lengths.
  t.pl_del = 0.0;
  const double xsig = 0.5;
  // After the start come the end plane z = 10, the critical reflection angle 1.0 rad (too large to
  // kill anything here) and xsig.
  segment_loop(target_rules, start, 10.0, 1.0, xsig, k, recording_rotation{&legs}, exit, t);

  ASSERT_EQ(k.starts.size(), 2u);
  EXPECT_EQ(k.starts[0].en, 2.0);
  EXPECT_EQ(k.starts[1].x, 0.3);  // segment 2 starts where 1 ended
  EXPECT_EQ(k.starts[1].thx, -0.2);
  EXPECT_EQ(k.starts[1].en, 1.5);
  // Segment 1 has one collision and splits into two legs at (0.1, 0, 1); segment 2 has none and
  // gives one leg.
  ASSERT_EQ(legs.size(), 3u);
  EXPECT_EQ(legs[0].en, 2.0);  // up to the collision: entry energy
  EXPECT_EQ(legs[0].z2, 1.0);
  EXPECT_EQ(legs[1].en, 1.5);  // after it: exit energy
  EXPECT_EQ(legs[1].x1, 0.1);
  EXPECT_EQ(legs[1].z2, 3.0);
  EXPECT_EQ(legs[2].en, 1.5);
  EXPECT_EQ(legs[2].z1, 3.0);
  EXPECT_EQ(t.th_del, 60.0);
  // Leg vectors: origin to the collision, collision to (0.3, 0, 3), then on to (-1.1, 0, 10).
  EXPECT_NEAR(t.pl_del, length(0.1, 0, 1) + length(0.2, 0, 2) + length(1.4, 0, 7), 1e-12);
  EXPECT_EQ(t.nscat, 1);
  EXPECT_EQ(t.nseg, 2);
  EXPECT_EQ(t.nbx, 0);  // not counted by these rules
  EXPECT_EQ(exit.x, -1.1);
  EXPECT_EQ(exit.z, 10.0);
  EXPECT_EQ(exit.en, 1.5);
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(SegmentLoopTest, EnergyChangeWithoutCollisionIsReported) {
  captured_units units;
  fake_kernel k;
  k.script.push_back({0.0, 0.0, 0.0, 0, {1.9, 1.0, 0.0, 10.0, 0.1, 0.0}});
  std::vector<leg> legs;
  neutron_state exit{};
  region_tally t;
  segment_loop(target_rules, start, 10.0, 1.0, 0.0, k, recording_rotation{&legs}, exit, t);
  // Without a collision the single leg takes the exit energy 1.9, not the entry 2.0.
  EXPECT_EQ(units.console.lines, std::vector<std::string>{"  no scat but Ei.ne.Eo "});
  ASSERT_EQ(legs.size(), 1u);
  EXPECT_EQ(legs[0].en, 1.9);
  EXPECT_EQ(exit.en, 1.9);
}

TEST(SegmentLoopTest, SteepReflectionKillsAfterCountingAndLossAddsNothing) {
  captured_units units;
  std::vector<leg> legs;
  {
    // Segment 2 reflects on a y wall at 0.3 rad, above the critical 0.25.
    fake_kernel k;
    // Segment 1 negates thx at 0.1 rad, an x-wall reflection under the critical angle: it survives
    // and counts in nbx.
    k.script.push_back({0.0, 0.0, 0.0, 0, {2.0, 0.5, 0.0, 5.0, -0.1, 0.3}});
    k.script.push_back({0.0, 0.0, 0.0, 0, {2.0, 0.0, 1.0, 8.0, -0.1, -0.3}});
    const neutron_state in{2.0, 0.0, 0.0, 0.0, 0.1, 0.3};
    neutron_state exit{};
    region_tally t;
    segment_loop(pipe_rules, in, 100.0, 0.25, 0.0, k, recording_rotation{&legs}, exit, t);
    EXPECT_EQ(exit.x, lost_marker);
    EXPECT_EQ(exit.en, lost_marker);
    EXPECT_EQ(t.nbx, 1);
    EXPECT_EQ(t.nby, 1);
    // The killing segment's path and reflection are tallied before the loss: (0.5, 0, 5), then
    // from there to (0, 1, 8).
    EXPECT_NEAR(t.pl_del, length(0.5, 0, 5) + length(0.5, 1, 3), 1e-12);
  }
  {
    // The same with the liquid-half rules: the killed segment is no nseg.
    fake_kernel k;
    k.script.push_back({0.0, 0.0, 0.0, 0, {2.0, 0.0, 1.0, 8.0, 0.1, -0.3}});
    const neutron_state in{2.0, 0.0, 0.0, 0.0, 0.1, 0.3};
    neutron_state exit{};
    region_tally t;
    segment_loop(target_rules, in, 100.0, 0.25, 0.0, k, recording_rotation{&legs}, exit, t);
    EXPECT_EQ(exit.y, lost_marker);
    EXPECT_EQ(t.nseg, 0);
  }
  {
    // A reflection at exactly the critical angle survives.
    fake_kernel k;
    // The kill needs an angle strictly above the critical one; this segment reaches z = 100 and is
    // counted.
    k.script.push_back({0.0, 0.0, 0.0, 0, {2.0, 0.0, 1.0, 100.0, 0.1, -0.25}});
    const neutron_state in{2.0, 0.0, 0.0, 0.0, 0.1, 0.25};
    neutron_state exit{};
    region_tally t;
    segment_loop(target_rules, in, 100.0, 0.25, 0.0, k, recording_rotation{&legs}, exit, t);
    EXPECT_EQ(exit.z, 100.0);
    EXPECT_EQ(t.nseg, 1);
  }
  {
    // Lost in segment 2: only segment 1 is in the tally.
    fake_kernel k;
    k.script.push_back({0.0, 0.0, 0.0, 0, {2.0, 0.5, 0.0, 5.0, -0.1, 0.0}});
    // The kernel reports nscat 1 and a collision point with the loss; neither these nor the
    // segment's path reach the tally.
    outcome lost{0.7, 0.0, 6.0, 1, {}};
    lost.lost = true;
    k.script.push_back(lost);
    neutron_state exit{};
    region_tally t;
    segment_loop(target_rules, start, 100.0, 1.0, 0.0, k, recording_rotation{&legs}, exit, t);
    EXPECT_EQ(exit.thx, lost_marker);
    EXPECT_EQ(t.nscat, 0);
    EXPECT_EQ(t.nseg, 1);
    EXPECT_NEAR(t.pl_del, length(0.5, 0, 5), 1e-12);
  }
}

TEST(SegmentLoopTest, FiftySegmentsAtMost) {
  for (bool reaches : {false, true}) {
    captured_units units;
    fake_kernel k;
    for (int j = 1; j <= 50; ++j) {
      // Segment j ends at (0.1 j, -0.1 j, j), short of z = 100 unless reaches moves the last one
      // onto the end plane.
      const double z = (j == 50 && reaches) ? 100.0 : j;
      k.script.push_back({0.0, 0.0, 0.0, 0, {2.0, 0.1 * j, -0.1 * j, z, 0.1, 0.0}});
    }
    std::vector<leg> legs;
    // Preset to 9.0 to show whether the loop writes exit.
    neutron_state exit{9.0, 9.0, 9.0, 9.0, 9.0, 9.0};
    region_tally t;
    // This kernel never changes xsig, so 0.625 is the value printed in the report.
    segment_loop(target_rules, start, 100.0, 1.0, 0.625, k, recording_rotation{&legs}, exit, t);
    EXPECT_EQ(k.calls, 50u);
    EXPECT_EQ(t.nseg, 50);
    // The segment number, the entry energy and xsig of the last segment,
    // then its exit point, x = 0.1 * 50 and y = -0.1 * 50 (5 exactly): the
    // second line is 80 columns.
    EXPECT_EQ(units.console.lines,
              (std::vector<std::string>{
                  "  j,en, xsig           50   2.00000000000000       0.625000000000000     ",
                  reaches ? "  x,y,z    5.00000000000000       -5.00000000000000        "
                            "100.000000000000     "
                          : "  x,y,z    5.00000000000000       -5.00000000000000        "
                            "50.0000000000000     "}));
    // The report appears in both cases; only when the end plane is reached is exit written.
    if (reaches) {
      EXPECT_EQ(exit.z, 100.0);
      EXPECT_EQ(exit.x, 5.0);
    } else {
      EXPECT_EQ(exit.x, 9.0);  // left as the caller had it
      EXPECT_EQ(exit.z, 9.0);
      EXPECT_EQ(exit.en, 9.0);
    }
  }
}

TEST(SegmentLoopTest, EntranceTest) {
  const aperture walls{-5.0, -0.15, -5.0, 5.0};
  struct row {
    double x, y;
    bool passes;
  };
  // Bounds are inclusive: both x limits and a corner pass, while one step past the upper x bound
  // and a NaN y fail.
  const row rows[] = {{-0.15, 5.0, true},
                      {-5.0, -5.0, true},
                      {std::nextafter(-0.15, 0.0), 0.0, false},
                      {-1.0, std::nan(""), false}};
  for (const row& r : rows) {
    neutron_state exit{9.0, 9.0, 9.0, 9.0, 9.0, 9.0};
    region_tally t;
    t.pl_del = 123.0;
    // A passing entry zeroes pl_del and leaves exit alone; a failing one marks exit.x and exit.en
    // with lost_marker and keeps pl_del at 123.
    const bool in = enter_channel({2.0, r.x, r.y, 0.0, 0.0, 0.0}, walls, exit, t);
    EXPECT_EQ(in, r.passes);
    EXPECT_EQ(t.pl_del, r.passes ? 0.0 : 123.0);
    EXPECT_EQ(exit.x, r.passes ? 9.0 : lost_marker);
    EXPECT_EQ(exit.en, r.passes ? 9.0 : lost_marker);
  }
}

}  // namespace
}  // namespace physics
