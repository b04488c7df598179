/*
 * Wall reflectivity and the steps of a walled-channel segment. gas_segment draws four uniforms and
 * flies to a collision with the gas's attenuation. With no collision it finishes along the start
 * line; with one it scatters elastically, turns by the collision angle and a uniform azimuth, and
 * finishes from the collision point. finish_segment projects to the end plane and, when that point
 * lies outside the walls, stops at the wall met instead.
 */
#include "physics/segment.h"

#include <cmath>

#include "textout/textout.h"

namespace physics {

double wall_reflectivity(double a) {
  constexpr double a_total = double(0.00173f);
  if (a < a_total) return 1.0;
  // The reflectivity falls linearly from 1 at a_total: a = 0.0026 gives 1 - 0.00087 * 75.38, about
  // 0.934.
  if (a <= 0.00346) return 1.0 - (a - a_total) * double(75.38f);
  return 0.0;
}

void finish_segment(double px, double py, double pz, double ax, double ay, double tx,
                    double ty, double e, double rest, const aperture& w, double z_end,
                    const reflectivities& refl, double xi4, neutron_state& out, bool& lost) {
  // These are the end-plane coordinates along the slopes; rest is a z distance, so x moves by tx
  // per cm of z.
  const double xe = px + tx * rest;
  const double ye = py + ty * rest;
  const bool x_in = w.xmin <= xe && xe <= w.xmax;
  const bool y_in = w.ymin <= ye && ye <= w.ymax;

  if (x_in && y_in) {  // end plane
    out.x = xe;
    out.y = ye;
    out.z = z_end;
    out.thx = ax;
    out.thy = ay;
    out.en = e;
    return;
  }
  // This picks the wall plane on the side where the end point went out; it is used only for a
  // coordinate that is out.
  const double xw = xe < w.xmin ? w.xmin : w.xmax;
  const double yw = ye < w.ymin ? w.ymin : w.ymax;
  // A wall hit writes the full state with that wall's angle negated; lost is raised afterwards, so
  // out stays written even on absorption.
  if (x_in) {  // a y wall
    out.y = yw;
    out.z = pz + (yw - py) / ty;
    out.x = px + (yw - py) * tx / ty;
    out.thx = ax;
    out.thy = -ay;
    out.en = e;
    if (xi4 > refl.y) lost = true;
    return;
  }
  if (y_in) {  // an x wall
    out.x = xw;
    out.z = pz + (xw - px) / tx;
    out.y = py + (xw - px) * ty / tx;
    out.thx = -ax;
    out.thy = ay;
    out.en = e;
    if (xi4 > refl.x) lost = true;
    return;
  }
  // Towards a corner: the wall plane reached first along z; a tie takes x.
  const double dzx = (xw - px) / tx;
  const double dzy = (yw - py) / ty;
  if (dzx <= dzy) {
    out.x = xw;
    out.z = pz + dzx;
    out.y = py + ty * dzx;
    out.thx = -ax;
    out.thy = ay;
    if (xi4 > refl.x) {
      lost = true;
      return;
    }
  } else {
    out.y = yw;
    out.z = pz + dzy;
    out.x = px + tx * dzy;
    out.thx = ax;
    out.thy = -ay;
    if (xi4 > refl.y) {
      lost = true;
      return;
    }
  }
  out.en = e;
}

void gas_segment(const scatterer& gas, segment& seg, const aperture& walls,
                 double z_end, double& xsig, double& ts, double lambda, bool& lost,
                 ranlux::uniform_source& rng) {
  lost = false;
  const neutron_state& s = seg.in;
  const reflectivities refl = wall_reflectivities(s.thx, s.thy, lambda);
  const direction dir = direction_of(s.thx, s.thy);
  xsig = gas.sigma(s.en);

  float xi[4];
  rng.RANLUX(xi, 4);

  double dz;
  // The attenuation is the gas's atom density times its cross section at the start energy.
  if (!fly_to_collision(seg, dir, double(xi[0]), gas.n * xsig * 1.0, walls, z_end, dz)) {
    finish_without_collision(seg, dir, walls, z_end, refl, double(xi[3]), lost);
    return;
  }
  seg.nscat = 1;
  const elastic_result c = elastic_collision(s.en, gas, double(xi[2]));
  ts = c.ts;
  // ts is already written for this collision, even when the scattered energy then loses the
  // neutron.
  if (c.ep <= 0.01) {
    textout::write(textout::console(), textout::free_line().t(" ep < 0.01:").d(c.ep));
    lost = true;
    return;
  }
  const double ps = two_pi_5 * double(xi[1]);
  const new_direction d = update_direction(dir.trig, c, ps, true);
  finish_segment(seg.xs, seg.ys, seg.zs, d.thx, d.thy, c.ep, z_end - s.z - dz, walls,
                 z_end, refl, double(xi[3]), seg.out, lost);
}

}  // namespace physics
