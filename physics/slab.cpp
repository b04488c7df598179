#include "physics/slab.h"

#include <cmath>

#include "physics/collision.h"
#include "textout/textout.h"

namespace physics {

namespace {

// Bounds from the uniform alone, without the library's functions: with
// cos tcm = 1 - 2u, tan ts = sin tcm / (cos tcm + 1/A) gives
// sin ts = s / sqrt(s^2 + w^2), |cos ts| = |w| / sqrt(s^2 + w^2) for
// s = 2 sqrt(u (1 - u)), w = cos tcm + 1/A. The computed angles lie within
// 3e-6 of these (2.7e-6 of it from the 3.14159 added to a negative arc
// tangent); the margin of 1e-5 covers that and every rounding.
//  - Energy: E' >= E (sqrt(A^2 - 1) - 1)^2 / (A+1)^2, as cos ts >= -1 and
//    sin^2 ts <= 1; twice the loss limit leaves room for the rounding.
//  - Polar: the new direction lies between |ts - theta| and ts + theta from
//    the axis, so sin th_p >= m = sin ts cos theta - |cos ts| sin theta;
//    m >= 1e-3 keeps |cos th_p| below 1 - 5e-7.
//  - Azimuth: cos ph_p = X / sin th_p for the new direction's x and y parts
//    X, Y; |Y| >= 1e-3 keeps it below 1 - 5e-7 in size, where the rounding
//    (the acos near a polar cosine of 1 - 5e-7 included) stays under 1e-8.
//    Y = sin ts sin(phi + ps) - (1 - cos theta) sin ts sin phi cos ps
//        + sin theta cos ts sin phi, and |sin r| >= r - r^3 / 6 for the
//    distance r of phi + ps from a multiple of pi (any multiple gives a
//    bound: r - r^3 / 6 < 0 beyond sqrt 6).
bool silent_collision(const scatterer& m, double en, double u, double ps, const direction& dir,
                      bool azimuth_line) {
  const double k_min = std::sqrt(m.a_sq - 1.0) - 1.0;
  if (!(en * m.inv_a1_sq * (k_min * k_min) >= 0.02)) return false;
  if (!(u > 0.0 && u < 1.0)) return false;
  // Both sides multiplied by h = sqrt(s^2 + w^2) = sqrt(1 + 2 cos tcm / A + 1/A^2).
  const double c0 = 1.0 - 2.0 * u;
  const double s = 2.0 * std::sqrt(u * (1.0 - u));
  const double w = std::fabs(c0 + m.inv_a);
  const double h = std::sqrt(1.0 + 2.0 * c0 * m.inv_a + m.inv_a * m.inv_a);
  constexpr double margin = 1.0e-5;
  const double st = dir.trig.st;
  const double ct = dir.trig.ct;
  if (!(s * ct - w * st >= h * (1.0e-3 + margin * (ct + st)))) return false;
  if (!azimuth_line) return true;
  constexpr double pi = 3.141592653589793;
  constexpr double inv_pi = 1.0 / pi;
  const double a = dir.a.phi + ps;
  if (!(std::fabs(a) <= 1.0e3)) return false;
  // The nearest multiple, rounded by hand as nearbyint would be a call.
  const double n = double(static_cast<long long>(a * inv_pi + 0.5));
  const double r = std::fabs(a - pi * n);
  const double eh = margin * h;
  const double y_lo = (s - eh) * (r - r * r * r * (1.0 / 6.0)) - (1.0 - ct) * (s + eh) - st * (w + eh);
  return y_lo >= 1.0e-3 * h;
}

}  // namespace

void slab_passage(const scatterer& material, bool azimuth_line,
                  const neutron_state& in, const aperture& ap, double thick,
                  neutron_state& out, bool& scattered, ranlux::uniform_source& rng) {
  scattered = false;
  if (!inside(ap, in.x, in.y)) {
    mark_lost(out);
    return;
  }

  float xi[3];
  rng.RANLUX(xi, 3);

  const direction dir = direction_of(in.thx, in.thy);
  // The collision is drawn before the flight: its energy decides a low-energy
  // loss and its angles the clamp lines, also when the collision point falls
  // outside the slab. A collision that can write nothing is worked out only
  // for a neutron that collides.
  const double u = double(xi[0]);
  const double ps = two_pi_5 * double(xi[1]);
  const bool deferred = silent_collision(material, in.en, u, ps, dir, azimuth_line);
  elastic_result c{};
  turn t{};
  turn_azimuth z{};
  bool azimuth_done = false;
  if (!deferred) {
    c = elastic_collision(in.en, material, u);
    if (c.ep <= 0.01) {
      textout::write(textout::console(), textout::free_line().t(" ep < 0.01:").d(c.ep));
      out.x = lost_marker;
      out.y = lost_marker;
      return;
    }
    t = begin_turn(dir.trig, c.sin_ts, c.cos_ts, ps);
    if (azimuth_line) {
      z = azimuth_of(t, true);
      azimuth_done = true;
    }
  }

  const double sigma = material.sigma(in.en);
  const double nsf = sigma * material.n;
  const double uf = 1.0 - double(xi[2]);
  flight f{};
  double xs = 0.0, ys = 0.0;
  bool collides = false;
  if (!ends_beyond(uf, nsf, dir.trig.ct, in.z, in.z + thick)) {
    f = free_flight(dir.trig, uf, nsf);
    xs = in.x + f.dx;
    ys = in.y + f.dy;
    const double zs = in.z + f.dz;
    collides = in.z <= zs && zs <= in.z + thick && inside(ap, xs, ys);
  }

  neutron_state e;
  if (collides) {
    scattered = true;  // stays set when the exit test below loses the neutron
    if (deferred) {
      c = elastic_collision(in.en, material, u);
      t = begin_turn(dir.trig, c.sin_ts, c.cos_ts, ps);
    }
    if (!azimuth_done) z = azimuth_of(t, azimuth_line);
    const new_direction d = finish_turn(t, z);
    const double rest = thick - f.dz;
    e.x = xs + std::tan(d.thx) * rest;
    e.y = ys + std::tan(d.thy) * rest;
    e.thx = d.thx;
    e.thy = d.thy;
    e.en = c.ep;
  } else {
    e.x = in.x + dir.tx * thick;
    e.y = in.y + dir.ty * thick;
    e.thx = in.thx;
    e.thy = in.thy;
    e.en = in.en;
  }
  e.z = in.z + thick;
  if (inside(ap, e.x, e.y)) {
    out = e;
  } else {
    mark_lost(out);
  }
}

}  // namespace physics
