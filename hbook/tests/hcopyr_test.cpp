// HCOPYR: the copy of a bin range, its binning arithmetic and the draws
// from it, against the reference library; its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "reference_text.h"
#include "textout/textout.h"

namespace {

using hbook::histogram;
using hbook::store;
using hbook_test::as_float;
using hbook_test::bits_of;
using hbook_test::data_block;
using hbook_test::find_line;
using hbook_test::hex_words;
using hbook_test::starts_with;
using hbook_test::tokens;

// console and rndm are declared before s so that both exist when s is built from them; keep that
// member order.
struct fresh_store {
  textout::memory_sink console;
  ranlux::rndm_generator rndm;
  store s{console, rndm};
  fresh_store() { s.HLIMIT(2000000); }
};

// The q distribution, id 699, booked and filled as the reference program did.
void book_q_distribution(store& s) {
  // Static, so the reference file is read once and shared by every call in the run.
  static const std::vector<std::string> lines = hbook_test::reference_lines("sqw-like.txt");
  s.HBOOK1(699, "q distribution", 100, 0.0f, 0.1f, 0.0f);
  // Each row after the marker holds two hex words, the float bits of x and of the weight, in the
  // order the reference program filled them.
  const auto rows = data_block(lines, find_line(lines, "# fills of id 699"));
  ASSERT_EQ(rows.size(), 100u);
  for (const std::string& l : rows) {
    const auto w = hex_words(l);
    s.HF1(699, as_float(w.at(0)), as_float(w.at(1)));
  }
}

// Returns the first hex word of the first line with this prefix, searching from index `from`, so
// float fields are compared bit for bit.
std::uint32_t hex_after(const std::vector<std::string>& lines, std::string_view prefix,
                        std::size_t from) {
  return hex_words(lines.at(find_line(lines, prefix, from))).at(0);
}

TEST(HCOPYR, EveryReferenceCaseWithItsDraws) {
  const auto lines = hbook_test::reference_lines("hcopyr.txt");
  // The two captures are the first and last source bins of a case; every other line is skipped, so
  // each header starts one case.
  const std::regex head(R"(^# =+ HCOPYR\(699,302,' ',(\d+),(\d+),0,0,' '\) =+$)");
  int cases = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, head)) continue;
    const int first = std::stoi(m[1]), last = std::stoi(m[2]);
    SCOPED_TRACE(lines[i]);
    ++cases;

    // A new store per case keeps the generator, the console and id 302 from leaking between cases.
    fresh_store f;
    book_q_distribution(f.s);
    const std::vector<float> source = f.s.find(699)->contents;
    f.s.HCOPYR(699, 302, " ", first, last, 0, 0, " ");
    const histogram* h = f.s.find(302);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nx, std::stoi(lines.at(find_line(lines, "nx ", i)).substr(3)));
    EXPECT_EQ(bits_of(h->xmin), hex_after(lines, "xmin ", i));
    EXPECT_EQ(bits_of(h->xmax), hex_after(lines, "xmax ", i));
    const std::string title_line = lines.at(find_line(lines, "title [", i));
    // Seven characters skip "title [", the text ends at the last ']', and trailing blanks are
    // dropped to match the stored title.
    std::string title = title_line.substr(7, title_line.rfind(']') - 7);
    while (!title.empty() && title.back() == ' ') title.pop_back();
    EXPECT_EQ(h->title, title);
    // 16 is the length of "entries(HNOENT) ", so stoi reads the number after it.
    EXPECT_EQ(h->entries, std::stoi(lines.at(find_line(lines, "entries(HNOENT) ", i)).substr(16)));
    const auto bins = data_block(lines, find_line(lines, "# bin ", i));
    ASSERT_EQ(bins.size(), h->contents.size());
    for (const std::string& l : bins) {
      // The first token of each row is the copy's bin index into contents.
      const auto b = static_cast<std::size_t>(std::stoi(tokens(l).at(0)));
      EXPECT_EQ(bits_of(h->contents[b]), hex_words(l).at(0)) << "bin " << b;
    }
    EXPECT_EQ(f.s.find(699)->contents, source);  // the source is untouched

    // The generator is fresh in each case, so these ten draws line up with the reference's ten.
    const auto draws = data_block(lines, find_line(lines, "# 10 x HRNDM1(302)", i));
    ASSERT_EQ(draws.size(), 10u);
    for (const std::string& l : draws) EXPECT_EQ(bits_of(f.s.HRNDM1(302)), hex_words(l).at(0));
    // Console: nothing from the copy; "Integral is zero" from the first
    // draw of a copy that holds only overflow.
    EXPECT_EQ(f.console.lines, hbook_test::console_block(lines, i));
  }
  // Pins the case count so that a header regex that stops matching cannot pass with no cases.
  EXPECT_EQ(cases, 9);
}

TEST(HCOPYR, RefusalsAndReplacement) {
  struct row {
    const char* what;
    std::int32_t id1, id2, ibx1, ibx2, iby1, iby2;
    const char* line;
  };
  // Each row must print exactly its one line and leave the store holding only 699 and 21; the y
  // case uses the 2-D id 21 with iby1 2 above iby2 1.
  const row rows[] = {
      {"same ids", 699, 699, 1, 2, 0, 0, " ***** ERROR in HCOPYR : Identifiers must be different : ID=     699 "},
      {"new id 0", 699, 0, 1, 2, 0, 0, " ***** ERROR in HCOPYR : New histogram ID must not be 0 :  "},
      {"no source", 698, 302, 1, 2, 0, 0, " ***** ERROR in HCOPYR : Source histogram does not exist! : ID=     698 "},
      {"x range", 699, 302, 3, 2, 0, 0, " ***** ERROR in HCOPYR : Bin range in X is bad : ID=     699 "},
      {"y range", 21, 302, 1, 2, 2, 1, " ***** ERROR in HCOPYR : Bin range in Y is bad : ID=      21 "},
  };
  for (const row& r : rows) {
    fresh_store f;
    book_q_distribution(f.s);
    f.s.HBOOK2(21, "cells", 3, 0.0f, 3.0f, 2, 0.0f, 2.0f, 0.0f);
    f.s.HCOPYR(r.id1, r.id2, " ", r.ibx1, r.ibx2, r.iby1, r.iby2, " ");
    EXPECT_EQ(f.console.lines, std::vector<std::string>{r.line}) << r.what;
    EXPECT_EQ(f.s.ids(), (std::vector<std::int32_t>{699, 21})) << r.what;
  }

  fresh_store f;
  book_q_distribution(f.s);
  f.s.HBOOK1(302, "old copy", 3, 0.0f, 1.0f, 0.0f);
  // Bins 5 to 6 give nx = 6 - 5 + 1 = 2; the title's trailing blank is dropped.
  f.s.HCOPYR(699, 302, "new title ", 5, 6, 0, 0, " ");
  EXPECT_EQ(f.console.lines,
            std::vector<std::string>{" *** WARNING in HCOPYR : Existing Histogram will be replaced : ID=     302 "});
  const histogram* h = f.s.find(302);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->title, "new title");
  EXPECT_EQ(h->nx, 2);
  EXPECT_EQ(h->contents[1], f.s.find(699)->contents[5]);
  EXPECT_EQ(h->contents[2], f.s.find(699)->contents[6]);
}

TEST(HCOPYR, TwoDimensionalRangeFoldsTheRestIntoTheBorders) {
  fresh_store f;
  f.s.HBOOK2(21, "cells", 3, 0.0f, 3.0f, 2, 0.0f, 2.0f, 0.0f);
  for (int j = 1; j <= 2; ++j) {
    // Cell (i, j) gets weight 10i + j at its centre, e.g. (2, 1) gets 21.
    for (int i = 1; i <= 3; ++i) f.s.HF2(21, i - 0.5f, j - 0.5f, static_cast<float>(10 * i + j));
  }
  f.s.HF2(21, -1.0f, -1.0f, 1000.0f);  // the source's own border is not copied
  // Source bins x 2..3 and y 2..2 give edges 1 to 3 and 1 to 2, since each bin is 1 wide.
  f.s.HCOPYR(21, 22, " ", 2, 3, 2, 2, " ");
  const histogram* h = f.s.find(22);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->dim, 2);
  EXPECT_EQ(h->title, "cells");
  EXPECT_EQ(h->nx, 2);
  EXPECT_EQ(h->ny, 1);
  EXPECT_EQ(h->xmin, 1.0f);
  EXPECT_EQ(h->xmax, 3.0f);
  EXPECT_EQ(h->ymin, 1.0f);
  EXPECT_EQ(h->ymax, 2.0f);
  // 6 matches the six fills inside the source's cells; the border fill is not counted.
  EXPECT_EQ(h->entries, 6);
  // Row j = 1 of the copy is source row 2; source row 1 went below it.
  EXPECT_EQ(h->cell(1, 1), 22.0f);
  EXPECT_EQ(h->cell(2, 1), 32.0f);
  // Source bin x = 1 lies left of the range, so its weight 12 lands in the copy's x border of row
  // 1.
  EXPECT_EQ(h->cell(0, 1), 12.0f);
  EXPECT_EQ(h->cell(0, 0), 11.0f);
  EXPECT_EQ(h->cell(1, 0), 21.0f);
  EXPECT_EQ(h->cell(2, 0), 31.0f);
  // The source has no bin beyond x = 3 and no row above y = 2, so these borders stay 0.
  EXPECT_EQ(h->cell(3, 0), 0.0f);
  EXPECT_EQ(h->cell(3, 2), 0.0f);
}

// A copy of the same source bins and range as an earlier one reuses it, so
// each copy is checked against a store that never copied: repeated ranges,
// the source changed in between, and other ranges.
TEST(HCOPYR, RepeatedCopiesEqualFirstCopies) {
  struct copy_case {
    const char* what;
    // Fills accumulate in `fills`, so every later fresh store replays all fills made so far before
    // copying.
    float fill_x;  // filled into the source first, if not negative
    std::int32_t ibx1, ibx2;
  };
  const std::vector<copy_case> cases = {
      {"first", -1.0f, 0, 100},        {"again", -1.0f, 0, 100},        {"source changed", 0.0425f, 0, 100},
      {"after the change", -1.0f, 0, 100}, {"other range", -1.0f, 3, 40}, {"first range", -1.0f, 0, 100},
      {"other range again", -1.0f, 3, 40}, {"beyond the bins", -1.0f, 90, 130},
  };
  std::vector<float> fills;
  fresh_store kept;
  book_q_distribution(kept.s);
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fill_x >= 0.0f) {
      fills.push_back(c.fill_x);
      kept.s.HF1(699, c.fill_x, 0.5f);
    }
    fresh_store fresh;
    book_q_distribution(fresh.s);
    for (float x : fills) fresh.s.HF1(699, x, 0.5f);
    // Both stores start the draw from kept's generator state, so equal copies must give the same
    // bits.
    fresh.rndm.RDMIN(kept.rndm.state());
    fresh.s.HCOPYR(699, 302, "", c.ibx1, c.ibx2, 0, 0, "");
    const histogram want = *fresh.s.find(302);
    const float want_draw = fresh.s.HRNDM1(302);

    // kept copies into 302 again each round after the HDELET below, which is what exercises the
    // reuse of an earlier copy.
    kept.s.HCOPYR(699, 302, "", c.ibx1, c.ibx2, 0, 0, "");
    const histogram got = *kept.s.find(302);
    EXPECT_EQ(bits_of(kept.s.HRNDM1(302)), bits_of(want_draw));
    EXPECT_EQ(got.nx, want.nx);
    EXPECT_EQ(bits_of(got.xmin), bits_of(want.xmin));
    EXPECT_EQ(bits_of(got.xmax), bits_of(want.xmax));
    EXPECT_EQ(got.entries, want.entries);
    ASSERT_EQ(got.contents.size(), want.contents.size());
    for (std::size_t i = 0; i < got.contents.size(); ++i) EXPECT_EQ(bits_of(got.contents[i]), bits_of(want.contents[i])) << "cell " << i;
    kept.s.HRNDM1(1);  // another id drawn (none there), as the slice draw does between copies
    kept.s.HDELET(302);
  }
  // Neither the copies, the draws nor the draw from absent id 1 may print anything.
  EXPECT_TRUE(kept.console.lines.empty());
}

}  // namespace
