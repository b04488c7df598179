/*
 * Runs one gas-half segment of a target cell through gas_segment with the cell's helium gas.
 */
#include "physics/segment.h"

namespace physics {

void SCATE(segment& seg, const aperture& walls, const double& z_end, double& xsig,
           double& ts, const double& lambda, bool& lost, ranlux::uniform_source& rng) {
  gas_segment(helium_cell_gas, seg, walls, z_end, xsig, ts, lambda, lost, rng);
}

}  // namespace physics
