// What the field table must cover: the table coordinates that every neutron
// crossing both target cells looks up, and the start-up checks that the
// table holds them and gives their legs finite rotations.
#pragma once

#include <array>
#include <string>

#include "driver/field_file.h"
#include "physics/field.h"
#include "physics/transport.h"

namespace driver {

// Table coordinates [mm] of the planes where the straight legs of a neutron
// crossing both target cells begin or end, in beam order: the upstream
// cell's entrance (23.7 mm, in single precision) and end plane, the exits of
// the six elements between the cells (the last one the downstream cell's
// entrance) and the downstream cell's end plane (939.7000008 mm). z grows
// along every flight, so each lookup of such a neutron lies between the
// first and the last of them.
std::array<double, 9> cell_crossing_coordinates();

// The straight legs whose rotation the field table gives, element by
// element in beam order between those planes: the upstream cell, the six
// slabs between the cells, the downstream cell. `ztar` gets the reference z
// of their table coordinates [cm].
std::array<physics::leg_element, 8> cell_crossing_legs(double& ztar);

// Stops the run as the lookup itself would (physics::field_out_of_range,
// without its console lines) for the first of those coordinates, in beam
// order, that `field` does not cover.
void check_field_reach(const physics::field_table& field);

// Throws run_failure naming the file (as `name`) and the line or lines of
// the field integrals responsible when the rotation of a leg of
// cell_crossing_legs() can be beyond the range of a double for a neutron of
// the slowest wavelength the run keeps, 20 A (physics::
// first_rotation_overflow). The table must cover the legs
// (check_field_reach).
void check_field_rotation(const physics::field_table& field, const field_table_lines& lines,
                          const std::string& name);

}  // namespace driver
