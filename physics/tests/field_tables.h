// Field tables for tests, built in memory on the full 1101-point grid.
#pragma once

#include <cmath>
#include <memory>

#include "physics/transport.h"

namespace physics::testing {

// Grid every 2 mm from -50 mm; integer integrals, so midpoints are exact.
inline std::unique_ptr<field_table> integer_field() {
  auto t = std::make_unique<field_table>();
  for (int k = 0; k < field_table::npoints; ++k) {
    t->zfield[k] = -50.0 + 2.0 * k;
    t->bzint[k] = 3.0 * k + (k % 7);
  }
  return t;
}

// Uniform field of b mG on the same grid: the integral grows linearly.
inline std::unique_ptr<field_table> uniform_field(double b) {
  auto t = std::make_unique<field_table>();
  for (int k = 0; k < field_table::npoints; ++k) {
    t->zfield[k] = -50.0 + 2.0 * k;
    t->bzint[k] = b * t->zfield[k];
  }
  return t;
}

// Uneven, strictly ascending grid from about -30 mm with an uneven integral.
inline std::unique_ptr<field_table> uneven_field() {
  auto t = std::make_unique<field_table>();
  double b = 0.0;
  for (int k = 0; k < field_table::npoints; ++k) {
    t->zfield[k] = -30.0 + k + 0.37 * std::sin(0.9 * k);
    b += 4.0 + 3.0 * std::cos(0.05 * k) + 0.1 * (k % 5);
    t->bzint[k] = b;
  }
  return t;
}

}  // namespace physics::testing
