// Reading the field table file "Bz.dat": a header line, 1101 table
// coordinates (mm), a separator line, 1101 running field integrals, each the
// first number of its line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "physics/transport.h"

namespace driver {

// The field table's file in the working directory.
inline constexpr const char* field_file_name = "Bz.dat";

// The longest line the table may have [characters, without the line end]:
// far beyond any table, and a bound on what a file that is not a table (no
// line ends at all) costs to read.
inline constexpr std::size_t max_line_length = 65536;

// What the first item of a data line is.
enum class first_item {
  number,               // a number that a double holds
  none,                 // no item at all: the line is empty or blank
  not_a_number,         // something else
  glued_text,           // a number with text glued to it: "1548.5184mm", "1.0.0", "1e",
                        // and digits grouped otherwise than by commas: "1'548.5184",
                        // "1.548.518"; "0.6274400-104" (an exponent without its letter)
  decimal_comma,        // a number, a comma and digits that end the item: "0,0062",
                        // "10.006,2804", "1e2,5"; after a whole number also with an
                        // exponent: "1,5e+03"
  thousands_separator,  // a whole number, a comma, three digits and a point: "1,548.5184"
  unclear_comma,        // a number, a comma and digits that are none of these and no
                        // further column either: "1,548,518", "7,8mm"
  too_large,            // a number beyond the largest double (1e400)
  too_small,            // a non-zero number that a double can only hold as zero (1e-400)
};

// The first item of a data line as a double, if it is a number: optional
// blanks, an optional sign, digits with an optional decimal point, an
// optional exponent (E or D, either case, optional sign, digits), ended by a
// blank, a comma or the end of the line. A comma ends the number, a further
// column following, when no digit follows it (a blank, a sign, a point,
// text), when a number with a point follows it (but three digits and a
// point after a whole number are a thousands separator), or, after a number
// with a point or an exponent, a number with an exponent; a comma and digits
// otherwise make one of the comma forms above. nullopt for any other `what`.
std::optional<double> first_number(std::string_view line, first_item& what);

// The line of the file each value of a table came from.
struct field_table_lines {
  std::array<long, physics::field_table::npoints> coordinate{}, integral{};
};

// Reads the table from `path`; `name` is how messages name the file. Throws
// run_failure naming the file (and the line) when it cannot be opened, is
// not a regular file, has a line longer than max_line_length or one that
// holds a NUL byte (UTF-16 or binary, not text), a section of other than
// 1101 numbers, a data line that does not begin with a number, one with
// text glued to its number or a comma form, one whose number a double
// cannot hold, table coordinates that are not strictly ascending, or values
// whose lookup is not finite somewhere inside the table. A message names
// each reading of a form that can be read two ways, quotes the file's
// bytes with control bytes escaped, and names a CR inside a line read. A
// FIFO or a device under the name is refused without waiting on it.
// `lines`, when given, gets the line of each value.
physics::field_table read_field_table(const std::string& path, const std::string& name,
                                      field_table_lines* lines = nullptr);

}  // namespace driver
