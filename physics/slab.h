// Thin open elements: a slab of air or aluminium between two planes normal to
// the beam, bounded sideways by an aperture that the neutron must pass at the
// entrance and at the exit. At most one elastic collision inside.
//
// `in` and `out` may be the same object. A path that loses the neutron at the
// low-energy test writes only out.x and out.y; every other value of `out`
// keeps what the caller held.
#pragma once

#include "physics/transport.h"
#include "ranlux/ranlux.h"

namespace physics {

// One passage through a slab of `material`, thickness thick [cm] along z.
// Draws three numbers (one RANLUX call) whenever the entry point is inside.
// azimuth_line: write the console line of the azimuth clamp.
void slab_passage(const scatterer& material, bool azimuth_line,
                  const neutron_state& in, const aperture& ap, double thick,
                  neutron_state& out, bool& scattered, ranlux::uniform_source& rng);

// Air gap; airflg is set when the neutron collided in the air.
void AIRGAP(const neutron_state& in, const aperture& ap, const double& thick,
            neutron_state& out, bool& airflg, ranlux::uniform_source& rng);

// Aluminium window; alflg is set when the neutron collided in the aluminium.
void ALWINDOW(const neutron_state& in, const aperture& ap, const double& thick,
              neutron_state& out, bool& alflg, ranlux::uniform_source& rng);

}  // namespace physics
