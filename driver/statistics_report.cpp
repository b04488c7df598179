/*
 * Picks the console or report-file sink for the copy, then writes the rotation statistics followed
 * by the estimates onto it.
 */
#include "driver/statistics_report.h"

#include "driver/run_context.h"
#include "driver/run_state.h"

namespace driver {

void write_statistics_report(run_context& ctx, run_state& st, report_copy copy) {
  textout::line_sink& out = copy == report_copy::console ? ctx.console : ctx.report();
  write_rotation_statistics(out, st, copy);
  write_estimates(out, st, copy);
}

}  // namespace driver
