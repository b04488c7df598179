// What every stage of the driver sees: the run context (sinks, histogram
// store, random streams, file names) and the run state (start-up values,
// per-event state, one tally struct per stage). Stage headers include this
// to declare their entry points.
#pragma once

namespace driver {

struct run_context;
struct run_state;

}  // namespace driver
