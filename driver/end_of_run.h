// The end of the run, in its fixed order: detector absorption table, run
// summaries, histogram file, end time, statistics report (console copy, then
// file copy), final tallies, and the report file closed.
#pragma once

#include "driver/stage.h"

namespace driver {

void run_end(run_context& ctx, run_state& st);

}  // namespace driver
