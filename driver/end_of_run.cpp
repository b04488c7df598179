#include "driver/end_of_run.h"

#include "driver/final_tallies.h"
#include "physics/detector.h"
#include "driver/result_histograms.h"
#include "driver/run_context.h"
#include "driver/run_state.h"
#include "driver/statistics_report.h"
#include "driver/summaries.h"

namespace driver {

void run_end(run_context& ctx, run_state& st) {
  // 1. The detector absorption table.
  physics::NHE3(st.detector.alamspec, st.detector.nspec);
  // 2. Run summaries.
  write_run_summaries(ctx, st);
  // 3. Histogram file.
  write_histogram_file(ctx, st);
  // 4. One empty line.
  textout::write(ctx.console, textout::free_line());
  // 5. End time.
  startup_values& su = st.startup;
  su.clock = ctx.config.clock();
  su.date = date_text(su.clock);
  su.time = time_text(su.clock);
  // 6. Statistics report, console copy then file copy.
  write_statistics_report(ctx, st, report_copy::console);
  write_statistics_report(ctx, st, report_copy::file);
  // 7. Final tallies, then the report file is closed.
  write_final_tallies(ctx, st);
  ctx.report_file->close();
}

}  // namespace driver
