// Cost of one event of the run frame: per-event reset, wavelength draw,
// start point and angles, start-plane tallies and histogram fills.
#include <benchmark/benchmark.h>

#include "driver/event_loop.h"
#include "driver/result_histograms.h"
#include "driver/run_context.h"
#include "driver/run_state.h"

namespace {

void BM_source_event(benchmark::State& state) {
  textout::memory_sink console;
  textout::scoped_unit c(textout::scoped_unit::which::console, console);
  driver::run_context ctx(driver::run_config{});
  auto st = std::make_unique<driver::run_state>();
  ctx.hbook.HLIMIT(2000000);
  ctx.hbook.HBOOK1(99, "spectrum", 250, 0.0f, 25.0f, 0.0f);
  for (int b = 1; b <= 250; ++b) ctx.hbook.HF1(99, (b - 0.5f) * 0.1f, float(b));
  st->startup.tarlength = 91.95f;
  driver::book_result_histograms(ctx, *st);
  ctx.ranlux.RLUXGO(3, 4435, 0, 0);
  st->event.ievent = 2;  // past the first-event banners
  for (auto _ : state) {
    driver::reset_event(*st);
    driver::run_event(ctx, *st);
  }
  benchmark::DoNotOptimize(st->source.npsm);
}
BENCHMARK(BM_source_event);

}  // namespace
