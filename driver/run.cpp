#include "driver/run.h"

#include <csignal>
#include <memory>
#include <ostream>

#include "driver/end_of_run.h"
#include "driver/event_loop.h"
#include "driver/failure.h"
#include "driver/field_file.h"
#include "driver/result_histograms.h"
#include "driver/run_state.h"
#include "driver/startup.h"
#include "physics/field.h"
#include "physics/transport.h"

namespace driver {

histogram_output run(const run_config& cfg) {
  auto ctx = std::make_unique<run_context>(cfg);
  // Stream 17 belongs to the run's working directory, like its other files.
  textout::file_sink diag17(ctx->file(textout::unit17_file_name), "stream 17",
                            textout::file_sink::mode::lazy_append);
  textout::scoped_unit diag17_unit(textout::scoped_unit::which::unit17, diag17);
  auto st = std::make_unique<run_state>();
  run_startup(*ctx, *st);
  book_result_histograms(*ctx, *st);
  run_events(*ctx, *st);
  run_end(*ctx, *st);
  return st->histogram_file;
}

int run_and_report(const run_config& cfg, std::ostream& err) {
  // Past a file-size limit a write fails (EFBIG) instead of killing the
  // process, so the histogram output removes its partial file and the
  // report is still written.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const histogram_output h = run(cfg);
    if (h.not_written.empty()) return status_complete;
    err << "main_EUp: histogram file " << h.path << " NOT written: " << h.not_written << '\n';
    return status_no_histogram_file;
  } catch (const run_failure& e) {
    err << "main_EUp: " << e.what() << '\n';
  } catch (const textout::io_failure& e) {
    err << "main_EUp: " << e.what() << '\n';
  } catch (const physics::field_out_of_range& e) {
    // The physics knows the table, the driver the file it was read from.
    err << "main_EUp: run stopped: "
        << e.message("the field table of " + file_in(cfg, field_file_name)) << '\n';
  } catch (const physics::run_stopped& e) {
    err << "main_EUp: run stopped: " << e.what() << '\n';
  }
  return status_stopped;
}

}  // namespace driver
