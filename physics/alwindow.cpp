/*
 * Aluminium slab passage; unlike the air gap, it calls slab_passage with the flag true.
 */
#include "physics/slab.h"

namespace physics {

void ALWINDOW(const neutron_state& in, const aperture& ap, const double& thick,
              neutron_state& out, bool& alflg, ranlux::uniform_source& rng) {
  slab_passage(aluminium, true, in, ap, thick, out, alflg, rng);
}

}  // namespace physics
