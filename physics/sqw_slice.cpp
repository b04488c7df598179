#include "physics/sqw_slice.h"

#include <cmath>

#include "hbook/store.h"

namespace physics {

std::int32_t sqw_slice_id(double q) {
  const double id = 1000.0 * q + 700.0;
  // Truncation toward zero, defined only where the result fits.
  if (!(id >= 1.0 && id < 2147483648.0)) return 0;
  return static_cast<std::int32_t>(id);
}

double draw_sqw_slice(hbook::store& store, double q, std::string_view file) {
  const std::int32_t id = sqw_slice_id(q);
  if (id <= 0) return 0.0;
  store.HRGET(id, file, "");
  const double w = store.HRNDM1(id);
  store.HDELET(id);
  return w;
}

}  // namespace physics
