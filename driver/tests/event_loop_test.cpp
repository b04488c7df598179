// The event numbers the loop hands on, up to the largest count the command
// line accepts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "driver/event_loop.h"

namespace {

TEST(EventLoop, HandsOnEveryNumberOnceAndEndsAtTheLargestCount) {
  constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();  // 2147483647
  struct row {
    std::int32_t first, last;
    std::vector<std::int32_t> numbers;
  };
  const row rows[] = {
      {1, 3, {1, 2, 3}},
      {1, 1, {1}},
      {1, 0, {}},
      {most - 2, most, {2147483645, 2147483646, 2147483647}},
      {most, most, {2147483647}},
  };
  for (const row& c : rows) {
    std::vector<std::int32_t> got;
    // A count that wraps past the largest number would not end: stop it.
    EXPECT_NO_THROW(driver::for_each_event(c.first, c.last, [&](std::int32_t ievent) {
      got.push_back(ievent);
      if (got.size() > c.numbers.size()) throw std::runtime_error("more passes than events");
    }));
    EXPECT_EQ(got, c.numbers) << c.first << " .. " << c.last;
  }
}

}  // namespace
