#include "driver/statistics_report.h"

namespace driver {

// Not built yet.
void write_statistics_report(run_context&, run_state&, report_copy) {}

}  // namespace driver
