// Laid-out fields. Expected strings follow the field rules by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "textout/textout.h"

namespace textout {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct real_case {
  double v;
  int w, d;
  std::string text;
};

TEST(FmtE, OneDigitBeforeThePoint) {
  const std::vector<real_case> cases = {
      {1.0, 11, 4, " 1.0000E+00"},
      {5.0e6, 13, 6, " 5.000000E+06"},
      {5.0e6, 11, 4, " 5.0000E+06"},
      {0.25, 11, 4, " 2.5000E-01"},
      {-0.1, 13, 6, "-1.000000E-01"},  // fills the field
      {std::sqrt(5.0), 11, 4, " 2.2361E+00"},
      {1.5, 11, 4, " 1.5000E+00"},
      {-1.23e-5, 9, 2, "-1.23E-05"},
      {0.0, 11, 4, " 0.0000E+00"},
      {-0.0, 11, 4, "-0.0000E+00"},
      {123.456789, 15, 8, " 1.23456789E+02"},
      // Rounding that carries into the exponent.
      {9.99996, 11, 4, " 1.0000E+01"},
      {9.99994, 11, 4, " 9.9999E+00"},
      // Exact ties go to the even neighbour.
      {1.25, 8, 1, " 1.2E+00"},
      {1.75, 8, 1, " 1.8E+00"},
      // Exponents beyond 99 drop the E and take three digits.
      {1e-300, 11, 4, " 1.0000-300"},
      {-1e100, 11, 4, "-1.0000+100"},
      {1e99, 11, 4, " 1.0000E+99"},
      {std::numeric_limits<double>::denorm_min(), 13, 6, " 4.940656-324"},
      // Too wide.
      {-1.0, 10, 4, "**********"},
      {-1e-300, 10, 4, "**********"},
      // NaN and the infinities, right-aligned.
      {nan, 11, 4, "        NaN"},
      {inf, 11, 4, "   Infinity"},
      {-inf, 11, 4, "  -Infinity"},
      {-inf, 8, 2, "    -Inf"},
      {inf, 3, 1, "Inf"},
      {-inf, 3, 1, "***"},
      {nan, 2, 0, "**"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fmt_e(c.v, c.w, c.d), c.text) << "E" << c.w << "." << c.d << " of " << c.v;
}

TEST(FmtF, FixedPoint) {
  const std::vector<real_case> cases = {
      {0.1, 6, 2, "  0.10"},
      {0.0, 6, 2, "  0.00"},
      {0.0, 9, 4, "   0.0000"},
      {5.5, 5, 2, " 5.50"},
      {-5.0, 5, 2, "-5.00"},
      {-0.15, 5, 2, "-0.15"},
      {0.15, 5, 2, " 0.15"},
      {7.1, 5, 2, " 7.10"},
      {12.34567, 9, 4, "  12.3457"},
      {123.456, 5, 1, "123.5"},
      {1234.5, 5, 1, "*****"},
      {1e300, 9, 4, "*********"},
      // 2.675 is 2.67499999999999982... in binary: it rounds down.
      {2.675, 5, 2, " 2.67"},
      // Exact ties go to the even neighbour.
      {0.125, 5, 2, " 0.12"},
      {0.375, 5, 2, " 0.38"},
      // Negative values that round to zero, and -0.0, keep the minus.
      {-0.0001, 6, 3, "-0.000"},
      {-0.0, 6, 3, "-0.000"},
      // The 0 before the point goes only when that alone makes it fit.
      {0.5, 4, 3, ".500"},
      {-0.5, 5, 3, "-.500"},
      {-0.5, 4, 3, "****"},
      {0.5, 5, 3, "0.500"},
      {3.0, 3, 0, " 3."},
      {nan, 6, 2, "   NaN"},
      {-inf, 6, 2, "  -Inf"},
      {inf, 9, 2, " Infinity"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fmt_f(c.v, c.w, c.d), c.text) << "F" << c.w << "." << c.d << " of " << c.v;
}

TEST(FmtI, IntegersAndOverflow) {
  EXPECT_EQ(fmt_i(1000000, 12) + fmt_x(2) + "events", "     1000000  events");
  EXPECT_EQ(fmt_i(3, 2), " 3");
  EXPECT_EQ(fmt_i(223, 4), " 223");
  EXPECT_EQ(fmt_i(-5, 2), "-5");
  EXPECT_EQ(fmt_i(-10, 2), "**");
  EXPECT_EQ(fmt_i(100, 2), "**");
  EXPECT_EQ(fmt_i(0, 1), "0");
  EXPECT_EQ(fmt_i(std::numeric_limits<long long>::min(), 20), "-9223372036854775808");
}

TEST(FmtA, TextAndBlanks) {
  EXPECT_EQ(fmt_a("abc", 5), "  abc");
  EXPECT_EQ(fmt_a("abcdef", 3), "abc");
  EXPECT_EQ(fmt_a("abc", 3), "abc");
  EXPECT_EQ(fmt_x(3), "   ");
  EXPECT_EQ(fmt_x(0), "");
}

TEST(LaidOut, BadFieldsAreRefused) {
  EXPECT_THROW(fmt_i(1, 0), std::invalid_argument);
  EXPECT_THROW(fmt_f(1.0, 5, -1), std::invalid_argument);
  EXPECT_THROW(fmt_e(1.0, 0, 4), std::invalid_argument);
}

}  // namespace
}  // namespace textout
