#include <gtest/gtest.h>

#include <string>

#include "ranlux/ranlux.h"
#include "ranlux/tests/reference_file.h"

namespace {

TEST(Rndm, FirstValuesOfFreshProgram) {
  std::vector<ranlux_test::numbered_value> ref;
  for (const auto& s : ranlux_test::read_lines(std::string(LHE_FIXTURES_DIR) + "/rndm.txt")) {
    ranlux_test::numbered_value v;
    if (s.rfind('#', 0) != 0 && ranlux_test::parse_numbered(s, v)) ref.push_back(v);
  }
  ASSERT_EQ(ref.size(), 20u);
  ranlux::rndm_generator g;
  EXPECT_EQ(g.state(), 12345u);
  for (const auto& r : ref) EXPECT_EQ(ranlux_test::float_bits(g.RNDM()), r.bits) << "n=" << r.n;
  EXPECT_EQ(g.state(), 482677897u);
}

// t = 0 (m below 2^8) gives 2^-25, never 0; the largest t gives 1 - 2^-24.
TEST(Rndm, EndsOfRange) {
  ranlux::rndm_generator g;
  g.RDMIN(0);
  EXPECT_EQ(g.RNDM(), 0x1p-25f);
  // Start from the state whose successor is 2^32 - 256 (t = 2^24 - 1);
  // 69069 * 2783094533 = 1 (mod 2^32).
  g.RDMIN(0xFFFFFF00u * 2783094533u);
  EXPECT_EQ(g.RNDM(), 1.0f - 0x1p-24f);
}

}  // namespace
