#include "physics/collision.h"

#include <cmath>

#include "textout/textout.h"

namespace physics {

namespace {

void clamp_line(const char* text, double value) {
  textout::write(textout::console(), textout::free_line().t(text).d(value));
}

}  // namespace

flight_angles direction_angles(double thx, double thy) {
  const double tx = std::tan(thx);
  const double ty = std::tan(thy);
  flight_angles a;
  const double slope = RSQRT(ty * ty + tx * tx);
  a.theta = RATAN(slope);
  // tan(thx) = 0 gives r = +-inf (RATAN -> +-pi/2) or NaN (RATAN -> 0).
  const double r = ty / tx;
  a.phi = RATAN(r);
  if (thx < 0.0) {
    a.phi = a.phi + pi_5;
  } else if (thy < 0.0) {
    a.phi = a.phi + two_pi_5;
  }
  return a;
}

elastic_result elastic_collision(double en, const scatterer& gas, double u) {
  elastic_result c;
  c.tcm = std::acos(1.0 - 2.0 * u);
  // tan ts = sin tcm / (cos tcm + 1/A); a negative arc tangent means ts > pi/2.
  const double t = std::sin(c.tcm) / (std::cos(c.tcm) + gas.inv_a);
  c.ts = RATAN(t);
  if (c.ts < 0.0) c.ts = c.ts + pi_5;
  // E' = E (cos ts + sqrt(A^2 - sin^2 ts))^2 / (A+1)^2
  const double s = std::sin(c.ts);
  const double root = gas.a_sq - s * s;
  const double k = std::cos(c.ts) + RSQRT(root);
  c.ep = en * gas.inv_a1_sq * (k * k);
  return c;
}

new_direction update_direction(double theta, double phi, double ts, double ps,
                               bool azimuth_line) {
  const double st = std::sin(theta), ct = std::cos(theta);
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double sts = std::sin(ts), cts = std::cos(ts);
  const double sps = std::sin(ps), cps = std::cos(ps);

  new_direction d;
  // Polar angle: spherical law of cosines.
  double c = ct * cts - cps * st * sts;
  if (c > 1.0) {
    clamp_line(" theta_p error :  cos(th_p) =", c);
    c = 1.0;
  } else if (c < -1.0) {
    clamp_line(" theta_p error :  cos(th_p) =", c);
    c = -1.0;
  }
  d.th_p = std::acos(c);
  const double sin_thp = std::sin(d.th_p);

  // Azimuth: cos and sin of ph_p from the rotated direction's x and y parts.
  double cd;
  if (d.th_p < 1.0e-9) {
    cd = 1.0;
  } else {
    cd = (st * cts * cp + ct * cp * sts * cps - sp * sts * sps) / sin_thp;
  }
  if (cd > 1.0) {
    if (azimuth_line) clamp_line(" phi_p error :  cos(ph_p) =", cd);
    cd = 1.0;
  } else if (cd < -1.0) {
    if (azimuth_line) clamp_line(" phi_p error :  cos(ph_p) =", cd);
    cd = -1.0;
  }
  d.ph_p = std::acos(cd);
  // Only the sign matters; 0/0 (NaN) counts as not negative.
  const double sd = (st * cts * sp + ct * sp * sts * cps + cp * sts * sps) / sin_thp;
  if (sd < 0.0) d.ph_p = two_pi_5 - d.ph_p;

  const double tan_thp = std::tan(d.th_p);
  d.thx = RATAN(tan_thp * std::cos(d.ph_p));
  d.thy = RATAN(tan_thp * std::sin(d.ph_p));
  return d;
}

}  // namespace physics
