// Downstream beamline from the downstream cell pair to the last window in
// front of the detector, with the detector aperture cut.
#pragma once

#include <array>
#include <cstdint>

#include "driver/stage.h"

namespace driver {

class element_routines;

// Run tallies of the downstream beamline (zero at the start of the run).
// Weights are widened to double before they are added or divided.
struct downstream_tallies {
  // output coil (pipe section 3)
  std::array<std::int32_t, 4> nbxoutcoil{};  // exits with 0..3 x-wall reflections
  std::array<std::int32_t, 4> nbyoutcoil{};  // exits with 0..3 y-wall reflections
  std::int32_t nscoutcoil = 0;               // collisions (summed, not neutrons)
  double capfout = 0.0;  // capture flux: sum of 5 / sqrt(en [meV]) at the coil exit, unweighted
  // 10.0 cm air gap behind the output coil
  double woutcoil = 0.0;   // weight leaving the gap
  double woutcoilE = 0.0;  // the same at -5 < x < -0.15 [cm]
  double woutcoilW = 0.0;  // the same at 0.15 < x < 5 [cm]
  double fluxout = 0.0;    // flux per cm^2 per neutron of the run, over 9.7 cm x 10 cm
  double fluxoutc = 0.0;   // the same per cm^2 of the central disc of radius 0.625 cm
  // mirror channel
  std::int32_t ndethits = 0;  // INT(ndethits + wgt) per neutron leaving it
  // 10.0 cm air gap in front of the detector, behind the aperture cut
  double wdetin = 0.0;    // weight entering the detector
  double fluxdet = 0.0;   // flux per cm^2 of the detector disc (radius 7.1 cm) per neutron
  double fluxdetc = 0.0;  // the same per cm^2 of the central disc of radius 0.625 cm
  double zpsmdet = 0.0;   // exit z of the last near-axial neutron [cm]
  double capfdet = 0.0;   // capture flux: sum of 5 / sqrt(en [meV]), unweighted
};

// Returns false when the neutron is dropped.
bool run_downstream(run_context& ctx, run_state& st);

// The same with the element routines given (the physics, or a test's stand-in).
bool run_downstream(run_context& ctx, run_state& st, element_routines& routines);

}  // namespace driver
