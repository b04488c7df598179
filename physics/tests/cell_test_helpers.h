// Shared values of the target-cell tests.
#pragma once

#include <cmath>

#include "physics/transport.h"

namespace cell_test {
inline constexpr double ztar = 100.0;  // [cm]
inline constexpr double en5 = 3.2721645732049702;  // 5 A [meV]
inline constexpr float far = 1.0e-30f;  // flight far beyond the cell
inline constexpr double untouched = -77.0;

inline physics::region_tally sentinel_tally() {
  physics::region_tally t;
  t.nscat = t.nbx = t.nby = t.nseg = -7;
  t.pl_del = t.th_del = t.xsig = t.thscat = untouched;
  return t;
}

inline double leg_length(double x1, double y1, double z1, double x2, double y2, double z2) {
  const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  return std::sqrt(dy * dy + dx * dx + dz * dz);
}
}  // namespace cell_test

