#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ranlux/ranlux.h"
#include "ranlux/tests/reference_file.h"
#include "textout/textout.h"

namespace {

using ranlux::ranlux_generator;
using ranlux_test::float_bits;

const ranlux_test::ranlux_listing& listing() {
  static const auto r =
      ranlux_test::read_ranlux_listing(std::string(LHE_FIXTURES_DIR) + "/ranlux.txt");
  return r;
}

// Every check holds for the step-by-step form and the jump form alike.
class Ranlux : public testing::TestWithParam<ranlux::skip_form> {};
INSTANTIATE_TEST_SUITE_P(Forms, Ranlux,
                         testing::Values(ranlux::skip_form::plain, ranlux::skip_form::lcg),
                         [](const auto& info) {
                           return info.param == ranlux::skip_form::plain ? "plain" : "lcg";
                         });

std::vector<float> draw(ranlux_generator& g, int n, int chunk) {
  std::vector<float> v(n);
  for (int i = 0; i < n; i += chunk) g.RANLUX(v.data() + i, std::min(chunk, n - i));
  return v;
}

std::string fixed(float v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", digits, static_cast<double>(v));
  return buf;
}

// Published test values, printed to eight decimals: numbers 1-5 and 101-105.
struct published_case {
  const char* name;
  int lux, ins;  // lux < -1: no RLUXGO at all
  std::vector<std::string> first, hundred;
};

const std::vector<std::string> default_first = {"0.53981817", "0.76155043", "0.06029940",
                                                "0.79600263", "0.30631220"};
const std::vector<std::string> p389_first = {"0.94589490", "0.47347850", "0.95152789",
                                             "0.42971975", "0.09127384"};

TEST_P(Ranlux, PublishedValues) {
  const std::vector<published_case> cases = {
      {"default", -2, 0, default_first,
       {"0.43156743", "0.03774416", "0.24897110", "0.00147784", "0.90274453"}},
      {"level 0", 0, 0, default_first,
       {"0.41538775", "0.05330932", "0.58195311", "0.91397446", "0.67034441"}},
      {"p 389 seed 1", 389, 1, p389_first,
       {"0.02618265", "0.03775346", "0.97274780", "0.13302165", "0.43126065"}},
      {"p 75", 75, 0, default_first,
       {"0.25600731", "0.23443210", "0.59164381", "0.59035838", "0.07011414"}},
      {"level 3 seed 1", 3, 1, p389_first,
       {"0.53172261", "0.93949240", "0.83570957", "0.77069640", "0.83569026"}},
      {"level 3 seed 12345", 3, 12345,
       {"0.07540631", "0.14675230", "0.62305766", "0.93518561", "0.83672810"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    textout::memory_sink console;
    ranlux_generator g(console, GetParam());
    if (c.lux >= -1) g.RLUXGO(c.lux, c.ins, 0, 0);
    const auto v = draw(g, 105, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fixed(v[i], 8), c.first[i]) << "number " << i + 1;
    for (std::size_t i = 0; i < c.hundred.size(); ++i)
      EXPECT_EQ(fixed(v[100 + i], 8), c.hundred[i]) << "number " << 101 + i;
  }
}

// 10 x 1000 numbers at level 4, save with RLUXAT, restart from the saved
// counters; an impossible restart point is reported.
TEST_P(Ranlux, RestartFromSavedCounters) {
  textout::memory_sink console;
  ranlux_generator g(console, GetParam());
  g.RLUXGO(4, 7674985, 0, 0);
  std::vector<float> v(1000);
  for (int i = 0; i < 10; ++i) g.RANLUX(v.data(), 1000);
  int lux, ins, k1, k2;
  g.RLUXAT(lux, ins, k1, k2);
  EXPECT_EQ(lux, 4);
  EXPECT_EQ(ins, 7674985);
  EXPECT_EQ(k1, 161840);
  EXPECT_EQ(k2, 0);

  // The next 200 numbers: the first and the last of them.
  const auto next_two = [&](ranlux_generator& r) {
    std::vector<float> w(200);
    r.RANLUX(w.data(), 200);
    return std::pair{fixed(w[0], 6), fixed(w[199], 6)};
  };
  const std::pair<std::string, std::string> expected{"0.019648", "0.590586"};
  EXPECT_EQ(next_two(g), expected);

  textout::memory_sink console2;
  ranlux_generator h(console2, GetParam());
  h.RLUXGO(4, 7674985, 161840, 0);
  EXPECT_EQ(console2.lines, (std::vector<std::string>{
                                " RANLUX LUXURY LEVEL SET BY RLUXGO : 4     P= 389",
                                " RANLUX INITIALIZED BY RLUXGO FROM SEEDS     7674985      161840"
                                "           0"}));
  EXPECT_EQ(next_two(h), expected);

  textout::memory_sink console3;
  ranlux_generator e(console3, GetParam());
  e.RLUXGO(4, 11111, 31, 0);
  ASSERT_EQ(console3.lines.size(), 4u);
  EXPECT_EQ(console3.lines[2], "  Error in RESTARTING with RLUXGO:");
  EXPECT_EQ(console3.lines[3],
            "  The values      11111         31          0 cannot occur at luxury level    4");
}

// A restart anywhere inside a delivered block continues the stream exactly,
// whatever vector lengths brought it there.
TEST_P(Ranlux, RestartMidBlockContinuesStream) {
  for (int lux : {0, 1, 3, 100}) {
    SCOPED_TRACE(lux);
    textout::memory_sink console;
    ranlux_generator g(console, GetParam());
    g.RLUXGO(lux, 991, 0, 0);
    const auto head = draw(g, 1237, 13);
    int l, ins, k1, k2;
    g.RLUXAT(l, ins, k1, k2);
    const auto tail = draw(g, 300, 7);

    ranlux_generator h(console, GetParam());
    h.RLUXGO(lux, 991, k1, k2);
    const auto again = draw(h, 300, 300);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(float_bits(again[i]), float_bits(tail[i])) << i;
    int l2, ins2, k1b, k2b;
    h.RLUXAT(l2, ins2, k1b, k2b);
    g.RLUXAT(l, ins, k1, k2);
    EXPECT_EQ(std::vector<int>({l2, ins2, k1b, k2b}), std::vector<int>({l, ins, k1, k2}));
  }
}

TEST_P(Ranlux, ConsoleLinesOfReference) {
  const auto& ref = listing().console;
  struct call {
    const char* marker;
    int lux, ins, k1;
  };
  const std::vector<call> calls = {
      {"CALL RLUXGO(3,12345,0,0)", 3, 12345, 0}, {"CALL RLUXGO(3,0,0,0)", 3, 0, 0},
      {"CALL RLUXGO(3,-5,0,0)", 3, -5, 0},       {"CALL RLUXGO(3,12345,100,0)", 3, 12345, 100},
      {"CALL RLUXGO(7,12345,0,0)", 7, 12345, 0}, {"CALL RLUXGO(223,12345,0,0)", 223, 12345, 0},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.marker);
    ASSERT_EQ(ref.count(c.marker), 1u);
    textout::memory_sink console;
    ranlux_generator g(console, GetParam());
    g.RLUXGO(c.lux, c.ins, c.k1, 0);
    EXPECT_EQ(console.lines, ref.at(c.marker));
  }

  const char* first = "first CALL RANLUX(RVEC,7) without any prior RLUXGO";
  ASSERT_EQ(ref.count(first), 1u);
  textout::memory_sink console;
  ranlux_generator g(console, GetParam());
  float v[7];
  g.RANLUX(v, 7);
  EXPECT_EQ(console.lines, ref.at(first));
  g.RANLUX(v, 7);
  EXPECT_EQ(console.lines.size(), 2u) << "nothing printed per call";
}

TEST_P(Ranlux, OtherConsoleLines) {
  struct call {
    int lux;
    std::vector<std::string> lines;
  };
  const std::vector<call> calls = {
      {75, {" RANLUX P-VALUE SET BY RLUXGO TO:   75"}},
      {2000, {" RANLUX P-VALUE SET BY RLUXGO TO: 2000"}},
      {-1, {" RANLUX LUXURY LEVEL SET BY RLUXGO : 3     P= 223"}},
      {0, {" RANLUX LUXURY LEVEL SET BY RLUXGO : 0     P=  24"}},
      {24, {" RANLUX LUXURY LEVEL SET BY RLUXGO : 0     P=  24"}},
      {23,
       {" RANLUX ILLEGAL LUXURY RLUXGO:      23",
        " RANLUX LUXURY LEVEL SET BY RLUXGO : 4     P= 389"}},
      {2001,
       {" RANLUX ILLEGAL LUXURY RLUXGO:    2001",
        " RANLUX LUXURY LEVEL SET BY RLUXGO : 4     P= 389"}},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.lux);
    textout::memory_sink console;
    ranlux_generator g(console, GetParam());
    g.RLUXGO(c.lux, 0, 0, 0);
    auto want = c.lines;
    want.push_back(" RANLUX INITIALIZED BY RLUXGO FROM DEFAULT SEED");
    EXPECT_EQ(console.lines, want);
  }
}

// Every level starts with the same 24 numbers; illegal levels run at level 4.
TEST_P(Ranlux, LevelsShareFirstBlock) {
  textout::memory_sink console;
  ranlux_generator ref(console, GetParam());
  ref.RLUXGO(4, 77, 0, 0);
  const auto r = draw(ref, 60, 60);
  for (int lux : {0, 1, 2, 3, 25, 2000, 7, 3000}) {
    SCOPED_TRACE(lux);
    ranlux_generator g(console, GetParam());
    g.RLUXGO(lux, 77, 0, 0);
    const auto v = draw(g, 60, 60);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(float_bits(v[i]), float_bits(r[i])) << i;
    const bool level4 = lux == 7 || lux == 3000;
    EXPECT_EQ(float_bits(v[24]) == float_bits(r[24]), level4);
    int l, ins, k1, k2;
    g.RLUXAT(l, ins, k1, k2);
    EXPECT_EQ(l, level4 ? 4 : lux);
  }
}

TEST_P(Ranlux, SequencesOfReferenceToTheBit) {
  const auto& seqs = listing().sequence;
  ASSERT_EQ(seqs.size(), 5u);
  for (const auto& [ins, values] : seqs) {
    SCOPED_TRACE(ins);
    ASSERT_EQ(values.size(), 30u);
    for (int chunk : {7, 1, 30}) {
      textout::memory_sink console;
      ranlux_generator g(console, GetParam());
      g.RLUXGO(3, ins, 0, 0);
      const auto v = draw(g, 35, chunk);
      for (const auto& ref : values)
        ASSERT_EQ(float_bits(v[ref.n - 1]), ref.bits) << "n=" << ref.n << " chunk " << chunk;
    }
  }
  textout::memory_sink console;
  ranlux_generator g(console, GetParam());
  const auto v = draw(g, 35, 7);
  ASSERT_EQ(listing().first_call.size(), 30u);
  for (const auto& ref : listing().first_call)
    ASSERT_EQ(float_bits(v[ref.n - 1]), ref.bits) << "n=" << ref.n;
}

// Numbers below 2^-12 take their low bits from the word nine steps back.
TEST_P(Ranlux, PaddedSmallNumbers) {
  const auto& ref = listing();
  ASSERT_EQ(ref.long_run.size(), 16u);
  ASSERT_EQ(ref.small.size(), 10u);
  textout::memory_sink console;
  ranlux_generator g(console, GetParam());
  g.RLUXGO(3, 0, 0, 0);
  std::vector<float> v(200000);
  g.RANLUX(v.data(), 200000);
  for (const auto& r : ref.long_run) EXPECT_EQ(float_bits(v[r.n - 1]), r.bits) << "n=" << r.n;
  for (const auto& r : ref.small) EXPECT_EQ(float_bits(v[r.n - 1]), r.bits) << "n=" << r.n;
  EXPECT_EQ(v[10757], 0x1.966878p-15f);  // u = 812, x_{n-9} = 13693142
  long small = 0, first_small = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    ASSERT_GT(v[i], 0.0f);
    ASSERT_LT(v[i], 1.0f);
    if (v[i] < 0x1p-12f && small++ == 0) first_small = static_cast<long>(i) + 1;
  }
  EXPECT_EQ(small, ref.small_count);
  EXPECT_EQ(first_small, 10758);
}

// The padding ends below 2^12: u = 4095 takes the word nine raw steps back
// (x_{n-9}) as its low bits, u = 4096 is exact.
TEST_P(Ranlux, PaddingStopsAtTwoToTheTwelve) {
  struct row {
    int seed, n;
    float value;
  };
  const row rows[] = {
      // u = 4095, x_{n-9} = 3886733: 4095 2^-24 + 3886733 2^-48 rounds to
      // (4095 4096 + 949) 2^-36 (3886733 / 4096 = 948.9).
      {2076708, 47, 0x1.ffe76ap-13f},
      // u = 4096: 2^-12, the padding (x_{n-9} = 14986234) would give 0x1.000e4ap-12.
      {1680432, 42, 0x1p-12f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.seed);
    textout::memory_sink console;
    ranlux_generator g(console, GetParam());
    g.RLUXGO(3, r.seed, 0, 0);
    const auto v = draw(g, r.n, 7);
    EXPECT_EQ(float_bits(v[r.n - 1]), float_bits(r.value));
  }
}

// Counters: delivered and skipped raw steps, rolled into K2 at 10^9.
TEST_P(Ranlux, CountersAndOddInput) {
  textout::memory_sink console;
  ranlux_generator g(console, GetParam());
  g.RLUXGO(3, 5, 0, 0);
  std::vector<float> v(50);
  g.RANLUX(v.data(), 24);  // one full block: 24 + 199
  int l, ins, k1, k2;
  g.RLUXAT(l, ins, k1, k2);
  EXPECT_EQ(std::vector<int>({l, ins, k1, k2}), std::vector<int>({3, 5, 223, 0}));

  // Non-positive lengths deliver nothing and leave the counters alone.
  g.RANLUX(v.data(), 0);
  g.RANLUX(v.data(), -5);
  g.RLUXAT(l, ins, k1, k2);
  EXPECT_EQ(k1, 223);

  // Default seed reported by RLUXAT for a zero or negative seed.
  ranlux_generator d(console, GetParam());
  d.RLUXGO(2, -9, 0, 0);
  d.RLUXAT(l, ins, k1, k2);
  EXPECT_EQ(std::vector<int>({l, ins, k1, k2}), std::vector<int>({2, 314159265, 0, 0}));

  // Negative restart counters are reported and the stream starts afresh.
  textout::memory_sink c2;
  ranlux_generator n(c2, GetParam());
  n.RLUXGO(3, 12345, -5, 0);
  ASSERT_EQ(c2.lines.size(), 4u);
  EXPECT_EQ(c2.lines[3],
            "  The values      12345         -5          0 cannot occur at luxury level    3");
  n.RLUXAT(l, ins, k1, k2);
  EXPECT_EQ(std::vector<int>({l, ins, k1, k2}), std::vector<int>({3, 12345, 0, 0}));
  const auto a = draw(n, 30, 30);
  ASSERT_EQ(listing().sequence.count(12345), 1u);
  for (const auto& r : listing().sequence.at(12345))
    EXPECT_EQ(float_bits(a[r.n - 1]), r.bits) << "n=" << r.n;
}

// The step count reaching exactly 10^9 rolls into K2: K1 = 0, K2 = 1. At
// level 3 the count only ever passes 10^9 (10^9 mod 223 = 208 falls among
// the skipped steps); at level 1 (p = 48) blocks start at 999999936 and
// 999999984, and 10^9 follows the 16th number of the second. Restarted 20
// numbers into the first, 19 numbers (4, the 24 skipped steps, 15) take the
// count to 999999999. The counters are the same in both forms; only the jump
// form is run here, the step-by-step restart alone would take a second.
TEST(RanluxCounters, CountReachingOneGigaStepCarries) {
  textout::memory_sink console;
  ranlux_generator g(console, ranlux::skip_form::lcg);
  g.RLUXGO(1, 2718, 999999956, 0);
  float v[19];
  int l, ins, k1, k2;
  g.RANLUX(v, 19);
  g.RLUXAT(l, ins, k1, k2);
  EXPECT_EQ(std::vector<int>({l, ins, k1, k2}), std::vector<int>({1, 2718, 999999999, 0}));
  g.RANLUX(v, 1);
  g.RLUXAT(l, ins, k1, k2);
  EXPECT_EQ(std::vector<int>({k1, k2}), std::vector<int>({0, 1}));
  g.RANLUX(v, 1);
  g.RLUXAT(l, ins, k1, k2);
  EXPECT_EQ(std::vector<int>({k1, k2}), std::vector<int>({1, 1}));
}

}  // namespace
