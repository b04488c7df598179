// Statistics report: fractions, spreads, rotation angles, PNC estimates,
// energy loss, path lengths and counts. Written twice, console copy first.
#pragma once

#include "driver/stage.h"

namespace driver {

// Values the report computes in one copy and reads again later (the
// fractions of the console copy, the stored errors of the rotation blocks).
struct statistics_report_state {};

enum class report_copy { console, file };

void write_statistics_report(run_context& ctx, run_state& st, report_copy copy);

}  // namespace driver
