#include "driver/final_tallies.h"

namespace driver {

// Not built yet.
void write_final_tallies(run_context&, const run_state&) {}

}  // namespace driver
