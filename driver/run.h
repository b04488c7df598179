// A whole run of the program: start-up, booking, event loop, end of run.
#pragma once

#include <iosfwd>

#include "driver/result_histograms.h"
#include "driver/run_context.h"

namespace driver {

// Exit statuses of a run.
constexpr int status_complete = 0;
constexpr int status_stopped = 1;            // could not start, or stopped before its end
constexpr int status_no_histogram_file = 2;  // complete, but the histogram file was not written

// Runs to the end and returns how the histogram output went. Throws
// run_failure, textout::io_failure or physics::run_stopped when the run
// stops early.
histogram_output run(const run_config& cfg);

// Runs and turns a stop into a message on `err` and status 1. A complete run
// gives 0, or 2 with a last line on `err` when it wrote no histogram file.
// A file-size limit does not kill the process: it fails the write.
int run_and_report(const run_config& cfg, std::ostream& err);

}  // namespace driver
