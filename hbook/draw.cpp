#include "hbook/draw.h"

namespace hbook {

namespace {

// c[i] = c[1] + ... + c[i] for i = 2..n. The reference library keeps the
// running sum in an x87 register and only stores each partial sum rounded
// to single; long double is that register format on x86-64. (Adding the
// stored single values instead differs in the last bit for about a quarter
// of the bins of a typical spectrum.)
void running_sum(float* c, std::int32_t n) {
  if (n < 1) return;
  long double acc = c[1];
  for (std::int32_t i = 2; i <= n; ++i) {
    acc = acc + static_cast<long double>(c[i]);
    c[i] = static_cast<float>(acc);
  }
}

}  // namespace

float cumulative_total(const float* c, std::int32_t n) {
  long double acc = 0.0L;
  for (std::int32_t i = 1; i <= n; ++i) acc = acc + static_cast<long double>(c[i]);
  return static_cast<float>(acc);
}

bool to_cumulative(float* c, std::int32_t n) {
  bool zero = false;
  running_sum(c, n);
  if (c[n] == 0.0f) {
    // Nothing to draw from: draw uniformly over the range.
    for (std::int32_t i = 1; i <= n; ++i) c[i] = 1.0f;
    zero = true;
    running_sum(c, n);
  }
  // c[n] is read afresh at every step, so it becomes 1 last.
  for (std::int32_t i = 1; i <= n; ++i) c[i] = c[i] / c[n];
  c[0] = 0.0f;
  return zero;
}

}  // namespace hbook
