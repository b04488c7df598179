/*
 * Builds the one-line error and warning reports: hbug_line joins a prefix, the routine name
 * without trailing blanks, the text and an optional 8-column id, and HBUG hands that line to a
 * line sink.
 */
#include "hbook/messages.h"

#include <cstdio>

#include "textout/textout.h"

namespace hbook {

namespace {

// An integer right-aligned in 8 columns; a value too wide gives 8 asterisks.
std::string i8(std::int32_t v) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%8d", static_cast<int>(v));
  // snprintf returns the width it needed, so -10000000 gives n = 9 and prints asterisks instead.
  if (n > 8) return std::string(8, '*');
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string hbug_line(std::string_view text, std::string_view routine, std::int32_t id) {
  std::string line;
  // Only a leading '+' makes a warning, and it is stripped.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    line = " *** WARNING in ";
  } else {
    line = " ***** ERROR in ";
  }
  line += trim_right(routine);
  line += " : ";
  line += text;
  line += " : ";
  if (id != 0) {
    line += "ID=";
    line += i8(id);
  }
  line += ' ';
  return line;
}

void HBUG(textout::line_sink& out, std::string_view text, std::string_view routine,
          std::int32_t id) {
  out.put_line(hbug_line(text, routine, id));
}

}  // namespace hbook
