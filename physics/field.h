// Field-integral lookup and the spin rotation of a straight leg.
#pragma once

#include <optional>
#include <span>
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

// The straight legs of one element of the target region, as the bound on
// their rotation sees them.
struct leg_element {
  double z_first, z_last;  // every leg begins and ends between these z [cm]
  double longest_leg;      // no leg is longer [cm]
  double across;           // nor reaches further across the beam, sqrt(dx^2 + dy^2) [cm]
  bool flat_legs;          // whether it has legs without z extent
  double shortest_dz;      // a leg with z extent has at least this [cm]; 0 for any
};

// Where the rotation of a leg can be beyond the range of a double.
struct rotation_overflow {
  enum class cause {
    span,        // the difference of two lookups times 18.324718
    local_field, // a leg without z extent in the local field of interval k
    mean_field,  // a leg with z extent at the largest mean field interval k gives it
  };
  cause what;
  int element;             // index into the elements
  double low_at, high_at;  // span: table coordinates of the smallest and largest lookup [mm]
  int k;                   // local_field, mean_field: the interval from grid point k to k + 1
};

// The first element, in the order given, on whose legs ROTATION can give an
// angle that is not finite for a neutron of speed `slowest_speed` [A/ps] or
// faster, as far as a bound on each factor of the rotation can tell (the
// derivation is beside ROTATION); nullopt when it is finite on all of them.
// The table coordinates are taken relative to ztar [cm], as far as the
// table covers them; every lookup in the table must be finite
// (first_nonfinite_lookup).
std::optional<rotation_overflow> first_rotation_overflow(const field_table& field,
                                                         std::span<const leg_element> elements,
                                                         double ztar, double slowest_speed);

}  // namespace physics
