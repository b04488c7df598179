// One straight segment inside a walled channel (beam pipe or target-cell
// half): free flight from the segment start, at most one collision, then the
// flight on to the element's end plane or to the first wall, where the neutron
// is reflected or absorbed.
//
// The pieces here are shared by every segment kernel (the two helium-gas
// kernels below and the liquid-helium kernel): a kernel computes its own cross
// section and collision and calls fly_to_collision, then finish_segment or
// finish_without_collision.
#pragma once

#include <cstdint>

#include "physics/collision.h"
#include "physics/transport.h"
#include "ranlux/ranlux.h"

namespace physics {

struct segment {
  neutron_state in;       // state at the segment start
  double xs = 0.0;        // collision point [cm]; the start point when none
  double ys = 0.0;
  double zs = 0.0;
  std::int32_t nscat = 0; // 1 when the kernel drew a collision in the segment
  neutron_state out;      // state at the segment end
};

// Wall reflectivity at a = |angle| / lambda [rad / Angstrom]: total below
// 0.00173, falling linearly to 0.8696 at 0.00346, none above.
double wall_reflectivity(double a);

struct reflectivities {
  double x;  // of the x walls, from |thx|
  double y;  // of the y walls, from |thy|
};

// Reflectivities for the segment's start angles [rad] at wavelength lambda
// [Angstrom]; they hold for the whole segment, also after a collision.
inline reflectivities wall_reflectivities(double thx, double thy, double lambda) {
  return {wall_reflectivity(std::fabs(thx) / lambda),
          wall_reflectivity(std::fabs(thy) / lambda)};
}

// Free flight from seg.in along its direction `dir` with uniform u and
// attenuation nsf [1/cm]; writes the collision point into seg.xs, ys, zs and
// its z offset into dz. True when the point lies in the channel:
// z <= zs <= z_end and inside the walls (bounds included); when false, the
// point and dz may be left unwritten.
inline bool fly_to_collision(segment& seg, const direction& dir, double u, double nsf,
                             const aperture& walls, double z_end, double& dz) {
  // A flight that surely ends beyond z_end needs no working out: without a
  // collision the kernel moves the collision point back to the start.
  if (ends_beyond(u, nsf, dir.trig.ct, seg.in.z, z_end)) return false;
  const flight f = free_flight(dir.trig, u, nsf);
  seg.xs = seg.in.x + f.dx;
  seg.ys = seg.in.y + f.dy;
  seg.zs = seg.in.z + f.dz;
  dz = f.dz;
  return seg.in.z <= seg.zs && seg.zs <= z_end && inside(walls, seg.xs, seg.ys);
}

// Finish the segment from the point (px, py, pz) [cm] with angles ax, ay
// [rad], their slopes tx = tan(ax), ty = tan(ay), and energy e [meV]; rest
// [cm] is the z distance from the start of the segment's last flight line to
// the end plane less the part already flown. Ends at the end plane or at the
// first wall met (a corner tie takes the x wall); a wall reflects when
// xi4 <= its reflectivity, else lost is set. An absorption towards a corner
// leaves out.en unwritten.
void finish_segment(double px, double py, double pz, double ax, double ay, double tx,
                    double ty, double e, double rest, const aperture& walls, double z_end,
                    const reflectivities& refl, double xi4, neutron_state& out, bool& lost);

inline void finish_segment(double px, double py, double pz, double ax, double ay, double e,
                           double rest, const aperture& walls, double z_end,
                           const reflectivities& refl, double xi4, neutron_state& out,
                           bool& lost) {
  finish_segment(px, py, pz, ax, ay, std::tan(ax), std::tan(ay), e, rest, walls, z_end, refl,
                 xi4, out, lost);
}

// No collision in the segment: nscat = 0, collision point = start point, and
// the segment is finished along the start line, of direction `dir`.
inline void finish_without_collision(segment& seg, const direction& dir, const aperture& walls,
                                     double z_end, const reflectivities& refl, double xi4,
                                     bool& lost) {
  seg.nscat = 0;
  seg.xs = seg.in.x;
  seg.ys = seg.in.y;
  seg.zs = seg.in.z;
  finish_segment(seg.in.x, seg.in.y, seg.in.z, seg.in.thx, seg.in.thy, dir.tx, dir.ty,
                 seg.in.en, z_end - seg.in.z, walls, z_end, refl, xi4, seg.out, lost);
}

// One segment in helium gas (elastic collisions on free nuclei, no
// absorption in the gas). Draws four numbers with one RANLUX call: flight,
// azimuth, centre-of-mass angle, reflection test. xsig [barn] is the gas cross
// section at the start energy; ts [rad] is written only on a collision.
// lambda [Angstrom] is the element's wavelength at its entry energy.
void gas_segment(const scatterer& gas, segment& seg, const aperture& walls,
                 double z_end, double& xsig, double& ts, double lambda, bool& lost,
                 ranlux::uniform_source& rng);

// Segment kernel of the beam pipes (section iguide 1, 2 or 3; the rule is the
// same for all three).
void SCATB(const std::int32_t& iguide, segment& seg, const aperture& walls,
           const double& z_end, double& xsig, double& ts, const double& lambda,
           bool& lost, ranlux::uniform_source& rng);

// Segment kernel of the gas halves of the target cells.
void SCATE(segment& seg, const aperture& walls, const double& z_end, double& xsig,
           double& ts, const double& lambda, bool& lost, ranlux::uniform_source& rng);

}  // namespace physics
