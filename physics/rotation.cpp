#include <algorithm>
#include <cmath>

#include "physics/field.h"
#include "physics/field_detail.h"
#include "textout/textout.h"

namespace physics {

namespace {
// 18.324718 rad/(s mG): gyromagnetic ratio; with the integral in mG mm,
// lengths in cm and v in A/ps the angle comes out in mrad.
constexpr double gyro = 18.324718;
}  // namespace

double ROTATION(const field_table& field, double en, double x1, double y1, double z1, double x2,
                double y2, double z2, double ztar) {
  const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  const double pl = RSQRT(dy * dy + dx * dx + dz * dz);  // leg length [cm]
  const double i1 = INT_BZ(field, table_coordinate(z1, ztar));
  const double i2 = INT_BZ(field, table_coordinate(z2, ztar));
  const double v = remembered_speed(en);  // [A/ps]

  double mean_field;
  if (dz * 10.0 != 0.0) {
    mean_field = (i2 - i1) * gyro / (dz * 10.0);
  } else {
    // A leg across the beam axis (or of zero length) sees the field at its
    // own z; the difference quotient would be 0/0.
    mean_field = field_gradient(field, table_coordinate(z1, ztar)) * gyro;
  }
  const double throt = mean_field * pl * double(0.1f) / v;

  if (throt > 1.0e9) {
    textout::write(textout::console(),
                   textout::free_line().t(" throt ").d(throt).t(",  pl ").d(pl).t(" en ").d(en));
  }
  return throt;
}

// A bound on the angle ROTATION gives the legs of an element.
//
// ROTATION works out, each step rounded,
//   t0 = i2 - i1,  t1 = t0 * 18.324718,  t2 = t1 / (dz * 10),
//   t3 = t2 * pl,  t4 = t3 * 0.1f,       throt = t4 / v,
// and for a leg without z extent t2 = g * 18.324718, g the local field.
// Rounding is monotone: |a| <= A and |b| <= B give |fl(a * b)| <= fl(A * B)
// and, for b >= B > 0, |fl(a / b)| <= fl(A / B). Bounds on the factors
// carried through the same steps in doubles bound every step, and the angle
// is finite wherever the last of them is.
//
// Span (t0, t1). Each lookup of the element lies between the smallest and
// the largest lookup over its coordinates, Imin and Imax, so
// |t0| <= fl(Imax - Imin) and |t1| <= fl(fl(Imax - Imin) * 18.324718). In a
// cell a leg joins any two of its points, so the bound is what the legs
// reach (but for which doubles their coordinates are). Inside an interval
// the lookup is monotone (first_nonfinite_lookup), so Imin and Imax are
// among the lookups at the grid points, at the element's ends and at the
// doubles next to the grid points inside.
//
// Mean field (t2). Inside interval k the lookup is I(x) =
// fl(fl(fl(s x) + b) c), s and b its slope and intercept, c = 1.236f; at
// grid point k it is fl(y_k c). Rounding a to nearest moves a - a' by less
// than one unit in the last place of the larger, at most 2u |a| (u =
// 2^-53; near zero the units are too small to matter to an overflow), so
// for x, x' inside the interval, |x|, |x'| <= X_k,
//   |I(x') - I(x)| <= c|s| |x' - x| + r_k,   r_k = 2u (c|s| X_k + 2 I_k),
// I_k the largest |I| inside (at the doubles next to the ends, by
// monotony; it bounds c |fl(s x) + b| too). With J_k the steps between the
// grid points' lookups and those doubles it holds on the closed interval
// with rho_k = r_k + J_k (two neighbouring doubles: rho_k = |I(z_k+1) -
// I(z_k)|). A leg through several intervals adds them; an interval it
// crosses whole adds at most rho_k / w_k per unit of its width w_k, the
// two it ends in rho_k each:
//   |i2 - i1| <= (S + P) |x2 - x1| + 2 rho,
// S the largest c|s| (the local field, c|s| <= |g| (1 + u)), P the largest
// rho_k / w_k of the intervals inside the element, rho the largest rho_k.
// A table coordinate is 10 (z - ztar) + 23.7f to within eta, the rounding
// of the product and of the sum (z - ztar is exact when z and ztar lie
// within a factor 2, Sterbenz), so |x2 - x1| <= 10 dz + 2 eta. All z of the
// element are multiples of the spacing of the doubles at its first z, so a
// leg with z extent has dz * 10 >= d, 10 times that spacing (or the
// element's own shortest extent). Hence
//   |t2| <= 18.324718 ((S + P)(1 + 2 eta / d) + 2 rho / d),
// and, from the span, |t2| <= 18.324718 (Imax - Imin) / d; M is the smaller
// of the two, up to a few roundings of t0..t2 and of the bound itself,
// which the factor 1 + 2^-40 covers many times. On long legs the rounding
// terms vanish and the mean field is at most the steepest slope; on the
// shortest they are what the rounding of the lookups adds to it. A slab's
// leg crosses it whole: its d is the slab's thickness, and the span gives
// its mean field.
//
// Leg (t3). A leg is at most `across` long across the beam, so pl <=
// across + dz; and |t2| <= 18.324718 (Imax - Imin) / (10 dz) as well as M.
// Hence |t3| <= max over dz of min(M, K / dz) (across + dz) = M across + K,
// K = 1.8324718 (Imax - Imin) (the two meet at dz = K / M), and never more
// than M times the longest leg. A leg without z extent is at most `across`
// long, in the steepest local field. t4 and throt follow at the slowest
// speed.
namespace {

constexpr int last = field_table::npoints - 1;
constexpr double u = 0x1p-53;
constexpr double slack = 1.0 + 0x1p-40;

// Half the spacing of the doubles at the magnitude y > 0: at least the
// error of rounding any value no larger than y.
double half_spacing(double y) { return std::ldexp(1.0, std::ilogb(y) - 53); }

// The interval a lookup at x takes (the last one at the upper end).
int interval_at(const field_table& f, double x) {
  const double* z = f.zfield.data();
  const int k = int(std::upper_bound(z, z + field_table::npoints, x) - z) - 1;
  return std::clamp(k, 0, last - 1);
}

// ROTATION's last steps from t3, in its order.
double angle(double t3, double v) { return t3 * double(0.1f) / v; }

}  // namespace

std::optional<rotation_overflow> first_rotation_overflow(const field_table& field,
                                                         std::span<const leg_element> elements,
                                                         double ztar, double slowest_speed) {
  const auto& z = field.zfield;
  const double c0 = double(23.7f);

  // eta for z from z_first to z_last.
  const auto coordinate_error = [&](double z_first, double z_last) {
    const double w = std::max(std::fabs(z_last - ztar), std::fabs(z_first - ztar));
    if (!(w > 0)) return 0.0;
    const bool exact = ztar > 0 && z_first >= ztar / 2 && z_last <= 2 * ztar;
    const double dw = exact ? 0.0 : half_spacing(w * slack);
    const double p = 10.0 * (w + dw) * slack;
    return 10.0 * dw + half_spacing(p) + half_spacing((p + c0) * slack);
  };

  for (int n = 0; n < int(elements.size()); ++n) {
    const leg_element& e = elements[std::size_t(n)];
    const double a = std::max(table_coordinate(e.z_first, ztar), z[0]);
    const double b = std::min(table_coordinate(e.z_last, ztar), z[last]);
    if (!(a <= b)) continue;
    const int k0 = interval_at(field, a), k1 = interval_at(field, b);

    // Span.
    double low = INFINITY, high = -INFINITY, low_at = a, high_at = a;
    const auto take = [&](double x) {
      const double v = INT_BZ(field, x);
      if (v < low) low = v, low_at = x;
      if (v > high) high = v, high_at = x;
    };
    take(a);
    take(b);
    for (int k = k0; k <= k1; ++k) {
      if (a <= z[k] && z[k] <= b) take(z[k]);
      const double lo = std::max(a, std::nextafter(z[k], z[k + 1]));
      const double hi = std::min(b, std::nextafter(z[k + 1], z[k]));
      if (lo <= hi) {
        take(lo);
        take(hi);
      }
    }
    const double span = high - low;
    if (!std::isfinite(span * gyro))
      return rotation_overflow{rotation_overflow::cause::span, n, low_at, high_at, 0};

    // Legs without z extent.
    if (e.flat_legs) {
      double g = 0.0;
      int steepest = k0;
      for (int k = k0; k <= k1; ++k) {
        const double gk = std::fabs(field_gradient(field, z[k]));
        if (gk > g) g = gk, steepest = k;
      }
      if (!std::isfinite(angle(g * gyro * e.across, slowest_speed)))
        return rotation_overflow{rotation_overflow::cause::local_field, n, 0, 0, steepest};
    }

    // Legs with z extent.
    const double spacing =
        e.z_first > 0 ? std::ldexp(1.0, std::ilogb(e.z_first) - 52) : 0x1p-1074;
    const double d = std::max(spacing, e.shortest_dz) * 10.0;
    const double lean = 1.0 + 2.0 * coordinate_error(e.z_first, e.z_last) / d;
    double s = 0.0, p = 0.0, rho = 0.0, largest = -1.0;
    int worst = k0;
    for (int k = k0; k <= k1; ++k) {
      const double g = std::fabs(field_gradient(field, z[k]));
      const double at_k = INT_BZ(field, z[k]), at_next = INT_BZ(field, z[k + 1]);
      const double lo = std::nextafter(z[k], z[k + 1]), hi = std::nextafter(z[k + 1], z[k]);
      double rk = std::fabs(at_next - at_k);
      if (lo < z[k + 1]) {
        const double ilo = INT_BZ(field, lo), ihi = INT_BZ(field, hi);
        const double xk = std::max(std::fabs(z[k]), std::fabs(z[k + 1]));
        const double ik = std::max(std::fabs(ilo), std::fabs(ihi));
        rk = (2 * u * g) * xk + 4 * u * ik + std::fabs(ilo - at_k) + std::fabs(at_next - ihi);
      }
      const bool whole = a <= z[k] && z[k + 1] <= b;
      const double pk = whole ? rk / (z[k + 1] - z[k]) : 0.0;
      s = std::max(s, g);
      p = std::max(p, pk);
      rho = std::max(rho, rk);
      const double mk = (g + pk) * lean + 2.0 * rk / d;
      if (mk > largest) largest = mk, worst = k;
    }
    const double mean = gyro * std::min((s + p) * lean + 2.0 * rho / d, span / d) * slack;
    const double t3 =
        std::min(mean * e.longest_leg, (mean * e.across + gyro * span / 10.0) * slack);
    if (!std::isfinite(angle(t3, slowest_speed)))
      return rotation_overflow{rotation_overflow::cause::mean_field, n, 0, 0, worst};
  }
  return std::nullopt;
}

}  // namespace physics
