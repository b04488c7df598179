#include "driver/detector.h"

namespace driver {

// Not built yet.
void run_detector(run_context&, run_state&) {}

}  // namespace driver
