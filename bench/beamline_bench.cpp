// Cost of the element-by-element stages: the ten upstream elements, the six
// of the pi-coil region and the nine downstream ones, with the physics on the
// RANLUX stream, for a neutron that passes them all.
#include <benchmark/benchmark.h>

#include "driver/downstream.h"
#include "driver/event_loop.h"
#include "driver/picoil.h"
#include "driver/result_histograms.h"
#include "driver/run_context.h"
#include "driver/run_state.h"
#include "driver/upstream.h"

namespace {

struct bench_run {
  textout::memory_sink console;
  textout::scoped_unit c{textout::scoped_unit::which::console, console};
  driver::run_context ctx{driver::run_config{}};
  std::unique_ptr<driver::run_state> st = std::make_unique<driver::run_state>();

  bench_run() {
    ctx.hbook.HLIMIT(2000000);
    st->startup.tarlength = 91.95f;
    driver::book_result_histograms(ctx, *st);
    ctx.ranlux.RLUXGO(3, 4435, 0, 0);
    // A field integral rising by 1 mG mm per mm.
    auto& f = st->startup.field;
    for (int k = 0; k < physics::field_table::npoints; ++k) f.zfield[k] = f.bzint[k] = k;
  }
};

void BM_upstream_stage(benchmark::State& state) {
  bench_run b;
  auto& ev = b.st->event;
  for (auto _ : state) {
    driver::reset_event(*b.st);
    ev.entry = {5.0, 0.3, -0.2, 0.0, 0.0004, 0.001};
    benchmark::DoNotOptimize(driver::run_upstream(b.ctx, *b.st));
  }
}
BENCHMARK(BM_upstream_stage);

void BM_picoil_and_downstream_stages(benchmark::State& state) {
  bench_run b;
  auto& ev = b.st->event;
  for (auto _ : state) {
    driver::reset_event(*b.st);
    ev.exit = {5.0, 2.0, 0.3, 260.0, 0.0004, 0.001};
    ev.ztar = 214.0;
    if (driver::run_picoil(b.ctx, *b.st)) {
      ev.exit.z += 41.6;  // across the downstream cell pair
      benchmark::DoNotOptimize(driver::run_downstream(b.ctx, *b.st));
    }
  }
}
BENCHMARK(BM_picoil_and_downstream_stages);

}  // namespace
