// Field-integral lookup and the spin rotation of a straight leg.
#pragma once

#include <optional>
#include <string>

#include "physics/transport.h"

namespace physics {

// The stop of a lookup outside the field table. It carries the coordinate
// asked for and the range the table covers, so that whoever knows where the
// table came from can name it.
class field_out_of_range : public run_stopped {
 public:
  field_out_of_range(double zt, double zfirst, double zlast);
  // The stop message, naming the table as `table` (what() names none).
  std::string message(const std::string& table) const;

  double zt;      // table coordinate asked for [mm], possibly NaN
  double zfirst;  // first and last table coordinate [mm]
  double zlast;
};

// Table coordinate [mm] of a beam coordinate z [cm], relative to the exit
// of the target-region entrance window ztar [cm].
inline double table_coordinate(double z, double ztar) { return (z - ztar) * 10.0 + double(23.7f); }

// Scaled field integral at table coordinate zt [mm], linear between grid
// points. A zt outside the table, or NaN, prints its message and stops the
// run (field_out_of_range).
double INT_BZ(const field_table& field, double zt);

// Where the lookup of a strictly ascending table gives a value that is not
// finite for some coordinate inside it: INT_BZ at a grid point, or INT_BZ or
// the local field of a leg without z extent inside an interval.
struct nonfinite_lookup {
  bool at_point;  // grid point k; otherwise the interval from point k to k + 1
  int k;          // 0-based
};
// The first such place along the table (all grid points before any
// interval); nullopt when every lookup inside the table is finite.
std::optional<nonfinite_lookup> first_nonfinite_lookup(const field_table& field);

// Spin rotation [mrad] on the straight leg (x1,y1,z1) -> (x2,y2,z2) [cm] of a
// neutron of energy en [meV], with the table coordinate taken relative to
// ztar [cm]. The mean field over the leg's z extent multiplies the full leg
// length. A leg without z extent precesses in the local field at its z.
double ROTATION(const field_table& field, double en, double x1, double y1, double z1, double x2,
                double y2, double z2, double ztar);

}  // namespace physics
