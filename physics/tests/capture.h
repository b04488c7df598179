// Captures the console and stream 17 for the lifetime of a test scope.
#pragma once

#include <string>
#include <vector>

#include "textout/textout.h"

namespace physics::testing {

struct captured_units {
  textout::memory_sink console;
  textout::memory_sink unit17;
  textout::scoped_unit console_scope{textout::scoped_unit::which::console, console};
  textout::scoped_unit unit17_scope{textout::scoped_unit::which::unit17, unit17};
};

}  // namespace physics::testing
