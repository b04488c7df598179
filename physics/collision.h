// Collision mechanics shared by the slabs and the segment kernels: the
// direction angles of a flight, the elastic collision on a free nucleus, the
// new direction after a collision and the free flight to the next collision.
//
// The direction is carried only as the slopes tan(thx), tan(thy); every flight
// goes towards larger z, also after a collision that turned the neutron back
// (the new slopes are then those of the backward line).
#pragma once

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
flight_angles direction_angles(double thx, double thy);

struct elastic_result {
  double tcm;  // centre-of-mass scattering angle [rad]
  double ts;   // laboratory scattering angle, 0..pi [rad]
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

struct flight {
  double l;           // flight length [cm]
  double dx, dy, dz;  // displacement [cm], dz >= 0
};

// Free flight along (theta, phi) with uniform u in (0,1) and attenuation
// nsf = n * sigma * f [1/cm].
inline flight free_flight(double theta, double phi, double u, double nsf) {
  flight f;
  f.l = -std::log(u) / nsf;
  f.dx = f.l * std::sin(theta) * std::cos(phi);
  f.dy = f.l * std::sin(theta) * std::sin(phi);
  f.dz = f.l * std::cos(theta);
  return f;
}

}  // namespace physics
