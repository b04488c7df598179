// Cost of the histogram store's per-neutron calls: one HF1 fill among the
// run's many booked histograms, and one HRNDM1 draw from a histogram already
// in cumulative form (the wavelength draw of every event).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace {

struct run_like_store {
  textout::memory_sink console;
  ranlux::rndm_generator rndm;
  hbook::store s{console, rndm};
  run_like_store() {
    s.HLIMIT(2000000);
    // About as many histograms as a run books, ids spread like the run's.
    for (std::int32_t id = 1; id <= 90; ++id) {
      s.HBOOK1(id * 97, "some histogram", 200, -5.5f, 5.5f, 0.0f);
    }
  }
};

void hf1_fill(benchmark::State& state) {
  run_like_store r;
  // Alternate between two histograms so that every fill does a lookup.
  std::vector<float> xs(1024);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = -6.0f + 12.0f * static_cast<float>(i) / 1024.0f;
  std::size_t i = 0;
  for (auto _ : state) {
    r.s.HF1((i & 1) != 0 ? 97 : 4365, xs[i & 1023], 1.0f);
    ++i;
  }
  benchmark::DoNotOptimize(r.s.find(97)->contents.data());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(hf1_fill);

void hrndm1_converted(benchmark::State& state) {
  run_like_store r;
  r.s.HBOOK1(99, "lambda", 50, 0.0f, 20.0f, 0.0f);
  for (int b = 1; b <= 50; ++b) r.s.HF1(99, (static_cast<float>(b) - 0.5f) * 0.4f, static_cast<float>(b * (51 - b)));
  r.s.HRNDM1(99);
  // Each event also fills histograms between draws, so the draw takes the
  // full lookup path, as in the run.
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.s.HRNDM1(99));
    r.s.HF1(97, 0.0f, 1.0f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(hrndm1_converted);

}  // namespace
