#include <algorithm>
#include <bit>
#include <cstdint>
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
[[noreturn, gnu::noinline, gnu::cold]] void out_of_range(const field_table& field, double zt) {
  auto& con = textout::console();
  textout::write(con, textout::free_line().d(zt).d(field.zfield[0]).d(field.zfield[last]));
  textout::write(con, textout::free_line().t("z value is out of range ... intBz code"));
  throw run_stopped("INT_BZ: table coordinate outside the field table");
}

inline void check_range(const field_table& field, double zt) {
  if (zt < field.zfield[0] || zt > field.zfield[last] || std::isnan(zt)) out_of_range(field, zt);
}

// Interval k (0-based) with zfield[k] <= zt < zfield[k+1], the last one at
// the upper end. In a strictly ascending table this is the interval an
// ascending scan settles on, so bisection gives the scan's result. The legs
// of one neutron and of the next start and end on the same few planes, so
// the interval found last for a coordinate is remembered by its bits, and
// taken again when it still holds the coordinate.
inline int interval_of(const field_table& field, double zt) {
  const auto& z = field.zfield;
  constexpr int slots = 64;
  static thread_local int found[slots] = {};
  const auto bits = std::bit_cast<std::uint64_t>(zt);
  int& k = found[(bits * 0x9E3779B97F4A7C15u) >> 58];
  if (z[k] <= zt && (zt < z[k + 1] || (k == last - 1 && zt == z[last]))) return k;
  const auto* first = z.data();
  const auto* above = std::upper_bound(first, first + field_table::npoints, zt);
  k = std::min(int(above - first) - 1, last - 1);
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
