// Internal to the field lookup and the rotation.
#pragma once

#include "physics/transport.h"

namespace physics {

// Derivative of the scaled field integral at zt [mm], i.e. the local field
// (per mm), taken on the interval above zt (on the last one at the upper
// end): the limit of the leg's mean field as its z extent shrinks to zero
// from above. Stops the run like INT_BZ for a zt outside the table.
double field_gradient(const field_table& field, double zt);

}  // namespace physics
