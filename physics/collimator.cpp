#include "physics/library_extras.h"
#include "physics/transport.h"

namespace physics {

void COLLIMATOR(const double& xin, double& xout, double& yout) {
  const double gap = double(0.1f);  // half width of the stopping band at x = 0 [cm]
  if (-gap <= xout && xout <= gap) {
    xout = lost_marker;
    yout = lost_marker;
  }
  // Crossed the plane x = 0 (a zero product, entry or exit on it, passes).
  if (xin * xout < 0.0) {
    xout = lost_marker;
    yout = lost_marker;
  }
}

}  // namespace physics
