#include "driver/upstream.h"

namespace driver {

// Not built yet: the neutron leaves the event here.
bool run_upstream(run_context&, run_state&) { return false; }

}  // namespace driver
