// Collision mechanics shared by the slabs and the segment kernels: the
// direction angles of a flight, the elastic collision on a free nucleus, the
// new direction after a collision and the free flight to the next collision.
//
// The direction is carried only as the slopes tan(thx), tan(thy); every flight
// goes towards larger z, also after a collision that turned the neutron back
// (the new slopes are then those of the backward line).
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "physics/transport.h"

namespace physics {

// 3.14159 and 6.28318 as doubles: the program's pi and 2 pi (neither the
// single-precision pi of RATAN nor the true values).
inline constexpr double pi_5 = 3.14159;
inline constexpr double two_pi_5 = 6.28318;

struct flight_angles {
  double theta;  // polar angle against z, 0..pi/2 [rad]
  double phi;    // azimuth, 0..2 pi [rad]
};

// Polar angle and azimuth of the flight with projected angles thx, thy [rad].
// The passages take the remembered form, direction_of below; this direct
// form, like the (theta, phi) forms of update_direction and free_flight, is
// the plain computation the tests hold the remembered and split forms to.
flight_angles direction_angles(double thx, double thy);

// Sines and cosines of a flight's polar angle and azimuth.
struct angle_trig {
  double st, ct;  // sin, cos theta
  double sp, cp;  // sin, cos phi
};

inline angle_trig trig_of(const flight_angles& a) {
  return {std::sin(a.theta), std::cos(a.theta), std::sin(a.phi), std::cos(a.phi)};
}

// Everything a passage needs to know of the direction (thx, thy) [rad].
struct direction {
  double tx, ty;  // slopes tan(thx), tan(thy)
  flight_angles a;
  angle_trig trig;
};

// The direction of projected angles thx, thy, remembered for the last few
// directions by the exact bits of the two angles: a neutron keeps its
// direction from element to element until it collides or meets a wall.
inline direction direction_of(double thx, double thy);

namespace detail {
struct remembered_direction {
  std::uint64_t kx, ky;
  direction d;
};
// Most recent first; the first `recent_directions_filled` in use.
inline thread_local remembered_direction recent_directions[2];
inline thread_local int recent_directions_filled = 0;
// Works a direction out and remembers it first.
direction new_direction(double thx, double thy, std::uint64_t kx, std::uint64_t ky);
}  // namespace detail

inline direction direction_of(double thx, double thy) {
  using namespace detail;
  const auto kx = std::bit_cast<std::uint64_t>(thx);
  const auto ky = std::bit_cast<std::uint64_t>(thy);
  for (int i = 0; i < recent_directions_filled; ++i) {
    if (recent_directions[i].kx == kx && recent_directions[i].ky == ky) {
      if (i != 0) std::swap(recent_directions[0], recent_directions[i]);
      return recent_directions[0].d;
    }
  }
  return new_direction(thx, thy, kx, ky);
}

struct elastic_result {
  double tcm;  // centre-of-mass scattering angle [rad]
  double ts;   // laboratory scattering angle, 0..pi [rad]
  double sin_ts, cos_ts;
  double ep;   // energy after the collision [meV]
};

// Elastic collision on a free nucleus of `gas` at energy en [meV]; u is the
// uniform number that fixes the centre-of-mass angle (cos tcm = 1 - 2u).
elastic_result elastic_collision(double en, const scatterer& gas, double u);

struct new_direction {
  double th_p;  // polar angle of the new direction, 0..pi [rad]
  double ph_p;  // its azimuth [rad]
  double thx;   // new projected angles [rad]
  double thy;
};

// New direction after scattering by ts about the flight (theta, phi), at
// azimuth ps [rad]. A cosine outside [-1,1] is clamped; the polar clamp always
// writes its console line, the azimuth clamp only when azimuth_line is set.
new_direction update_direction(double theta, double phi, double ts, double ps,
                               bool azimuth_line);
// The same from the flight's sines and cosines, and from an elastic collision.
new_direction update_direction(const angle_trig& dir, double ts, double ps, bool azimuth_line);
new_direction update_direction(const angle_trig& dir, const elastic_result& c, double ps,
                               bool azimuth_line);

// update_direction in its three steps, for a caller that has to write the
// clamp lines of a drawn collision before it knows whether the neutron
// collides at all, and wants to finish the new direction only when it does.
struct turn {
  angle_trig dir;            // of the flight before the collision
  double sts, cts, sps, cps; // sin, cos of ts and ps
  double c;                  // cos th_p, clamped
};
struct turn_azimuth {
  double th_p, sin_thp;
  double cd;  // cos ph_p, clamped
};
// The polar step for sin ts, cos ts; writes the polar clamp line.
turn begin_turn(const angle_trig& dir, double sts, double cts, double ps);
// The azimuth cosine; writes its clamp line when azimuth_line is set.
turn_azimuth azimuth_of(const turn& t, bool azimuth_line);
new_direction finish_turn(const turn& t, const turn_azimuth& z);

struct flight {
  double l;           // flight length [cm]
  double dx, dy, dz;  // displacement [cm], dz >= 0
};

// Free flight along a direction with uniform u in (0,1) and attenuation
// nsf = n * sigma * f [1/cm].
inline flight free_flight(const angle_trig& t, double u, double nsf) {
  flight f;
  f.l = -std::log(u) / nsf;
  f.dx = f.l * t.st * t.cp;
  f.dy = f.l * t.st * t.sp;
  f.dz = f.l * t.ct;
  return f;
}

inline flight free_flight(double theta, double phi, double u, double nsf) {
  return free_flight(trig_of({theta, phi}), u, nsf);
}

// True when the free flight with uniform u, attenuation nsf and cos theta = ct
// from z [cm] surely ends beyond the plane z_plane [cm] (its z coming out
// larger): -log(u) >= 1 - u, so the flight's z extent is at least
// (1 - u) ct / nsf. The margin of 1e-6 of the distance outweighs the rounding
// of the flight and of its end for planes within 1e5 cm.
inline bool ends_beyond(double u, double nsf, double ct, double z, double z_plane) {
  const double w = 1.0 - u;
  const double d = z_plane - z;
  return w >= 1.0e-6 && d >= 1.0e-3 && std::fabs(z) <= 1.0e5 && std::fabs(z_plane) <= 1.0e5 &&
         w * ct >= nsf * d * (1.0 + 1.0e-6);
}

}  // namespace physics
