// Downstream beamline from the downstream cell pair to the last window in
// front of the detector, with the detector aperture cut.
#pragma once

#include "driver/stage.h"

namespace driver {

// Run tallies of the downstream beamline (zero at the start of the run).
struct downstream_tallies {};

// Returns false when the neutron is dropped.
bool run_downstream(run_context& ctx, run_state& st);

}  // namespace driver
