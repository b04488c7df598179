#include "driver/summaries.h"

namespace driver {

// Not built yet.
void write_run_summaries(run_context&, const run_state&) {}

}  // namespace driver
