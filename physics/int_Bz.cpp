#include <algorithm>
#include <cmath>

#include "physics/field.h"
#include "physics/field_detail.h"
#include "physics/table_interp.h"
#include "textout/textout.h"

namespace physics {

namespace {
constexpr int last = field_table::npoints - 1;

// Stops the run for a coordinate the table does not cover. NaN is no
// position in the table either: continuing would hand the caller's stale
// value back scaled, so it stops the same way.
void check_range(const field_table& field, double zt) {
  if (zt < field.zfield[0] || zt > field.zfield[last] || std::isnan(zt)) {
    auto& con = textout::console();
    textout::write(con, textout::free_line().d(zt).d(field.zfield[0]).d(field.zfield[last]));
    textout::write(con, textout::free_line().t("z value is out of range ... intBz code"));
    throw run_stopped("INT_BZ: table coordinate outside the field table");
  }
}

// Interval k (0-based) with zfield[k] <= zt < zfield[k+1], the last one at
// the upper end. In a strictly ascending table this is the interval an
// ascending scan settles on, so bisection gives the scan's result. The legs
// of one neutron and of the next start and end on the same few planes, so
// the intervals found last are tried first.
int interval_of(const field_table& field, double zt) {
  const auto& z = field.zfield;
  constexpr int slots = 4;
  static thread_local int recent[slots] = {0, 0, 0, 0};
  for (int i = 0; i < slots; ++i) {
    const int k = recent[i];
    if (z[k] <= zt && (zt < z[k + 1] || (k == last - 1 && zt == z[last]))) return k;
  }
  const auto* first = z.data();
  const auto* above = std::upper_bound(first, first + field_table::npoints, zt);
  const int k = std::min(int(above - first) - 1, last - 1);
  for (int i = slots - 1; i > 0; --i) recent[i] = recent[i - 1];
  recent[0] = k;
  return k;
}

}  // namespace

double INT_BZ(const field_table& field, double zt) {
  check_range(field, zt);
  const int k = interval_of(field, zt);
  double bz = 0.0;
  interp_interval(field.zfield[k], field.zfield[k + 1], field.bzint[k], field.bzint[k + 1], zt, bz);
  return bz * double(1.236f);
}

double field_gradient(const field_table& field, double zt) {
  check_range(field, zt);
  const int k = interval_of(field, zt);
  const double s = (field.bzint[k + 1] - field.bzint[k]) / (field.zfield[k + 1] - field.zfield[k]);
  return s * double(1.236f);
}

}  // namespace physics
