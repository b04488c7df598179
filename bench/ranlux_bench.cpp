// RANLUX cost per number at luxury level 3, in the vector lengths the run
// draws (7 per event source, 4 per gas kernel, 3 per slab).
#include <benchmark/benchmark.h>

#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace {

void run_level3(benchmark::State& state, ranlux::skip_form form) {
  const int n = static_cast<int>(state.range(0));
  textout::memory_sink console;
  ranlux::ranlux_generator g(console, form);
  g.RLUXGO(3, 12345, 0, 0);
  float v[16];
  for (auto _ : state) {
    g.RANLUX(v, n);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * n);
  // Seconds per (10^-9 numbers), i.e. nanoseconds per number.
  state.counters["ns_per_number"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The form the program uses (one multiplication per block) and the
// step-by-step reference.
void ranlux_level3(benchmark::State& state) { run_level3(state, ranlux::skip_form::lcg); }
void ranlux_level3_plain(benchmark::State& state) { run_level3(state, ranlux::skip_form::plain); }
BENCHMARK(ranlux_level3)->Arg(7)->Arg(4)->Arg(3);
BENCHMARK(ranlux_level3_plain)->Arg(7)->Arg(4)->Arg(3);

void rndm(benchmark::State& state) {
  ranlux::rndm_generator g;
  for (auto _ : state) benchmark::DoNotOptimize(g.RNDM());
}
BENCHMARK(rndm);

}  // namespace
