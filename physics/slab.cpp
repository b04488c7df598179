#include "physics/slab.h"

#include <cmath>

#include "physics/collision.h"
#include "textout/textout.h"

namespace physics {

namespace {

// True when the elastic collision on `m` at energy en [meV], drawn with
// uniform u and azimuth ps [rad], can write no console line, along the
// flight `dir`:
//  - E' >= E (sqrt(A^2 - 1) - 1)^2 / (A+1)^2, as cos ts >= -1 and
//    sin^2 ts <= 1; twice the loss limit leaves room for the rounding.
//  - For 0.02 <= u <= 0.98, |cos tcm| <= 0.96, and with 1/A no more than
//    air's the laboratory angle ts lies in [0.266, 2.838]: |cos ts| < 0.965,
//    sin ts > 0.263. With sin theta <= 0.03 the polar cosine
//    ct cts - cps st sts stays below 0.995 in size, far inside the clamp.
//  - The azimuth cosine is X / sqrt(X^2 + Y^2) for the new direction's x and
//    y parts; it reaches 1 only as Y vanishes. Y = sts sin(phi + ps) to
//    within st + (1 - ct) < 0.0305, so with phi + ps at least 0.13 from a
//    multiple of pi, |Y| > 0.263 sin(0.13) - 0.0305 > 0.003 and the cosine
//    stays below 1 - 4e-6, far beyond the rounding.
bool silent_collision(const scatterer& m, double en, double u, double ps, const direction& dir,
                      bool azimuth_line) {
  if (!(m.inv_a <= air.inv_a && 0.02 <= u && u <= 0.98 && dir.trig.st <= 0.03)) return false;
  const double k_min = std::sqrt(m.a_sq - 1.0) - 1.0;
  if (!(en * m.inv_a1_sq * (k_min * k_min) >= 0.02)) return false;
  if (!azimuth_line) return true;
  constexpr double pi = 3.141592653589793;
  const double s = dir.a.phi + ps;
  return std::fabs(s - pi * std::nearbyint(s / pi)) >= 0.13;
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
