// Field-integral lookup and leg rotation: run at least 16 times per neutron
// that crosses both targets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "physics/field.h"

namespace {
// The z grid runs from -30 in steps of 1. Each point adds 4 + 3cos(0.05k), between 1 and 7, so the
// integral rises strictly with a changing slope.
std::unique_ptr<physics::field_table> bench_field() {
  auto t = std::make_unique<physics::field_table>();
  double b = 0.0;
  for (int k = 0; k < physics::field_table::npoints; ++k) {
    t->zfield[k] = -30.0 + k;
    b += 4.0 + 3.0 * std::cos(0.05 * k);
    t->bzint[k] = b;
  }
  return t;
}

void BM_INT_BZ(benchmark::State& state) {
  auto t = bench_field();
  double zt = 0.0;
  for (auto _ : state) {
    // Stepping by 7.3 and wrapping below 1000 gives every lookup a different z, so no result
    // repeats between iterations.
    zt = zt + 7.3;
    if (zt > 1000.0) zt -= 1000.0;
    benchmark::DoNotOptimize(physics::INT_BZ(*t, zt));
  }
}
BENCHMARK(BM_INT_BZ);

void BM_ROTATION(benchmark::State& state) {
  auto t = bench_field();
  double z = 0.0;
  for (auto _ : state) {
    // z stays between 0 and 80, and the second leg always ends 3 further along.
    z = z + 1.7;
    if (z > 80.0) z -= 80.0;
    benchmark::DoNotOptimize(physics::ROTATION(*t, 3.27, 0.1, 0.2, z, 0.3, -0.1, z + 3.0, 0.0));
  }
}
BENCHMARK(BM_ROTATION);
}  // namespace
