/*
 * Works out flight angles from projected angles, the kinematics of an elastic collision on a free
 * nucleus, and the direction after a scatter. new_direction computes a direction and stores it at
 * the head of a thread-local two-slot list that direction_of searches first. A new direction is
 * built in three steps: begin_turn takes the polar cosine, azimuth_of takes the azimuth cosine,
 * and finish_turn takes the sign of the azimuth sine and gives the projected angles. Each
 * update_direction overload runs these in that order, so a polar clamp line always comes before an
 * azimuth one.
 */
#include "physics/collision.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "textout/textout.h"

namespace physics {

namespace {

void clamp_line(const char* text, double value) {
  textout::write(textout::console(), textout::free_line().t(text).d(value));
}

// Polar angle and azimuth from the slopes tx = tan(thx), ty = tan(thy).
flight_angles angles_of(double thx, double thy, double tx, double ty) {
  flight_angles a;
  // The flight's transverse-to-z ratio is sqrt(tx^2 + ty^2), so its arc tangent is the polar
  // angle.
  const double slope = RSQRT(ty * ty + tx * tx);
  a.theta = RATAN(slope);
  // tan(thx) = 0 gives r = +-inf (RATAN -> +-pi/2) or NaN (RATAN -> 0).
  const double r = ty / tx;
  a.phi = RATAN(r);
  // RATAN of ty/tx lies in -pi/2..pi/2, and the shift moves phi into 0..2pi by quadrant. For
  // example, thx = 0.1 and thy = -0.1 give -pi/4 + 6.28318, about 5.4978.
  if (thx < 0.0) {
    a.phi = a.phi + pi_5;
  } else if (thy < 0.0) {
    a.phi = a.phi + two_pi_5;
  }
  return a;
}

}  // namespace

flight_angles direction_angles(double thx, double thy) {
  return angles_of(thx, thy, std::tan(thx), std::tan(thy));
}

direction detail::new_direction(double thx, double thy, std::uint64_t kx, std::uint64_t ky) {
  direction d;
  d.tx = std::tan(thx);
  d.ty = std::tan(thy);
  d.a = angles_of(thx, thy, d.tx, d.ty);
  d.trig = trig_of(d.a);
  // The older slot moves down and the oldest is dropped; the count stops at 2.
  recent_directions[1] = recent_directions[0];
  recent_directions[0] = {kx, ky, d};
  if (recent_directions_filled < 2) ++recent_directions_filled;
  return d;
}

elastic_result elastic_collision(double en, const scatterer& gas, double u) {
  elastic_result c;
  c.tcm = std::acos(1.0 - 2.0 * u);
  // tan ts = sin tcm / (cos tcm + 1/A); a negative arc tangent means ts > pi/2.
  const double t = std::sin(c.tcm) / (std::cos(c.tcm) + gas.inv_a);
  c.ts = RATAN(t);
  // With A = 1 and u = 0.5: tcm = pi/2, t = 1, ts = pi/4 and E' = E/2.
  if (c.ts < 0.0) c.ts = c.ts + pi_5;
  // E' = E (cos ts + sqrt(A^2 - sin^2 ts))^2 / (A+1)^2
  c.sin_ts = std::sin(c.ts);
  c.cos_ts = std::cos(c.ts);
  const double root = gas.a_sq - c.sin_ts * c.sin_ts;
  const double k = c.cos_ts + RSQRT(root);
  c.ep = en * gas.inv_a1_sq * (k * k);
  return c;
}

turn begin_turn(const angle_trig& dir, double sts, double cts, double ps) {
  turn t;
  t.dir = dir;
  t.sts = sts;
  t.cts = cts;
  t.sps = std::sin(ps);
  t.cps = std::cos(ps);
  // Polar angle: spherical law of cosines.
  double c = dir.ct * t.cts - t.cps * dir.st * t.sts;
  if (c > 1.0) {
    clamp_line(" theta_p error :  cos(th_p) =", c);
    c = 1.0;
  } else if (c < -1.0) {
    clamp_line(" theta_p error :  cos(th_p) =", c);
    c = -1.0;
  }
  t.c = c;
  return t;
}

turn_azimuth azimuth_of(const turn& t, bool azimuth_line) {
  const angle_trig& d = t.dir;
  turn_azimuth z;
  z.th_p = std::acos(t.c);
  z.sin_thp = std::sin(z.th_p);
  // Azimuth: cos and sin of ph_p from the rotated direction's x and y parts.
  double cd;
  // Along the axis sin th_p is near zero, so the division is skipped and the azimuth is taken as
  // 0.
  if (z.th_p < 1.0e-9) {
    cd = 1.0;
  } else {
    cd = (d.st * t.cts * d.cp + d.ct * d.cp * t.sts * t.cps - d.sp * t.sts * t.sps) / z.sin_thp;
  }
  if (cd > 1.0) {
    if (azimuth_line) clamp_line(" phi_p error :  cos(ph_p) =", cd);
    cd = 1.0;
  } else if (cd < -1.0) {
    if (azimuth_line) clamp_line(" phi_p error :  cos(ph_p) =", cd);
    cd = -1.0;
  }
  z.cd = cd;
  return z;
}

new_direction finish_turn(const turn& t, const turn_azimuth& z) {
  const angle_trig& d = t.dir;
  new_direction n;
  n.th_p = z.th_p;
  n.ph_p = std::acos(z.cd);
  // Only the sign matters; 0/0 (NaN) counts as not negative.
  const double sd = (d.st * t.cts * d.sp + d.ct * d.sp * t.sts * t.cps + d.cp * t.sts * t.sps) /
                    z.sin_thp;
  // acos gives 0..pi, and a negative sine mirrors it: for example, ph_p = pi/2 becomes 6.28318 -
  // 1.5708 = 4.7124.
  if (sd < 0.0) n.ph_p = two_pi_5 - n.ph_p;

  const double tan_thp = std::tan(n.th_p);
  // Past th_p = pi/2 the tangent turns negative, giving the slopes of the backward line.
  n.thx = RATAN(tan_thp * std::cos(n.ph_p));
  n.thy = RATAN(tan_thp * std::sin(n.ph_p));
  return n;
}

new_direction update_direction(const angle_trig& dir, double ts, double ps, bool azimuth_line) {
  const turn t = begin_turn(dir, std::sin(ts), std::cos(ts), ps);
  return finish_turn(t, azimuth_of(t, azimuth_line));
}

new_direction update_direction(const angle_trig& dir, const elastic_result& c, double ps,
                               bool azimuth_line) {
  const turn t = begin_turn(dir, c.sin_ts, c.cos_ts, ps);
  return finish_turn(t, azimuth_of(t, azimuth_line));
}

new_direction update_direction(double theta, double phi, double ts, double ps,
                               bool azimuth_line) {
  return update_direction(trig_of({theta, phi}), ts, ps, azimuth_line);
}

}  // namespace physics
