#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>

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
  throw field_out_of_range(zt, field.zfield[0], field.zfield[last]);
}

// A coordinate as its shortest exact decimal form.
std::string mm(double v) {
  if (std::isnan(v)) return "NaN";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string stop_text(double zt, double zfirst, double zlast, const std::string& table) {
  const std::string covers = ", which covers z = " + mm(zfirst) + " to " + mm(zlast) + " mm";
  if (std::isnan(zt)) return "INT_BZ: table coordinate z = NaN is no position in " + table + covers;
  return "INT_BZ: table coordinate z = " + mm(zt) + " mm lies outside " + table + covers;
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

field_out_of_range::field_out_of_range(double zt_, double zfirst_, double zlast_)
    : run_stopped(stop_text(zt_, zfirst_, zlast_, "the field table")),
      zt(zt_),
      zfirst(zfirst_),
      zlast(zlast_) {}

std::string field_out_of_range::message(const std::string& table) const {
  return stop_text(zt, zfirst, zlast, table);
}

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

std::optional<nonfinite_lookup> first_nonfinite_lookup(const field_table& field) {
  const auto& z = field.zfield;
  for (int k = 0; k <= last; ++k)
    if (!std::isfinite(INT_BZ(field, z[k]))) return nonfinite_lookup{true, k};
  for (int k = 0; k < last; ++k) {
    // Inside an interval a finite slope and intercept make the lookup
    // monotone in zt, every rounding step included, so it is finite
    // throughout when it is at the doubles next to the two ends; a slope or
    // intercept that is not finite makes it not finite everywhere inside.
    // Two neighbouring doubles have no inside, but the local field of a leg
    // without z extent still takes their slope.
    const double low = std::nextafter(z[k], z[k + 1]), high = std::nextafter(z[k + 1], z[k]);
    const bool inside = low < z[k + 1];
    if ((inside && !(std::isfinite(INT_BZ(field, low)) && std::isfinite(INT_BZ(field, high)))) ||
        !std::isfinite(field_gradient(field, z[k])))
      return nonfinite_lookup{false, k};
  }
  return std::nullopt;
}

}  // namespace physics
