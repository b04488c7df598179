// Input bytes quoted in messages.
#include <gtest/gtest.h>

#include <string>

#include "textout/textout.h"

namespace {

TEST(Escaped, ShowsControlBytesAndKeepsTheRest) {
  struct row {
    std::string bytes, shown;
  };
  const row rows[] = {
      {"", ""},
      {"1548.5184 mm", "1548.5184 mm"},
      {std::string("h\0e\0", 4), "h\\0e\\0"},
      {"a\tb\r\nc", "a\\tb\\r\\nc"},
      {"\x1b[31m\x7f\x01", "\\x1b[31m\\x7f\\x01"},
      {"C:\\data", "C:\\\\data"},
      // UTF-8 stays as it is: a no-break space and a micro sign.
      {"1\xc2\xa0" "548 \xc2\xb5m", "1\xc2\xa0" "548 \xc2\xb5m"},
  };
  for (const row& r : rows) EXPECT_EQ(textout::escaped(r.bytes), r.shown) << r.shown;
}

}  // namespace
