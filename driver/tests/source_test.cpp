// One neutron at the start plane: which RANLUX number feeds which start
// value, at which precision, and the start-plane tallies.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/run_context.h"
#include "driver/run_state.h"
#include "driver/source.h"

namespace {

TEST(Source, StartStateFromTheEventsUniformNumbers) {
  textout::memory_sink console;
  textout::scoped_unit c(textout::scoped_unit::which::console, console);
  driver::run_context ctx(driver::run_config{});
  auto st = std::make_unique<driver::run_state>();
  ctx.hbook.HLIMIT(2000000);
  ctx.hbook.HBOOK1(99, "flat 4-6 A", 1, 4.0f, 6.0f, 0.0f);
  ctx.hbook.HF1(99, 5.0f, 1.0f);
  for (std::int32_t id : {1, 10, 20, 31, 32, 441, 442, 101})
    ctx.hbook.HBOOK1(id, "h", 100, -100.0f, 100.0f, 0.0f);
  ctx.hbook.HBOOK2(2220, "xy", 10, -10.0f, 10.0f, 10, -10.0f, 10.0f, 0.0f);
  ctx.ranlux.RLUXGO(3, 12345, 0, 0);
  console.lines.clear();
  st->event.ievent = 2;  // no banners

  ASSERT_TRUE(driver::run_source(ctx, *st));

  // The same numbers from a second generator with the same seed.
  textout::memory_sink quiet;
  ranlux::ranlux_generator gen(quiet);
  gen.RLUXGO(3, 12345, 0, 0);
  float r[7];
  gen.RANLUX(r, 7);
  const auto& ev = st->event;
  EXPECT_EQ(ev.rvec[0], r[0]);
  EXPECT_EQ(ev.rvec[6], r[6]);

  // The first histogram draw of a process uses RNDM 0.198524594: 4 + 2 R.
  EXPECT_FLOAT_EQ(ev.lamda_start, 4.0f + 2.0f * 0.198524594f);
  const double lam = ev.lamda_start;
  EXPECT_EQ(ev.entry.en, driver::start_energy(ev.lamda_start));
  EXPECT_EQ(ev.enstart, ev.entry.en);

  // x goes through single precision, y stays double.
  const double x = (2.0 * r[2] - 1.0) * 5.5;
  EXPECT_EQ(ev.entry.x, double(float(x)));
  EXPECT_EQ(ev.xstart4, float(x));
  EXPECT_EQ(ev.xstart, ev.entry.x);
  EXPECT_EQ(ev.entry.y, (2.0 * r[3] - 1.0) * 5.5);
  EXPECT_EQ(ev.entry.z, 0.0);
  EXPECT_EQ(ev.entry.thx, std::asin(2.0 * r[0] - 1.0) * (lam * 0.007 / 3.14159));
  EXPECT_EQ(ev.entry.thy, std::asin(2.0 * r[1] - 1.0) * (lam * 0.02 / 3.14159));
  EXPECT_EQ(ev.thxstart, ev.entry.thx);
  EXPECT_EQ(ev.thystart, ev.entry.thy);

  // Start-plane tallies.
  EXPECT_EQ(st->source.npsm, 1.0);
  EXPECT_EQ(st->source.fluxpsm, 8.264462809917355e-10);
  const bool central = ev.entry.x * ev.entry.x + ev.entry.y * ev.entry.y <= 0.390625;
  EXPECT_EQ(st->source.fluxpsmc, central ? 8.148739969251239e-08 : 0.0);
  EXPECT_DOUBLE_EQ(st->source.capfpsm, 5.0 / std::sqrt(ev.entry.en));

  for (std::int32_t id : {1, 10, 20, 31, 32, 101}) EXPECT_EQ(ctx.hbook.find(id)->entries, 1) << id;
  EXPECT_EQ(ctx.hbook.find(2220)->entries, 1);
  EXPECT_EQ(ctx.hbook.find(441)->entries, std::fabs(ev.entry.y) <= 0.5 ? 1 : 0);
  EXPECT_EQ(ctx.hbook.find(442)->entries, std::fabs(ev.entry.x) <= 0.5 ? 1 : 0);
  EXPECT_TRUE(console.lines.empty());
}

}  // namespace
