// A run stopped at start-up by bad or missing input, or by a file the run
// must not touch. The message names the file and what is wrong.
#pragma once

#include <stdexcept>

namespace driver {

class run_failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace driver
