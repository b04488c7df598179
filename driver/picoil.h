// Pi-coil region between the two targets: six elements with the field
// rotation, the crossover cut and the sign flip of the accumulated angle.
#pragma once

#include "driver/stage.h"

namespace driver {

class element_routines;

// The pi-coil region adds to no run tally.
struct picoil_tallies {};

// Returns false when the neutron is dropped.
bool run_picoil(run_context& ctx, run_state& st);

// The same with the element routines given (the physics, or a test's stand-in).
bool run_picoil(run_context& ctx, run_state& st, element_routines& routines);

}  // namespace driver
