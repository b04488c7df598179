#include "physics/field.h"
#include "physics/field_detail.h"
#include "textout/textout.h"

namespace physics {

double ROTATION(const field_table& field, double en, double x1, double y1, double z1, double x2,
                double y2, double z2, double ztar) {
  const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  const double pl = RSQRT(dy * dy + dx * dx + dz * dz);  // leg length [cm]
  const double i1 = INT_BZ(field, table_coordinate(z1, ztar));
  const double i2 = INT_BZ(field, table_coordinate(z2, ztar));
  const double v = remembered_speed(en);  // [A/ps]

  // 18.324718 rad/(s mG): gyromagnetic ratio; with the integral in mG mm,
  // lengths in cm and v in A/ps the angle comes out in mrad.
  double mean_field;
  if (dz * 10.0 != 0.0) {
    mean_field = (i2 - i1) * 18.324718 / (dz * 10.0);
  } else {
    // A leg across the beam axis (or of zero length) sees the field at its
    // own z; the difference quotient would be 0/0.
    mean_field = field_gradient(field, table_coordinate(z1, ztar)) * 18.324718;
  }
  const double throt = mean_field * pl * double(0.1f) / v;

  if (throt > 1.0e9) {
    textout::write(textout::console(),
                   textout::free_line().t(" throt ").d(throt).t(",  pl ").d(pl).t(" en ").d(en));
  }
  return throt;
}

}  // namespace physics
