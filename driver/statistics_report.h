// Statistics report: fractions, spreads, rotation angles, PNC estimates,
// energy loss, path lengths and counts. Written twice, console copy first,
// then the same blocks into the report file.
#pragma once

#include "driver/pnc_estimates.h"
#include "driver/report_quantities.h"
#include "driver/stage.h"

namespace textout {
class line_sink;
}

namespace driver {

// The errors each rotation block keeps when its guard passes (zero at the
// start of the run, left as they are when the guard fails).
struct stored_errors {
  tally_errors allW, allE;
  tally_errors altW, altE;
  tally_errors nsW, nsE;
  tally_errors altsW, altsE;
  tally_errors sW, sE;
  tally_errors gW, gE;
  tally_errors xW, xE;
};

// Values the report computes in one copy and reads again later: the
// fractions of the console copy, the errors of the rotation blocks and the
// angles of the PNC block of the current copy.
struct statistics_report_state {
  hit_fractions fractions;
  stored_errors errors;
  stored_angles angles;
};

enum class report_copy { console, file };

// One whole copy onto the console or the report file.
void write_statistics_report(run_context& ctx, run_state& st, report_copy copy);

// The two halves of one copy, onto `out`:
// end time, fractions, spreads, totals and the seven rotation blocks;
void write_rotation_statistics(textout::line_sink& out, run_state& st, report_copy copy);
// PNC estimates, energy loss, path lengths and the scatter counts.
void write_estimates(textout::line_sink& out, run_state& st, report_copy copy);

}  // namespace driver
