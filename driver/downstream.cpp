#include "driver/downstream.h"

namespace driver {

// Not built yet: the neutron leaves the event here.
bool run_downstream(run_context&, run_state&) { return false; }

}  // namespace driver
