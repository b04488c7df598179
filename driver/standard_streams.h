// Descriptors 0, 1 and 2 of a program that starts a run.
#pragma once

#include <iosfwd>

namespace driver {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens (the report file above all) lands on one of them
// and receives what is meant for the console. Call first, before anything
// is opened. False, after a line on `err`, when a closed descriptor could
// not be filled: the program must not run then.
bool fill_closed_standard_streams(std::ostream& err);

}  // namespace driver
