#include "physics/segment.h"

namespace physics {

void SCATB(const std::int32_t& iguide, segment& seg, const aperture& walls,
           const double& z_end, double& xsig, double& ts, const double& lambda,
           bool& lost, ranlux::uniform_source& rng) {
  (void)iguide;  // all three pipe sections hold the same gas and walls
  gas_segment(helium_pipe_gas, seg, walls, z_end, xsig, ts, lambda, lost, rng);
}

}  // namespace physics
