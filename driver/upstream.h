// Upstream beamline: the element step and the ten elements from the start
// plane to the exit of the target-region entrance window.
#pragma once

#include "driver/stage.h"

namespace driver {

// Run tallies of the upstream beamline (zero at the start of the run).
struct upstream_tallies {};

// Carries the neutron from the start state to the exit of the 0.35 cm
// entrance window. Returns false when the neutron is dropped.
bool run_upstream(run_context& ctx, run_state& st);

}  // namespace driver
