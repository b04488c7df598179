// Run summaries: the first block of the end-of-run report, on the console and
// in the report file.
#pragma once

#include "driver/stage.h"

namespace driver {

void write_run_summaries(run_context& ctx, const run_state& st);

}  // namespace driver
