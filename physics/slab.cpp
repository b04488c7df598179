#include "physics/slab.h"

#include <cmath>

#include "physics/collision.h"
#include "textout/textout.h"

namespace physics {

namespace {

// True when the elastic collision on `m` at energy en [meV], drawn with
// uniform u, writes no console line whatever its azimuth (azimuth clamp not
// asked for), along a flight with these sines and cosines:
//  - E' >= E (sqrt(A^2 - 1) - 1)^2 / (A+1)^2, as cos ts >= -1 and
//    sin^2 ts <= 1; twice the loss limit leaves room for the rounding.
//  - For 0.02 <= u <= 0.98, |cos tcm| <= 0.96, and with 1/A no more than
//    air's the laboratory angle ts lies in [0.266, 2.838]: |cos ts| < 0.965.
//    With sin theta <= 0.03 the polar cosine ct cts - cps st sts stays below
//    0.995 in size, far inside the clamp.
bool silent_collision(const scatterer& m, double en, double u, const angle_trig& dir) {
  if (!(m.inv_a <= air.inv_a && 0.02 <= u && u <= 0.98 && dir.st <= 0.03)) return false;
  const double k_min = std::sqrt(m.a_sq - 1.0) - 1.0;
  return en * m.inv_a1_sq * (k_min * k_min) >= 0.02;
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
  const bool deferred = !azimuth_line && silent_collision(material, in.en, u, dir.trig);
  elastic_result c{};
  turn t{};
  turn_azimuth z{};
  if (!deferred) {
    c = elastic_collision(in.en, material, u);
    if (c.ep <= 0.01) {
      textout::write(textout::console(), textout::free_line().t(" ep < 0.01:").d(c.ep));
      out.x = lost_marker;
      out.y = lost_marker;
      return;
    }
    t = begin_turn(dir.trig, c.sin_ts, c.cos_ts, ps);
    if (azimuth_line) z = azimuth_of(t, true);
  }

  const double sigma = material.sigma(in.en);
  const flight f = free_flight(dir.trig, 1.0 - double(xi[2]), sigma * material.n);
  const double xs = in.x + f.dx;
  const double ys = in.y + f.dy;
  const double zs = in.z + f.dz;

  neutron_state e;
  if (in.z <= zs && zs <= in.z + thick && inside(ap, xs, ys)) {
    scattered = true;  // stays set when the exit test below loses the neutron
    if (deferred) {
      c = elastic_collision(in.en, material, u);
      t = begin_turn(dir.trig, c.sin_ts, c.cos_ts, ps);
    }
    if (!azimuth_line) z = azimuth_of(t, false);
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
