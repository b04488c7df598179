// The event loop: run tallies to zero, then one pass per neutron through the
// stages, with a progress line every million events.
#pragma once

#include <cstdint>

#include "driver/stage.h"

namespace driver {

// Start values of the per-event state.
void reset_event(run_state& st);

// One event: the stages in beam order until one of them drops the neutron.
void run_event(run_context& ctx, run_state& st);

// Hands `pass` the event numbers first, first + 1, ..., last in order, and
// none when last < first. The count runs wider than the event number, so a
// `last` of 2147483647, the largest event count, ends the loop without
// overflow.
template <class Pass>
void for_each_event(std::int32_t first, std::int32_t last, Pass&& pass) {
  for (std::int64_t k = first; k <= last; ++k) pass(static_cast<std::int32_t>(k));
}

// Zeroes the run tallies and runs events 1 .. Nevents.
void run_events(run_context& ctx, run_state& st);

}  // namespace driver
