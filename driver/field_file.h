// Reading the field table file "Bz.dat": a header line, 1101 table
// coordinates (mm), a separator line, 1101 running field integrals, each the
// first number of its line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "physics/transport.h"

namespace driver {

// The first item of a data line as a double, if it is a number: optional
// blanks, an optional sign, digits with an optional decimal point, an
// optional exponent (E or D, either case, optional sign, digits), ended by a
// blank, a comma or the end of the line. nullopt when the line holds no
// number (empty or blank) or when its first item is not one; `bad` tells the
// two apart.
std::optional<double> first_number(std::string_view line, bool& bad);

// Reads the table from `path`; `name` is how messages name the file. Throws
// run_failure naming the file (and the line) when it cannot be opened, ends
// early, has a data line that does not begin with a number, or has table
// coordinates that are not strictly ascending.
physics::field_table read_field_table(const std::string& path, const std::string& name);

}  // namespace driver
