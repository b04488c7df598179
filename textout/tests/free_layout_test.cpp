// Free-layout fields and line breaking. Expected strings are written out by
// hand from the layout rules; exact decimal expansions of the binary values
// were worked out independently with arbitrary-precision arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "textout/textout.h"

namespace textout {
namespace {

std::string blanks(int n) { return std::string(n, ' '); }

TEST(FreeInt, RightAlignedInTwelveColumns) {
  EXPECT_EQ(free_int(10000000), "    10000000");
  EXPECT_EQ(free_int(0), blanks(11) + "0");
  EXPECT_EQ(free_int(-7), blanks(10) + "-7");
  EXPECT_EQ(free_int(std::numeric_limits<std::int32_t>::min()), " -2147483648");
  EXPECT_EQ(free_int(std::numeric_limits<std::int32_t>::max()), "  2147483647");
}

struct double_case {
  double v;
  std::string text;  // the whole 24-column field
};

TEST(FreeDouble, FixedAndExponentForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double_case> cases = {
      {1.0, blanks(3) + "1.00000000000000" + blanks(5)},
      {-1.5, blanks(2) + "-1.50000000000000" + blanks(5)},
      {100.0, blanks(3) + "100.000000000000" + blanks(5)},
      {123456.789, blanks(3) + "123456.789000000" + blanks(5)},
      // Below one: a 0 before the point and d decimals.
      {0.5, blanks(2) + "0.500000000000000" + blanks(5)},
      {-0.5, blanks(1) + "-0.500000000000000" + blanks(5)},
      {1.0 / 3.0, blanks(2) + "0.333333333333333" + blanks(5)},
      {0.1, blanks(2) + "0.100000000000000" + blanks(5)},
      // Just below 0.1 but 0.100000000000000 once rounded to 15 digits.
      {0.09999999999999999, blanks(2) + "0.100000000000000" + blanks(5)},
      // Below 0.1 after rounding: exponent form with 16 digits.
      {0.09999999999999, blanks(2) + "9.999999999999000E-002"},
      {2.0 / 3.0 * 1e-2, blanks(2) + "6.666666666666666E-003"},
      // 9.9999999999999982 rounds up to 10.0000000000000: two digits before
      // the point, so 13 decimals.
      {9.9999999999999982, blanks(3) + "10.0000000000000" + blanks(5)},
      // Largest fixed value, then a value below 10^15 that rounds up to it.
      {999999999999999.0, blanks(3) + "999999999999999." + blanks(5)},
      {-999999999999999.0, blanks(2) + "-999999999999999." + blanks(5)},
      {999999999999999.5, blanks(2) + "9.999999999999995E+014"},
      {1e15, blanks(2) + "1.000000000000000E+015"},
      // An exact tie at the 15th digit goes to the even neighbour.
      {100000000000000.5, blanks(3) + "100000000000000." + blanks(5)},
      // Zero takes the exponent form; a negative zero keeps its sign.
      {0.0, blanks(2) + "0.000000000000000E+000"},
      {-0.0, blanks(1) + "-0.000000000000000E+000"},
      // Three exponent digits reach both ends of the range.
      {1e-300, blanks(2) + "1.000000000000000E-300"},
      {-1e300, blanks(1) + "-1.000000000000000E+300"},
      {-std::numeric_limits<double>::max(), blanks(1) + "-1.797693134862316E+308"},
      {std::numeric_limits<double>::denorm_min(), blanks(2) + "4.940656458412465E-324"},
      {std::nan(""), " NaN" + blanks(20)},
      {-std::nan(""), " NaN" + blanks(20)},
      {inf, " Infinity" + blanks(15)},
      {-inf, " -Infinity" + blanks(14)},
  };
  for (const auto& c : cases) {
    const std::string got = free_double(c.v);
    EXPECT_EQ(got, c.text) << "value " << c.v;
    EXPECT_EQ(got.size(), 24u) << "value " << c.v;
  }
}

struct float_case {
  float v;
  std::string text;  // the whole 15-column field
};

TEST(FreeReal, FixedAndExponentForms) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float_case> cases = {
      {1.0f, blanks(3) + "1.000000" + blanks(4)},
      // Lengths of the run header; 91.95f is 91.9499969..., 492.3975f is
      // 492.397491...
      {492.3975f, blanks(3) + "492.3975" + blanks(4)},
      {91.95f, blanks(3) + "91.95000" + blanks(4)},
      {-2.5f, blanks(2) + "-2.500000" + blanks(4)},
      {0.1f, blanks(2) + "0.1000000" + blanks(4)},
      {9999999.0f, blanks(3) + "9999999." + blanks(4)},
      // 1234.5625 is exact: a tie at the 7th digit, to the even neighbour.
      {1234.5625f, blanks(3) + "1234.562" + blanks(4)},
      // 1e-5f is 9.99999974...e-6: N = 1.000000e-5 is below 0.1, and the
      // exponent form shows eight digits of the value itself.
      {1e-5f, blanks(2) + "9.9999997E-06"},
      {0.099999994f, blanks(2) + "9.9999994E-02"},
      {1e7f, blanks(2) + "1.0000000E+07"},
      {-1e7f, blanks(1) + "-1.0000000E+07"},
      {0.0f, blanks(2) + "0.0000000E+00"},
      {-0.0f, blanks(1) + "-0.0000000E+00"},
      {std::numeric_limits<float>::max(), blanks(2) + "3.4028235E+38"},
      {std::numeric_limits<float>::denorm_min(), blanks(2) + "1.4012985E-45"},
      {std::nanf(""), " NaN" + blanks(11)},
      {inf, " Infinity" + blanks(6)},
      {-inf, " -Infinity" + blanks(5)},
  };
  for (const auto& c : cases) {
    const std::string got = free_real(c.v);
    EXPECT_EQ(got, c.text) << "value " << c.v;
    EXPECT_EQ(got.size(), 15u) << "value " << c.v;
  }
}

using lines_t = std::vector<std::string>;

TEST(FreeLine, BlankRulesBetweenItems) {
  const std::string one = free_double(1.0);
  // A text begins a line or follows a number: one blank. Text after text:
  // none. A number or logical: no blank of its own.
  EXPECT_EQ(free_line().t("abc").lines(), lines_t{" abc"});
  EXPECT_EQ(free_line().t("ab").t("cd").lines(), lines_t{" abcd"});
  EXPECT_EQ(free_line().t("trail  ").t("x").lines(), lines_t{" trail  x"});
  EXPECT_EQ(free_line().i(5).t("x").lines(), lines_t{blanks(11) + "5 x"});
  EXPECT_EQ(free_line().l(true).l(false).t("x").lines(), lines_t{" T F x"});
  EXPECT_EQ(free_line().t(" en ").d(1.0).t(",  pltot ").d(1.0).lines(),
            lines_t{"  en " + one + " ,  pltot " + one});
  EXPECT_EQ(free_line().i(1).i(2).lines(), lines_t{blanks(11) + "1" + blanks(11) + "2"});
}

TEST(FreeLine, EmptyWriteIsOneBlank) {
  EXPECT_EQ(free_line().lines(), lines_t{" "});
  EXPECT_EQ(free_line().t("").lines(), lines_t{" "});
}

TEST(FreeLine, MessageLinesOfTheElementStep) {
  // Label, logical flag, energy in, energy out.
  EXPECT_EQ(free_line().t(" Edif/airflg AIR 1").l(true).d(-0.5).d(-0.5).lines(),
            lines_t{"  Edif/airflg AIR 1 T" + free_double(-0.5) + free_double(-0.5)});
  // With the pipe's integer flag the line is exactly 80 columns: it stays one.
  const lines_t pipe = free_line().t(" Edif/scatflg GUIDE").i(2).d(3.25).d(3.0).lines();
  ASSERT_EQ(pipe.size(), 1u);
  EXPECT_EQ(pipe[0], "  Edif/scatflg GUIDE" + blanks(11) + "2" + blanks(3) +
                         "3.25000000000000" + blanks(5) + blanks(3) + "3.00000000000000" +
                         blanks(5));
  EXPECT_EQ(pipe[0].size(), 80u);
  // Two texts of 53 and 18 characters join on one line of 72.
  const std::string stars = "  " + std::string(51, '*');
  EXPECT_EQ(free_line().t(stars).t(std::string(18, '*')).lines(),
            lines_t{" " + stars + std::string(18, '*')});
}

TEST(FreeLine, WrapsAtEightyColumns) {
  const std::string one = free_double(1.0);
  const std::string two = free_double(2.0);
  // Three doubles fill 72 columns; the fourth starts a new line with its field.
  EXPECT_EQ(free_line().d(1.0).d(1.0).d(1.0).d(2.0).lines(), (lines_t{one + one + one, two}));
  // Label of 6 plus three doubles is 79 columns; an integer needs 12 more.
  EXPECT_EQ(free_line().t(" pl_d ").d(1.0).d(1.0).d(1.0).i(3).lines(),
            (lines_t{"  pl_d " + one + one + one, blanks(11) + "3"}));
  // A text that would end at column 80 with its blank fits; at 81 it moves
  // and, beginning a line, gets its blank.
  const std::string t54(54, 'a');
  EXPECT_EQ(free_line().d(1.0).t(t54 + "b").lines(), (lines_t{one + " " + t54 + "b"}));
  EXPECT_EQ(free_line().d(1.0).t(t54 + "bc").lines(), (lines_t{one, " " + t54 + "bc"}));
  // Text after text: no blank while it fits, a blank once it wraps.
  const std::string t70(70, 'x');
  EXPECT_EQ(free_line().t(t70).t("123456789").lines(), (lines_t{" " + t70 + "123456789"}));
  EXPECT_EQ(free_line().t(t70).t("1234567890").lines(), (lines_t{" " + t70, " 1234567890"}));
  // A number after a wrapped text continues on that line.
  EXPECT_EQ(free_line().t(t70).t("1234567890").i(4).lines(),
            (lines_t{" " + t70, " 1234567890" + blanks(11) + "4"}));
}

TEST(FreeLine, TextLongerThanALineIsCut) {
  const std::string s = std::string(79, 'a') + std::string(79, 'b') + "cc";
  EXPECT_EQ(free_line().i(1).t(s).lines(),
            (lines_t{blanks(11) + "1", " " + std::string(79, 'a'), " " + std::string(79, 'b'),
                     " cc"}));
  for (const auto& l : free_line().t(std::string(500, 'z')).d(0.0).lines())
    EXPECT_LE(l.size(), 80u);
}

}  // namespace
}  // namespace textout
