#include "driver/target_region.h"

namespace driver {

// Not built yet: the neutron leaves the event here.
bool run_upstream_targets(run_context&, run_state&) { return false; }
bool run_downstream_targets(run_context&, run_state&) { return false; }

}  // namespace driver
