// Cost of one element passage for a typical neutron (5 Angstrom, near the
// axis), drawing from the real RANLUX stream at luxury level 3.
#include <benchmark/benchmark.h>

#include "physics/beampipe.h"
#include "physics/slab.h"
#include "physics/sm.h"
#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace {

// With the well-known E = 81.80/λ² meV, λ = 5 A gives about 3.272.
constexpr double en_5A = 3.2721645732049702;
// Every pass starts from this same state, so only the random draws differ between iterations.
const physics::neutron_state typical{en_5A, 0.3, -0.2, 0.0, 0.004, -0.003};

// The members are built in declaration order. The sink exists before the console unit and the
// generator that use it. Seeding in the constructor makes every benchmark start from the same
// luxury-3 sequence.
struct stream {
  textout::memory_sink sink;
  textout::scoped_unit console{textout::scoped_unit::which::console, sink};
  ranlux::ranlux_generator rng{sink};
  stream() { rng.RLUXGO(3, 12345, 0, 0); }
};

void BM_AIRGAP(benchmark::State& state) {
  stream s;
  const physics::aperture ap{-6.0, 6.0, -6.0, 6.0};
  physics::neutron_state out;
  // Output only; it is overwritten on each pass and never read.
  bool flag;
  for (auto _ : state) {
    physics::AIRGAP(typical, ap, 5.0, out, flag, s.rng);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AIRGAP);

void BM_ALWINDOW(benchmark::State& state) {
  stream s;
  const physics::aperture ap{-6.0, 6.0, -6.0, 6.0};
  physics::neutron_state out;
  bool flag;
  for (auto _ : state) {
    physics::ALWINDOW(typical, ap, 0.12, out, flag, s.rng);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ALWINDOW);

void BM_BEAMPIPE_guide(benchmark::State& state) {
  stream s;
  const physics::aperture walls{-5.0, 5.0, -5.0, 5.0};
  physics::neutron_state out;
  physics::region_tally tally;
  // Output only; BEAMPIPE writes it on each pass.
  double zend;
  for (auto _ : state) {
    physics::BEAMPIPE(1, typical, walls, zend, out, tally, s.rng);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BEAMPIPE_guide);

// SM is called without a generator, so this benchmark times no RANLUX draws.
void BM_SM(benchmark::State& state) {
  physics::neutron_state out;
  for (auto _ : state) {
    physics::SM(typical, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SM);

}  // namespace
