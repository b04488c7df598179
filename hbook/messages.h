// The library's one-line error and warning reports, as the histogram
// package prints them on the console:
//   " ***** ERROR in HDELET : Unknown histogram : ID=     556 "
//   " *** WARNING in HRIN : Already existing histogram replaced : ID=      10 "
// A text starting with '+' is a warning (the '+' is not printed). The id is
// appended in 8 columns unless it is 0; every line ends in one blank, so an
// id of 0 leaves ":  " at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textout {
class line_sink;
}

namespace hbook {

std::string hbug_line(std::string_view text, std::string_view routine, std::int32_t id);

// Writes hbug_line(text, routine, id) to `out`.
void HBUG(textout::line_sink& out, std::string_view text, std::string_view routine,
          std::int32_t id);

}  // namespace hbook
