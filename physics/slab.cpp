#include "physics/slab.h"

#include <cmath>

#include "physics/collision.h"
#include "textout/textout.h"

namespace physics {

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
  // The collision is drawn in full before the flight: its energy decides a
  // low-energy loss and its angles the clamp lines, also when the collision
  // point falls outside the slab.
  const double ps = two_pi_5 * double(xi[1]);
  const elastic_result c = elastic_collision(in.en, material, double(xi[0]));
  if (c.ep <= 0.01) {
    textout::write(textout::console(), textout::free_line().t(" ep < 0.01:").d(c.ep));
    out.x = lost_marker;
    out.y = lost_marker;
    return;
  }
  const turn t = begin_turn(dir.trig, c.ts, ps);
  turn_azimuth z{};
  if (azimuth_line) z = azimuth_of(t, true);

  const double sigma = material.sigma(in.en);
  const flight f = free_flight(dir.trig, 1.0 - double(xi[2]), sigma * material.n);
  const double xs = in.x + f.dx;
  const double ys = in.y + f.dy;
  const double zs = in.z + f.dz;

  neutron_state e;
  if (in.z <= zs && zs <= in.z + thick && inside(ap, xs, ys)) {
    scattered = true;  // stays set when the exit test below loses the neutron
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
