// HRNDM1: the in-place cumulative conversion and the draws, to the bit
// against the reference library's draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "hbook/draw.h"
#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "reference_text.h"
#include "store_access.h"
#include "textout/textout.h"

namespace {

using hbook::histogram;
using hbook::store;
using hbook_test::as_float;
using hbook_test::bits_of;
using hbook_test::data_block;
using hbook_test::find_line;
using hbook_test::hex_words;
using hbook_test::tokens;

struct fresh_store {
  textout::memory_sink console;
  ranlux::rndm_generator rndm;
  store s{console, rndm};
  fresh_store() { s.HLIMIT(2000000); }
};

// Draw lines "n value hex | k rndm hex": the value's and the RNDM number's bits.
struct draw_row {
  std::uint32_t value;
  std::uint32_t rndm;
};
std::vector<draw_row> draws_after(const std::vector<std::string>& lines, std::size_t from) {
  std::vector<draw_row> out;
  for (const std::string& l : data_block(lines, from)) {
    const auto w = hex_words(l);
    out.push_back({w.at(0), w.at(1)});
  }
  return out;
}

// The "b x w" table of the maxwellian wavelength spectrum, id 99.
void book_and_fill_99(store& s, const std::vector<std::string>& lines, std::size_t from) {
  s.HBOOK1(99, "lambda maxwellian", 50, 0.0f, 20.0f, 0.0f);
  const auto rows = data_block(lines, from);
  ASSERT_EQ(rows.size(), 50u);
  for (const std::string& l : rows) {
    const auto w = hex_words(l);
    s.HF1(99, as_float(w.at(0)), as_float(w.at(1)));
  }
}

void book_and_fill_10(store& s) {
  s.HBOOK1(10, "4 bins", 4, 0.0f, 4.0f, 0.0f);
  s.HF1(10, 0.5f, 1.0f);
  s.HF1(10, 1.5f, 2.0f);
  s.HF1(10, 2.5f, 3.0f);
  s.HF1(10, 3.5f, 4.0f);
}

TEST(HRNDM1, ReferenceDrawsOneRndmEach) {
  const auto lines = hbook_test::reference_lines("hrndm1-draws.txt");
  fresh_store f;
  ranlux::rndm_generator shadow;  // the same stream, to name the number each draw used

  book_and_fill_10(f.s);
  const auto d10 = draws_after(lines, find_line(lines, "# 20 x HRNDM1(10)"));
  ASSERT_EQ(d10.size(), 20u);
  for (std::size_t k = 0; k < d10.size(); ++k) {
    EXPECT_EQ(bits_of(shadow.RNDM()), d10[k].rndm);
    EXPECT_EQ(bits_of(f.s.HRNDM1(10)), d10[k].value) << "draw " << k + 1 << " of id 10";
  }

  book_and_fill_99(f.s, lines, find_line(lines, "# HBOOK1(99,"));
  const auto d99 = draws_after(lines, find_line(lines, "# 20 x HRNDM1(99)"));
  ASSERT_EQ(d99.size(), 20u);
  for (std::size_t k = 0; k < d99.size(); ++k) {
    EXPECT_EQ(bits_of(shadow.RNDM()), d99[k].rndm);
    EXPECT_EQ(bits_of(f.s.HRNDM1(99)), d99[k].value) << "draw " << k + 1 << " of id 99";
  }

  // The stream goes on with number 41: every draw took exactly one.
  const auto raw = data_block(lines, find_line(lines, "# 10 further raw RNDM"));
  ASSERT_EQ(raw.size(), 10u);
  for (const std::string& l : raw) EXPECT_EQ(bits_of(f.rndm.RNDM()), hex_words(l).at(0));
  EXPECT_TRUE(f.console.lines.empty());
  EXPECT_EQ(f.s.find(10)->entries, -1);
}

TEST(HRNDM1, AllZeroHistogramReportsOnceAndDrawsFlat) {
  const auto lines = hbook_test::reference_lines("hrndm1-draws.txt");
  const std::size_t run2 = find_line(lines, "# ================= RUN 2");
  const auto console = hbook_test::console_block(lines, run2);
  ASSERT_EQ(console.size(), 1u);

  fresh_store f;
  f.s.HBOOK1(5, "all zero", 10, 0.0f, 1.0f, 0.0f);
  const auto draws = draws_after(lines, find_line(lines, "# HBOOK1(5,'all zero'", run2 + 1));
  ASSERT_EQ(draws.size(), 10u);
  for (std::size_t k = 0; k < draws.size(); ++k) {
    EXPECT_EQ(bits_of(f.s.HRNDM1(5)), draws[k].value) << "draw " << k + 1;
  }
  EXPECT_EQ(f.console.lines, console);

  const histogram* h = f.s.find(5);
  const std::string entries_line = lines.at(find_line(lines, "# after the draws: HNOENT(5) ="));
  EXPECT_EQ(h->entries, std::stoi(tokens(entries_line).back()));
  const auto bins = data_block(lines, find_line(lines, "# contents of id 5 after the draws"));
  ASSERT_EQ(bins.size(), h->contents.size());
  for (const std::string& l : bins) {
    const auto b = static_cast<std::size_t>(std::stoi(tokens(l).at(0)));
    EXPECT_EQ(bits_of(h->contents[b]), hex_words(l).at(0)) << "bin " << b;
  }
}

// The dumped bins and entries of a "# histogram" block starting at or after `from`.
void expect_dump(const histogram& h, const std::vector<std::string>& lines, std::size_t from) {
  const std::size_t e = find_line(lines, "entries(HNOENT) ", from);
  EXPECT_EQ(h.entries, std::stoi(lines[e].substr(16)));
  const auto bins = data_block(lines, find_line(lines, "# bin ", from));
  ASSERT_EQ(bins.size(), h.contents.size());
  for (const std::string& l : bins) {
    const auto b = static_cast<std::size_t>(std::stoi(tokens(l).at(0)));
    EXPECT_EQ(bits_of(h.contents[b]), hex_words(l).at(0)) << "bin " << b;
  }
}

TEST(HRNDM1, FirstDrawConvertsInPlace) {
  const auto lines = hbook_test::reference_lines("after-hrndm1.txt");
  fresh_store f;
  book_and_fill_99(f.s, lines, find_line(lines, "# HBOOK1(99,"));
  {
    SCOPED_TRACE("before the draw");
    expect_dump(*f.s.find(99), lines, find_line(lines, "# === state BEFORE"));
  }
  const std::string returned = lines.at(find_line(lines, "# === HRNDM1(99) called once"));
  EXPECT_EQ(bits_of(f.s.HRNDM1(99)), hex_words(returned).at(0));
  const histogram converted = *f.s.find(99);
  {
    SCOPED_TRACE("after the draw");
    expect_dump(converted, lines, find_line(lines, "# === state AFTER"));
  }
  EXPECT_FALSE(converted.from_file);

  // A copy in cumulative form (as loaded from the file the library wrote)
  // is drawn from as it is, in a fresh program.
  fresh_store g;
  ASSERT_TRUE(hbook::store_test_access::insert(g.s, converted));
  const auto again = data_block(lines, find_line(lines, "# 5 x HRNDM1(99) on the histogram as read back"));
  ASSERT_EQ(again.size(), 5u);
  for (const std::string& l : again) EXPECT_EQ(bits_of(g.s.HRNDM1(99)), hex_words(l).at(0));
  EXPECT_EQ(g.s.find(99)->contents, converted.contents);
  EXPECT_TRUE(g.s.find(99)->from_file);  // drawing from it does not modify it
}

TEST(HRNDM1, UnknownIdGivesZeroAndTakesNoNumber) {
  const auto lines = hbook_test::reference_lines("errors.txt");
  const std::size_t c13 = find_line(lines, "# ================= case 13:");
  const auto console = hbook_test::console_block(lines, c13);
  const std::size_t ret = find_line(lines, "|### test program: HRNDM1(555) returned", c13);
  fresh_store f;
  EXPECT_EQ(bits_of(f.s.HRNDM1(555)), hex_words(lines[ret]).at(0));
  EXPECT_EQ(bits_of(f.rndm.RNDM()), hex_words(lines[ret + 1]).at(0));
  EXPECT_EQ(f.console.lines, console);
}

TEST(HRNDM1, StaleCacheAfterRebookUnderSameId) {
  // Draw, delete, book anew under the same id, fill, draw again with no other
  // access in between: the package goes straight to the draw with the binning
  // cached at the first draw and the new, unconverted contents.
  fresh_store f;
  ranlux::rndm_generator shadow;
  f.s.HBOOK1(1, "old", 4, 0.0f, 4.0f, 0.0f);
  f.s.HF1(1, 0.5f, 1.0f);
  f.s.HRNDM1(1);
  shadow.RNDM();
  f.s.HDELET(1);
  f.s.HBOOK1(1, "new", 4, 0.0f, 8.0f, 0.0f);
  f.s.HF1(1, 1.0f, 0.25f);  // contents 0, 0.25, 0, 0, 0, 0
  // r = 0.8978...: the search over 0.25, 0, 0, 0 ends at k = 4 with no rise
  // to the overflow, so the result is the old left edge xmin + 4 * 1.
  EXPECT_EQ(f.s.HRNDM1(1), 4.0f);
  shadow.RNDM();
  EXPECT_EQ(f.s.find(1)->entries, 1);
  EXPECT_EQ(f.s.find(1)->contents[1], 0.25f);
  // Any other access forces the full path, which converts: all weight in
  // bin 1 of width 2, so the draw is 2 r.
  f.s.HF1(77, 0.0f, 1.0f);
  const float r = shadow.RNDM();
  EXPECT_EQ(f.s.HRNDM1(1), static_cast<float>(2.0 * r));
  EXPECT_EQ(f.s.find(1)->entries, -1);
}

TEST(HRNDM1, StaleCacheWithFewerBinsTakesTheFullPath) {
  // The cached binning would read past the new contents: convert instead.
  fresh_store f;
  ranlux::rndm_generator shadow;
  f.s.HBOOK1(1, "old", 100, 0.0f, 1.0f, 0.0f);
  f.s.HF1(1, 0.5f, 1.0f);
  f.s.HRNDM1(1);
  shadow.RNDM();
  f.s.HDELET(1);
  f.s.HBOOK1(1, "new", 2, 0.0f, 2.0f, 0.0f);
  f.s.HF1(1, 0.5f, 3.0f);
  const float r = shadow.RNDM();
  EXPECT_EQ(f.s.HRNDM1(1), r);  // all weight in bin 1 of width 1
  EXPECT_EQ(f.s.find(1)->entries, -1);
}

TEST(HRNDM1, FillAfterConversionIsAccumulatedAgain) {
  fresh_store f;
  ranlux::rndm_generator shadow;
  f.s.HBOOK1(1, "t", 2, 0.0f, 2.0f, 0.0f);
  f.s.HF1(1, 0.5f, 1.0f);
  f.s.HF1(1, 1.5f, 1.0f);
  f.s.HRNDM1(1);  // 0.5, 1
  shadow.RNDM();
  f.s.HF1(1, 0.5f, 1.5f);  // 2, 1: the entries word moves off -1
  EXPECT_EQ(f.s.find(1)->entries, 0);
  f.s.HF1(2, 0.0f, 0.0f);  // another access
  f.s.HRNDM1(1);           // cumulative of 2, 1 -> 2, 3 -> 2/3, 1
  shadow.RNDM();
  const histogram* h = f.s.find(1);
  EXPECT_EQ(h->entries, -1);
  EXPECT_EQ(h->contents[1], 2.0f / 3.0f);
  EXPECT_EQ(h->contents[2], 1.0f);
}

TEST(HRNDM1, PackedHistogramRefusedWithOneMessagePerRun) {
  fresh_store f;
  histogram h;
  h.id = 40;
  h.dim = 1;
  h.kbits = 1;
  h.nx = 2;
  h.xmin = 0.0f;
  h.xmax = 1.0f;
  h.nbits = 8;
  h.entries = 3;
  h.contents = {0.0f, 1.0f, 2.0f, 0.0f};
  ASSERT_TRUE(hbook::store_test_access::insert(f.s, h));
  h.id = 41;
  ASSERT_TRUE(hbook::store_test_access::insert(f.s, h));
  EXPECT_EQ(f.s.HRNDM1(40), 0.0f);
  EXPECT_EQ(f.s.HRNDM1(40), 0.0f);
  EXPECT_EQ(f.s.HRNDM1(41), 0.0f);
  EXPECT_EQ(f.console.lines,
            std::vector<std::string>{" ***** ERROR in HRNDM1 : Histogram with packing : ID=      40 "});
  EXPECT_EQ(f.s.find(40)->entries, 3);
  ranlux::rndm_generator fresh;
  EXPECT_EQ(f.rndm.RNDM(), fresh.RNDM());  // no number taken
}

TEST(HRNDM1, TwoDimensionalHistogramIsRefused) {
  fresh_store f;
  f.s.HBOOK2(50, "t", 2, 0.0f, 1.0f, 2, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(f.s.HRNDM1(50), 0.0f);
  EXPECT_EQ(f.console.lines,
            std::vector<std::string>{" ***** ERROR in HRNDM1 : Not a one-dimensional histogram : ID=      50 "});
}

// Converting contents seen before under the same id reuses the earlier
// result, so each conversion is checked against a store that never drew:
// the same contents again, contents differing only in one bin's sign of
// zero or by one unit in the last place, another number of bins, and an
// empty histogram,
// whose message must come at every conversion.
TEST(HRNDM1, RepeatedConversionsEqualFirstOnes) {
  struct contents_case {
    const char* what;
    std::vector<float> bins;
  };
  const std::vector<float> base = {0.0f, 3.0f, 1.5f, 0.25f, 7.0f, 0.0f, 2.0f, 1e-30f};
  std::vector<float> neg_zero = base;
  neg_zero[0] = -0.0f;
  std::vector<float> one_ulp = base;
  one_ulp[2] = std::nextafter(one_ulp[2], 1.0f);
  const std::vector<contents_case> cases = {
      {"base", base},           {"same again", base},      {"-0 in bin 1", neg_zero},
      {"base after -0", base},  {"one ulp", one_ulp},    {"fewer bins", {1.0f, 2.0f, 3.0f}},
      {"base once more", base}, {"empty", {0.0f, 0.0f}},   {"empty again", {0.0f, 0.0f}},
  };
  // As loaded from a file, so that the bins are exactly these.
  auto fill = [](store& s, const std::vector<float>& bins) {
    histogram h;
    h.id = 7;
    h.kbits = 1;
    h.title = "slice";
    h.nx = static_cast<std::int32_t>(bins.size());
    h.xmin = 0.0f;
    h.xmax = static_cast<float>(h.nx);
    h.contents = {5.0f};  // underflow, overwritten by the conversion
    h.contents.insert(h.contents.end(), bins.begin(), bins.end());
    h.contents.push_back(6.0f);  // overflow, kept
    h.entries = h.nx;
    ASSERT_TRUE(hbook::store_test_access::insert(s, h));
  };
  fresh_store kept;
  for (const contents_case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_store fresh;
    fresh.rndm.RDMIN(kept.rndm.state());
    fill(fresh.s, c.bins);
    const float want = fresh.s.HRNDM1(7);

    kept.console.lines.clear();
    fill(kept.s, c.bins);
    const float got = kept.s.HRNDM1(7);
    EXPECT_EQ(bits_of(got), bits_of(want));
    const histogram& a = *kept.s.find(7);
    const histogram& b = *fresh.s.find(7);
    ASSERT_EQ(a.contents.size(), b.contents.size());
    for (std::size_t i = 0; i < a.contents.size(); ++i) EXPECT_EQ(bits_of(a.contents[i]), bits_of(b.contents[i])) << "cell " << i;
    EXPECT_EQ(a.entries, -1);
    EXPECT_FALSE(a.from_file);
    EXPECT_EQ(kept.console.lines, fresh.console.lines);
    kept.s.HRNDM1(1);  // another id (none there), so that the next draw of 7 takes the full path
    kept.s.HDELET(7);
  }
}

}  // namespace

namespace {

// The RNDM state whose next number is exactly r (r = k 2^-24, 0 < k < 2^24).
std::uint32_t state_before(float r) {
  std::uint32_t inv = 69069u;  // Newton steps give 69069^-1 mod 2^32
  for (int i = 0; i < 5; ++i) inv *= 2u - 69069u * inv;
  const auto next = static_cast<std::uint32_t>(std::ldexp(r, 24)) << 8;
  return next * inv;
}

}  // namespace

// A draw from contents that are still the result of a conversion starts
// from the number's place in it; it must give what the search over all bins
// gives (here: the same contents inserted as already converted), also where
// the number equals a cumulative value shared by several bins, for contents
// whose cumulative form is not ordered, and once a fill has changed them.
TEST(HRNDM1, GuidedDrawEqualsFullSearch) {
  struct contents_case {
    const char* what;
    std::vector<float> bins;
  };
  const std::vector<contents_case> contents = {
      {"plateaus", {1, 0, 0, 1, 2, 0, 0, 4}},  // 1/8 three times, 1/2 three times
      {"one half in bins 3..7", {0, 0, 1, 0, 0, 0, 0, 1}},
      {"one bin", {3}},
      {"negative bin", {2, -1, 3, 0, 4}},
      {"many bins", std::vector<float>(1000, 1.0f)},
  };
  // Numbers k 2^-24: exactly 1/8, 1/4, 1/2, 5/8, the extremes, and others.
  std::vector<float> rs;
  for (std::int32_t k : {2097152, 4194304, 8388608, 10485760, 1, 16777215, 1677721, 5033164,
                         2063597, 14706021, 32768, 8388609})
    rs.push_back(static_cast<float>(k) * 0x1p-24f);
  for (float r : rs) {
    ranlux::rndm_generator g;
    g.RDMIN(state_before(r));
    ASSERT_EQ(g.RNDM(), r);
  }
  const auto full_search = [](const std::vector<float>& cells, float r) {
    fresh_store f;
    histogram h;
    h.id = 5;
    h.dim = 1;
    h.kbits = 1;
    h.nx = static_cast<std::int32_t>(cells.size()) - 2;
    h.xmin = 0.0f;
    h.xmax = static_cast<float>(h.nx);
    h.entries = -1;
    h.contents = cells;
    EXPECT_TRUE(hbook::store_test_access::insert(f.s, h));
    f.rndm.RDMIN(state_before(r));
    return bits_of(f.s.HRNDM1(5));
  };
  for (const contents_case& cc : contents) {
    for (float r : rs) {
      SCOPED_TRACE(std::string(cc.what) + " r=" + std::to_string(r));
      const auto nx = static_cast<std::int32_t>(cc.bins.size());
      fresh_store f;
      f.s.HBOOK1(5, "t", nx, 0.0f, static_cast<float>(nx), 0.0f);
      for (std::int32_t b = 0; b < nx; ++b) f.s.HF1(5, static_cast<float>(b) + 0.5f, cc.bins[b]);
      f.rndm.RDMIN(state_before(r));
      const float converting = f.s.HRNDM1(5);
      const std::vector<float> converted = f.s.find(5)->contents;
      f.s.HF1(6, 0.0f, 1.0f);  // the next draw takes the full path
      f.rndm.RDMIN(state_before(r));
      const float again = f.s.HRNDM1(5);
      f.s.HF1(5, 0.5f, 0.25f);  // drawn from as it stands, unconverted
      f.rndm.RDMIN(state_before(r));
      const float after_fill = f.s.HRNDM1(5);
      const std::vector<float> filled = f.s.find(5)->contents;
      EXPECT_EQ(bits_of(converting), full_search(converted, r));
      EXPECT_EQ(bits_of(again), full_search(converted, r));
      EXPECT_EQ(bits_of(after_fill), full_search(filled, r));
    }
  }
}

// The draw's arithmetic taken on its own (what a caller uses to know what
// draws can give without drawing): the conversion equals the store's first
// draw to the bit, and the value for a number equals the store's draw with
// that number, on odd bin widths, plateaus whose value is a possible number,
// an empty histogram (uniform) and the copy the kinematics pre-draw makes.
TEST(HRNDM1, ArithmeticOnItsOwnGivesTheStoresDraws) {
  struct contents_case {
    const char* what;
    float xmin, xmax;
    std::vector<float> bins;
  };
  const std::vector<contents_case> contents = {
      {"plateaus", 0.0003f, 0.1003f, {1, 0, 0, 1, 2, 0, 0, 4}},
      {"uneven", -0.05f, 0.05f, {0.3f, 7.0f, 1e-3f, 0, 12.5f, 2.0f, 1e5f}},
      {"all zero", 0.0f, 0.1f, {0, 0, 0, 0}},
      {"one bin", 1.0f, 3.0f, {5}},
  };
  std::vector<float> rs;
  for (std::int32_t k : {1, 2097152, 4194304, 8388608, 10485760, 16777215, 1677721, 5033164,
                         2063597, 14706021, 32768, 8388609, 12582912, 14680064})
    rs.push_back(static_cast<float>(k) * 0x1p-24f);

  const auto check = [&](store& s, ranlux::rndm_generator& g, std::int32_t id, const char* what) {
    SCOPED_TRACE(what);
    histogram mine = *s.find(id);
    const bool zero = hbook::to_cumulative(mine.contents.data(), mine.nx);
    g.RDMIN(state_before(rs[0]));
    s.HRNDM1(id);  // converts
    const histogram& h = *s.find(id);
    ASSERT_EQ(h.contents.size(), mine.contents.size());
    for (std::size_t i = 0; i < h.contents.size(); ++i)
      EXPECT_EQ(bits_of(mine.contents[i]), bits_of(h.contents[i])) << "cell " << i;
    EXPECT_EQ(zero, std::string(what) == "all zero");
    for (float r : rs) {
      g.RDMIN(state_before(r));
      EXPECT_EQ(bits_of(hbook::draw_value(mine, r)), bits_of(s.HRNDM1(id))) << "r=" << r;
    }
  };
  for (const contents_case& cc : contents) {
    fresh_store f;
    const auto nx = static_cast<std::int32_t>(cc.bins.size());
    f.s.HBOOK1(5, "t", nx, cc.xmin, cc.xmax, 0.0f);
    histogram h = *f.s.find(5);
    for (std::int32_t b = 0; b < nx; ++b) h.contents[static_cast<std::size_t>(b) + 1] = cc.bins[b];
    f.s.HDELET(5);
    ASSERT_TRUE(hbook::store_test_access::insert(f.s, h));
    check(f.s, f.rndm, 5, cc.what);
  }
  // The pre-draw's copy of a q distribution: bins 0..69 of 100 from 0 to 0.1.
  fresh_store f;
  f.s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
  for (int b = 1; b <= 100; ++b) f.s.HF1(699, (b - 0.5f) * 0.001f, static_cast<float>(b * b % 37));
  f.s.HCOPYR(699, 302, " ", 0, 69, 0, 0, " ");
  check(f.s, f.rndm, 302, "copy of bins 0..69");
}
