// Field-integral lookup and the spin rotation of a straight leg.
#pragma once

#include "physics/transport.h"

namespace physics {

// Table coordinate [mm] of a beam coordinate z [cm], relative to the exit
// of the target-region entrance window ztar [cm].
inline double table_coordinate(double z, double ztar) { return (z - ztar) * 10.0 + double(23.7f); }

// Scaled field integral at table coordinate zt [mm], linear between grid
// points. A zt outside the table, or NaN, prints its message and stops the
// run (run_stopped).
double INT_BZ(const field_table& field, double zt);

// Spin rotation [mrad] on the straight leg (x1,y1,z1) -> (x2,y2,z2) [cm] of a
// neutron of energy en [meV], with the table coordinate taken relative to
// ztar [cm]. The mean field over the leg's z extent multiplies the full leg
// length. A leg without z extent precesses in the local field at its z.
double ROTATION(const field_table& field, double en, double x1, double y1, double z1, double x2,
                double y2, double z2, double ztar);

}  // namespace physics
