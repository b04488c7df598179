// A whole run of the program: start-up, booking, event loop, end of run.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/result_histograms.h"
#include "driver/run_context.h"

namespace driver {

// Exit statuses of a run.
constexpr int status_complete = 0;
constexpr int status_stopped = 1;     // could not start, or stopped before its end
constexpr int status_incomplete = 2;  // finished, but an output was not written or not
                                      // complete: the histogram file (or a carried
                                      // histogram in it), the console or stream 17

// Runs to the end, with the console and stream 17 as they are bound now,
// and fills `out`: how the histogram output went, the carried histograms
// that start-up did not load, and the pre-draw's end-of-run line
// (predraw_end_line), empty when there is none. Throws run_failure,
// textout::io_failure or physics::run_stopped when the run stops early; the
// end line is set all the same when the run stops in its event loop, and a
// report file that fails once created (io_failure) has the histogram
// outcome set too: the file meant and why it was not written when the
// failure came before the histogram output.
struct run_outcome {
  histogram_output histograms;
  std::vector<carried_loss> carried_lost;
  std::string end_line;
};
void run(const run_config& cfg, run_outcome& out);

// Runs and turns a stop into a message on `err` and status 1. A complete run
// gives 0, or 2 with a line on `err` for each output lost: the histogram
// file, a carried histogram that it lacks, and the console or stream 17
// (stream 17 is the file fort.17 of the working directory here), whose
// failure is noted and does not stop the run. A report file that fails
// (status 1) is named last, after the histogram file if that was not
// written either (its write failed, or the run did not get to it), or after
// the carried histograms that the file written lacks.
// A file-size limit or a closed pipe does not kill the process: it fails the
// write. On `err` the side outputs come first, then the pre-draw's end line
// when there is one (it leaves the status as it is), then what the
// histogram file lacks and the run's last word.
int run_and_report(const run_config& cfg, std::ostream& err);

}  // namespace driver
