// A whole run of the program: start-up, booking, event loop, end of run.
#pragma once

#include <iosfwd>

#include "driver/run_context.h"

namespace driver {

// Runs to the end. Throws run_failure, textout::io_failure or
// physics::run_stopped when the run stops early.
void run(const run_config& cfg);

// Runs and turns a stop into a message on `err` and exit status 1; 0 for a
// complete run.
int run_and_report(const run_config& cfg, std::ostream& err);

}  // namespace driver
