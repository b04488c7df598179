#include "physics/slab.h"

namespace physics {

void AIRGAP(const neutron_state& in, const aperture& ap, const double& thick,
            neutron_state& out, bool& airflg, ranlux::uniform_source& rng) {
  // The air gap clamps the azimuth cosine silently.
  slab_passage(air, false, in, ap, thick, out, airflg, rng);
}

}  // namespace physics
