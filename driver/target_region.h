// The two target cell pairs (liquid and gas halves) with the kinematics
// pre-draw.
#pragma once

#include "driver/stage.h"

namespace driver {

// Run tallies of both cell pairs, and the pre-draw values that keep what the
// last neutron left (zero at the start of the run).
struct target_region_tallies {};

// Upstream cell pair, right after the target-region entrance window; sets
// `ztar` for the event. Returns false when the neutron is dropped.
bool run_upstream_targets(run_context& ctx, run_state& st);

// Downstream cell pair, right after the window in front of the downstream
// target. Returns false when the neutron is dropped.
bool run_downstream_targets(run_context& ctx, run_state& st);

}  // namespace driver
