// Run summaries: the first block of the end-of-run report, on the console and
// in the report file: flag census, target temperature, transmission table,
// flux, PSM-relative and capture-flux lines, geometry and scatter census.
#pragma once

#include "driver/stage.h"

namespace textout {
class line_sink;
}

namespace driver {

void write_run_summaries(run_context& ctx, const run_state& st);

// The console copy onto `console`, then the report-file copy onto `file`.
void write_run_summaries(textout::line_sink& console, textout::line_sink& file,
                         const run_state& st);

}  // namespace driver
