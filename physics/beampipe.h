// Helium-filled beam pipes: the guide (section 1, 111 cm), the input coil
// (section 2, 89 cm) and the output coil (section 3, 125 cm).
#pragma once

#include <cstdint>

#include "physics/transport.h"
#include "ranlux/ranlux.h"

namespace physics {

// Carries a neutron from the entrance plane in.z to zpipe_end = in.z + L of
// section iguide, between the wall planes `walls` [cm]. Fills nscat, nbx, nby,
// pl_del and th_del (always 0.0) of `tally`; the other fields are not touched.
// in and out may be the same object. Throws std::invalid_argument for a
// section other than 1, 2 or 3, before writing anything.
void BEAMPIPE(const std::int32_t& iguide, const neutron_state& in, const aperture& walls,
              double& zpipe_end, neutron_state& out, region_tally& tally,
              ranlux::uniform_source& rng);

// Length L [cm] of pipe section iguide; throws std::invalid_argument for
// anything but 1, 2 or 3.
double pipe_length(std::int32_t iguide);

}  // namespace physics
