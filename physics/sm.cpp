#include "physics/sm.h"

#include <cmath>

#include "physics/collision.h"

namespace physics {

namespace {

constexpr double channel_length = 28.0;  // cm
constexpr double wall = 5.0;             // cm, both axes

// One axis through the channel from position p0 [cm] at angle th0 [rad], with
// critical angle c [rad]: the exit position p and angle th. Each reflection is
// the mirror image of the straight path in the wall plane; at most two.
// t = tan(th0).
void mirror_axis(double p0, double th0, double t, double c, double& p, double& th) {
  const double pend = p0 + channel_length * t;
  if (!(pend > wall || pend < -wall)) {
    p = pend;
    th = th0;
    return;
  }
  if (std::fabs(th0) > c) {
    p = lost_marker;
    th = lost_marker;
    return;
  }
  // A non-negative angle can leave the band only through its upper wall.
  if (th0 >= 0) {
    th = -th0;
    p = (10 - channel_length * t) - p0;
    if (p < -wall || p > wall) {
      th = th0;
      p = (channel_length * t - 20) + p0;
    }
  } else {
    th = -th0;
    p = (-10 - channel_length * t) - p0;
    if (p < -wall || p > wall) {
      th = th0;
      p = (channel_length * t + 20) + p0;
    }
  }
}

}  // namespace

void SM(const neutron_state& in, neutron_state& out) {
  const neutron_state s = in;
  const double lambda = wavelength_from_energy(s.en);
  const double c = lambda * 0.003;

  if (!(-wall <= s.y && s.y <= wall && -wall <= s.x && s.x <= wall)) {
    out.x = lost_marker;
    out.y = lost_marker;
    out.z = lost_marker;
    out.thx = lost_marker;
    out.thy = lost_marker;
    return;
  }
  double x, thx, y, thy;
  const direction dir = direction_of(s.thx, s.thy);
  mirror_axis(s.x, s.thx, dir.tx, c, x, thx);
  mirror_axis(s.y, s.thy, dir.ty, c, y, thy);
  out.x = x;
  out.thx = thx;
  out.y = y;
  out.thy = thy;
  out.z = s.z + channel_length;
}

}  // namespace physics
