// Shared transport types, units and the guarded numerics.
//
// Units: lengths cm, energies meV, direction angles rad, precession angles
// mrad, wavelengths Angstrom, q and k in 1/Angstrom, energy transfer in 1/ps,
// cross sections barn, number densities atoms/(barn cm).
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace physics {

// State a neutron carries from element to element.
struct neutron_state {
  double en = 0.0;   // kinetic energy [meV]
  double x = 0.0;    // horizontal position [cm]
  double y = 0.0;    // vertical position [cm]
  double z = 0.0;    // position along the beam, 0 at the start plane [cm]
  double thx = 0.0;  // horizontal projected angle, tan(thx) = dx/dz [rad]
  double thy = 0.0;  // vertical projected angle, tan(thy) = dy/dz [rad]
};

// Inclusive bounds [cm]; a NaN coordinate is outside.
struct aperture {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};

inline bool inside(const aperture& a, double x, double y) {
  return a.xmin <= x && x <= a.xmax && a.ymin <= y && y <= a.ymax;
}

// Per-call outputs of the walled elements (pipes and target-cell halves).
struct region_tally {
  std::int32_t nscat = 0;    // segments with a collision
  std::int32_t nbx = 0;      // x-wall reflections (pipes)
  std::int32_t nby = 0;      // y-wall reflections (pipes)
  std::int32_t nseg = 0;     // segments ended without loss or kill (liquid half)
  double pl_del = 0.0;       // path length [cm]
  double th_del = 0.0;       // spin rotation [mrad]
  double xsig = -1.0e6;      // liquid cross section of the last segment [barn]
  double thscat = -1.0e6;    // lab scattering angle of the last collision [rad]
};

// Running integral of Bz along the beam axis, read once from the field file.
struct field_table {
  static constexpr int npoints = 1101;
  std::array<double, npoints> zfield{};  // table coordinate, strictly ascending [mm]
  std::array<double, npoints> bzint{};   // running field integral at zfield [mG mm]
};

// Written into the exit state of a lost neutron.
inline constexpr double lost_marker = -1.0e6;

// The run is stopped by a table lookup out of range (the message has been
// written to the console already).
class run_stopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Square root guarded against negative arguments (two lines to stream 17,
// result 0.0) and NaN (0.0). Never modifies its argument.
double RSQRT(const double& argsqrt);

// Arc tangent guarded beyond +-1e10 (+-1.5707950592041016, half the
// single-precision pi) and against NaN (0.0).
double RATAN(const double& argatan);

}  // namespace physics
