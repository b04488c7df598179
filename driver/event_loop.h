// The event loop: run tallies to zero, then one pass per neutron through the
// stages, with a progress line every million events.
#pragma once

#include "driver/stage.h"

namespace driver {

// Start values of the per-event state.
void reset_event(run_state& st);

// One event: the stages in beam order until one of them drops the neutron.
void run_event(run_context& ctx, run_state& st);

// Zeroes the run tallies and runs events 1 .. Nevents.
void run_events(run_context& ctx, run_state& st);

}  // namespace driver
