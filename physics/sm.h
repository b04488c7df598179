// The mirror channel in front of the detector: 28 cm long, mirror walls at
// x = +-5 and y = +-5 cm, no material. Closed form, no random numbers.
#pragma once

#include "physics/transport.h"

namespace physics {

// Writes out.x, y, z, thx, thy; out.en is never written (the energy does not
// change). A wall reflects up to the critical angle lambda * 0.003 [rad] at
// the entry wavelength; a steeper neutron gets the lost marker in the position
// and angle of that axis only. in and out may be the same object.
void SM(const neutron_state& in, neutron_state& out);

}  // namespace physics
