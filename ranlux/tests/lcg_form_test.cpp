// The jump form (576-bit LCG) against the step-by-step generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "ranlux/lcg576.h"
#include "ranlux/ranlux.h"
#include "ranlux/tests/reference_file.h"
#include "textout/textout.h"

namespace {

using ranlux::lcg576::number;
using u64 = std::uint64_t;

// ---- a slow, obviously right modular arithmetic for comparison ----------

const number m_ref = [] {
  number m;  // 2^576 - 2^240 + 1
  for (auto& l : m.limb) l = ~u64{0};
  m.limb[3] = ~u64{0} << 48;
  m.limb[0] = 1;
  m.limb[1] = m.limb[2] = 0;
  return m;
}();

bool geq(const number& x, const number& y) {
  for (int i = 8; i >= 0; --i)
    if (x.limb[i] != y.limb[i]) return x.limb[i] > y.limb[i];
  return true;
}
// x + y with the bit carried out of 2^576.
bool add(number& x, const number& y) {
  u64 c = 0;
  for (int i = 0; i < 9; ++i) {
    const u64 s = x.limb[i] + y.limb[i];
    const u64 c1 = s < x.limb[i];
    x.limb[i] = s + c;
    c = c1 | (x.limb[i] < s);
  }
  return c != 0;
}
void sub(number& x, const number& y) {
  u64 b = 0;
  for (int i = 0; i < 9; ++i) {
    const u64 d = x.limb[i] - y.limb[i];
    const u64 b1 = x.limb[i] < y.limb[i];
    x.limb[i] = d - b;
    b = b1 | (d < b);
  }
}
// (x + y) mod m for x, y < m.
number add_mod(number x, const number& y) {
  if (add(x, y) || geq(x, m_ref)) sub(x, m_ref);
  return x;
}
number reduce(number x) {
  while (geq(x, m_ref)) sub(x, m_ref);
  return x;
}
// Double-and-add over the bits of y.
number mul_mod_ref(const number& x0, const number& y) {
  const number x = reduce(x0);
  number r;
  for (int bit = 575; bit >= 0; --bit) {
    r = add_mod(r, r);
    if ((y.limb[bit / 64] >> (bit % 64)) & 1) r = add_mod(r, x);
  }
  return r;
}

number random_number(std::mt19937_64& g) {
  number x;
  for (auto& l : x.limb) l = g();
  return x;
}

// ---- the subtract-with-borrow state as plain words ----------------------

struct swb {
  std::uint32_t w[24];  // oldest first
  std::uint32_t c;
  std::uint32_t step() {
    std::int32_t d = static_cast<std::int32_t>(w[14]) - static_cast<std::int32_t>(w[0]) -
                     static_cast<std::int32_t>(c);
    c = d < 0;
    if (d < 0) d += 1 << 24;
    for (int j = 0; j < 23; ++j) w[j] = w[j + 1];
    w[23] = static_cast<std::uint32_t>(d);
    return w[23];
  }
};

number to_lcg(const swb& s) { return ranlux::lcg576::to_lcg(ranlux::lcg576::pack(s.w), s.c); }

swb unpacked(const number& y, std::uint32_t c) {
  swb s;
  ranlux::lcg576::unpack(y, s.w);
  s.c = c;
  return s;
}

swb random_state(std::mt19937_64& g) {
  swb s;
  for (auto& v : s.w) v = g() & 0xffffff;
  s.c = g() & 1;
  return s;
}

TEST(Lcg576, MultiplicationModM) {
  std::mt19937_64 g(7);
  std::vector<std::pair<number, number>> cases;
  number top, m_minus_1 = m_ref, one, zero;
  for (auto& l : top.limb) l = ~u64{0};
  m_minus_1.limb[0] = 0;
  one.limb[0] = 1;
  cases.push_back({top, top});
  cases.push_back({m_minus_1, m_minus_1});
  cases.push_back({m_ref, top});
  cases.push_back({m_minus_1, one});
  cases.push_back({zero, top});
  for (int i = 0; i < 200; ++i) cases.push_back({random_number(g), random_number(g)});
  for (int i = 0; i < 50; ++i) {  // values just below and above m
    number x = m_ref;
    x.limb[0] = g() & 0xff;
    cases.push_back({x, random_number(g)});
  }
  for (const auto& [x, y] : cases) ASSERT_EQ(ranlux::lcg576::mul_mod(x, y), mul_mod_ref(x, y));

  // a is the inverse of 2^24, b^24 = 2^240 - 1 is the inverse of a^24.
  number b;
  b.limb[0] = 1 << 24;
  EXPECT_EQ(ranlux::lcg576::mul_mod(ranlux::lcg576::steps_multiplier(1), b), one);
  EXPECT_EQ(ranlux::lcg576::mul_mod(ranlux::lcg576::steps_multiplier(24),
                                    ranlux::lcg576::back_24_multiplier()),
            one);
  EXPECT_EQ(ranlux::lcg576::steps_multiplier(223),
            ranlux::lcg576::mul_mod(ranlux::lcg576::steps_multiplier(200),
                                    ranlux::lcg576::steps_multiplier(23)));
}

// Z of the state k steps on is a^k Z; back from Z, the words give the same
// future and the newest ten are the true ones.
TEST(Lcg576, StateAndLcgValueCorrespond) {
  std::mt19937_64 g(11);
  for (int trial = 0; trial < 300; ++trial) {
    swb s = random_state(g);
    const number z0 = to_lcg(s);
    const int k = static_cast<int>(g() % 500);
    for (int i = 0; i < k; ++i) s.step();
    const number z = to_lcg(s);
    ASSERT_EQ(ranlux::lcg576::mul_mod(z0, ranlux::lcg576::steps_multiplier(k)), z);

    number y;
    ASSERT_TRUE(ranlux::lcg576::from_lcg(z, y));
    swb r = unpacked(y, 0);
    for (int j = 14; j < 24; ++j) ASSERT_EQ(r.w[j], s.w[j]) << j;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r.step(), s.step()) << i;
  }
}

// The 24 numbers after a state, with either carry, and the carry after them.
TEST(Lcg576, Next24IsTwentyFourSteps) {
  std::mt19937_64 g(3);
  for (int trial = 0; trial < 400; ++trial) {
    swb s = random_state(g);
    if (trial < 4) {  // all-zero and all-ones words: borrows run the whole way
      for (auto& v : s.w) v = trial < 2 ? 0 : 0xffffff;
      s.c = trial & 1;
    }
    std::uint32_t c = s.c;
    const number x = ranlux::lcg576::next_24(ranlux::lcg576::pack(s.w), c);
    for (int k = 0; k < 24; ++k) ASSERT_EQ(ranlux::lcg576::word(x, k), s.step()) << trial;
    ASSERT_EQ(c, s.c) << trial;
  }
}

// A state whose low fourteen words are zero (carry clear): the carry-0
// reading of its Z has different newest words, and says so.
TEST(Lcg576, UnsettledNewestWordsAreFlagged) {
  std::mt19937_64 g(5);
  for (std::uint32_t low : {0u, 1u}) {
    swb s = random_state(g);
    for (int j = 0; j < 14; ++j) s.w[j] = 0;
    s.w[0] = low;
    s.c = 0;
    number y;
    EXPECT_FALSE(ranlux::lcg576::from_lcg(to_lcg(s), y));
    if (low == 0) {
      EXPECT_EQ(ranlux::lcg576::word(y, 23), s.w[23] - (s.w[14] == 0 ? 1 : 0));
    }
  }
  swb s = random_state(g);
  for (int j = 0; j < 14; ++j) s.w[j] = 0xffffff;
  s.c = 1;
  number y;
  EXPECT_FALSE(ranlux::lcg576::from_lcg(to_lcg(s), y));
}

// Blocks at such LCG values: the words must be those of the state that raw
// steps reach there, here run 48 steps on from any state with value b^48 z.
TEST(Lcg576, BlockAtUnsettledValues) {
  std::mt19937_64 g(9);
  const number back48 = ranlux::lcg576::mul_mod(ranlux::lcg576::back_24_multiplier(),
                                                ranlux::lcg576::back_24_multiplier());
  for (int kind = 0; kind < 3; ++kind) {
    swb s = random_state(g);
    for (int j = 0; j < 14; ++j) s.w[j] = kind == 2 ? 0xffffff : 0;
    s.w[0] = kind == 1 ? 1 : s.w[0];
    s.c = kind == 2 ? 1 : 0;
    const number z = to_lcg(s);
    number y, x;
    ASSERT_FALSE(ranlux::lcg576::from_lcg(z, y));
    ranlux::lcg576::block_at(z, y, x);

    number e;
    ranlux::lcg576::from_lcg(ranlux::lcg576::mul_mod(z, back48), e);
    swb r = unpacked(e, 0);
    for (int k = 0; k < 48; ++k) r.step();
    for (int j = 14; j < 24; ++j)
      ASSERT_EQ(ranlux::lcg576::word(y, j), r.w[j]) << kind << " word " << j;
    for (int k = 0; k < 24; ++k)
      ASSERT_EQ(ranlux::lcg576::word(x, k), r.step()) << kind << " number " << k;
  }
}

// ---- the generator in its two forms --------------------------------------

struct stream_pair {
  textout::memory_sink console;
  ranlux::ranlux_generator plain{console, ranlux::skip_form::plain};
  ranlux::ranlux_generator fast{console, ranlux::skip_form::lcg};
};

// Draw n numbers from both in the given vector lengths (cycled); returns the
// number of padded values seen, fails at the first difference.
long compare_streams(stream_pair& s, long n, const std::vector<int>& lengths) {
  const int longest = *std::max_element(lengths.begin(), lengths.end());
  std::vector<float> a(longest), b(longest);
  long padded = 0;
  std::size_t li = 0;
  for (long done = 0; done < n;) {
    const int len = static_cast<int>(std::min<long>(lengths[li++ % lengths.size()], n - done));
    s.plain.RANLUX(a.data(), len);
    s.fast.RANLUX(b.data(), len);
    for (int i = 0; i < len; ++i) {
      if (ranlux_test::float_bits(a[i]) != ranlux_test::float_bits(b[i])) {
        ADD_FAILURE() << "number " << done + i + 1 << ": " << a[i] << " vs " << b[i];
        return padded;
      }
      padded += a[i] < 0x1p-12f;
    }
    done += len;
  }
  int p[4], f[4];
  s.plain.RLUXAT(p[0], p[1], p[2], p[3]);
  s.fast.RLUXAT(f[0], f[1], f[2], f[3]);
  EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(f, f + 4));
  return padded;
}

TEST(RanluxLcgForm, SameStreamAsStepByStep) {
  struct run {
    int lux, ins;
    long n;
  };
  const std::vector<run> runs = {
      {3, 0, 2'000'000},       {3, 12345, 2'000'000}, {3, 1, 1'000'000},
      {3, 2147483647, 1'000'000}, {0, 59, 300'000},    {1, 3478577, 300'000},
      {2, 7, 300'000},         {4, 7674985, 300'000}, {75, 0, 300'000},
      {2000, 99, 100'000},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(testing::Message() << "lux " << r.lux << " seed " << r.ins);
    stream_pair s;
    s.plain.RLUXGO(r.lux, r.ins, 0, 0);
    s.fast.RLUXGO(r.lux, r.ins, 0, 0);
    const long padded = compare_streams(s, r.n, {7, 4, 3, 7, 4, 1, 24, 30});
    if (r.n >= 1'000'000) {
      EXPECT_GT(padded, 100);
    }
  }
}

TEST(RanluxLcgForm, SameWithoutRlugoAndAfterRestart) {
  stream_pair s;
  compare_streams(s, 100'000, {7});
  // Restarts inside a block, at its start, and at an impossible point.
  for (int k1 : {161840, 223 * 1000, 223 * 1000 + 23, 223 * 1000 + 24, 5}) {
    SCOPED_TRACE(k1);
    stream_pair t;
    t.plain.RLUXGO(3, 4242, k1, 0);
    t.fast.RLUXGO(3, 4242, k1, 0);
    compare_streams(t, 50'000, {4, 3});
  }
  stream_pair u;
  u.plain.RLUXGO(4, 7674985, 161840, 0);
  u.fast.RLUXGO(4, 7674985, 161840, 0);
  compare_streams(u, 50'000, {200});
}

// Past 10^9 raw steps the counters roll into K2; a restart from them
// continues the stream.
TEST(RanluxLcgForm, RestartPastOneGigaStep) {
  textout::memory_sink console;
  ranlux::ranlux_generator g(console);
  g.RLUXGO(4, 31415, 0, 0);
  std::vector<float> v(1000);
  int lux, ins, k1 = 0, k2 = 0;
  while (k2 == 0) {
    g.RANLUX(v.data(), 997);
    g.RLUXAT(lux, ins, k1, k2);
  }
  EXPECT_EQ(k2, 1);
  EXPECT_LT(k1, 1'000'000'000);
  ranlux::ranlux_generator h(console);
  h.RLUXGO(4, 31415, k1, k2);
  std::vector<float> w(1000);
  g.RANLUX(v.data(), 1000);
  h.RANLUX(w.data(), 1000);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(ranlux_test::float_bits(v[i]), ranlux_test::float_bits(w[i])) << i;
}

// Long check, run by hand (about twenty seconds):
//   build/tests/ranlux_tests --gtest_also_run_disabled_tests
//       --gtest_filter='*DISABLED_LongStreams*'
TEST(RanluxLcgForm, DISABLED_LongStreams) {
  for (int ins : {0, 1, 12345, 2147483647, 987654321}) {
    SCOPED_TRACE(ins);
    stream_pair s;
    s.plain.RLUXGO(3, ins, 0, 0);
    s.fast.RLUXGO(3, ins, 0, 0);
    const long padded = compare_streams(s, 100'000'000, {7, 4, 3, 4, 4, 3});
    std::printf("level 3 seed %d: 10^8 numbers equal, %ld padded\n", ins, padded);
  }
  for (int lux : {0, 4, 75}) {
    SCOPED_TRACE(lux);
    stream_pair s;
    s.plain.RLUXGO(lux, 4711, 0, 0);
    s.fast.RLUXGO(lux, 4711, 0, 0);
    const long padded = compare_streams(s, 10'000'000, {7, 4, 3});
    std::printf("lux %d seed 4711: 10^7 numbers equal, %ld padded\n", lux, padded);
  }
  // One giga-step restart against the step-by-step form.
  stream_pair s;
  s.plain.RLUXGO(3, 777, 1'000'000 * 223 % 1'000'000'000 + 5, 1);
  s.fast.RLUXGO(3, 777, 1'000'000 * 223 % 1'000'000'000 + 5, 1);
  compare_streams(s, 1'000'000, {7});
}

}  // namespace
