// HF1/HF2: the bin rule and the single-precision sums, against the reference
// library's binning table and the fills and dumps of its files.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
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
using hbook_test::hex_words;
using hbook_test::starts_with;
using hbook_test::tokens;

struct fresh_store {
  textout::memory_sink console;
  ranlux::rndm_generator rndm;
  store s{console, rndm};
  fresh_store() { s.HLIMIT(2000000); }
};

// The bin that one HF1(id, x, 1.) fills in a fresh histogram, and the entries.
struct one_fill {
  int bin = -1;
  int nonzero = 0;
  std::int32_t entries = 0;
};

one_fill fill_once(store& s, std::int32_t nx, float xmin, float xmax, float x) {
  s.HBOOK1(1, "binning test", nx, xmin, xmax, 0.0f);
  s.HF1(1, x, 1.0f);
  const histogram* h = s.find(1);
  one_fill r;
  r.entries = h->entries;
  for (int i = 0; i <= nx + 1; ++i) {
    if (h->contents[static_cast<std::size_t>(i)] != 0.0f) {
      r.bin = i;
      ++r.nonzero;
    }
  }
  s.HDELET(1);
  return r;
}

TEST(HF1, BinOfEveryListedValue) {
  // The listed values of each configuration (edges +-1 ulp, 0.7, -0.0,
  // denormals, infinities, NaNs) and every value of the scans on which a
  // recomputation differed from the library.
  const std::vector<std::string> lines = hbook_test::reference_lines("hf1-binning.txt");
  const std::regex config(R"(HBOOK1\(id,'binning test',(\d+),)");
  const std::regex scan(R"(# SCAN nx=(\d+) xmin=(\S+) xmax=(\S+))");
  fresh_store f;
  std::int32_t nx = 0;
  float xmin = 0.0f, xmax = 0.0f;
  int checked = 0, scan_checked = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (starts_with(line, "# CONFIG:") && std::regex_search(line, m, config)) {
      nx = std::stoi(m[1]);
      continue;
    }
    if (starts_with(line, "#   xmin =")) {
      const auto w = hex_words(line);
      xmin = as_float(w.at(0));
      xmax = as_float(w.at(1));
      continue;
    }
    if (std::regex_search(line, m, scan)) {
      nx = std::stoi(m[1]);
      xmin = std::stof(m[2]);
      xmax = std::stof(m[3]);
      continue;
    }
    if (starts_with(line, "#") || nx == 0) continue;
    std::vector<std::string> t = tokens(line);
    const bool differs = !t.empty() && t[0] == "differs:";
    if (differs) t.erase(t.begin());
    if (t.size() < 3 || !starts_with(t[1], "0x")) continue;
    const float x = as_float(hex_words(t[1]).at(0));
    const int expected = std::stoi(t[2]);
    const one_fill r = fill_once(f.s, nx, xmin, xmax, x);
    EXPECT_EQ(r.bin, expected) << "nx=" << nx << " x=" << t[1];
    EXPECT_EQ(r.nonzero, 1);
    EXPECT_EQ(r.entries, 1);
    ++(differs ? scan_checked : checked);
  }
  EXPECT_GT(checked, 500);
  EXPECT_GT(scan_checked, 150);
  EXPECT_TRUE(f.console.lines.empty());
}

// --- Replaying the reference programs' fills.

// "fills of id N" blocks: the 0x words of each data line.
std::map<std::int32_t, std::vector<std::vector<std::uint32_t>>> fills_by_id(
    const std::vector<std::string>& lines) {
  std::map<std::int32_t, std::vector<std::vector<std::uint32_t>>> out;
  const std::regex head(R"(^# fills of id (\d+))");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_search(lines[i], m, head)) continue;
    auto& v = out[std::stoi(m[1])];
    for (const std::string& d : hbook_test::data_block(lines, i)) v.push_back(hex_words(d));
  }
  return out;
}

struct dumped {
  std::int32_t entries = 0;
  std::vector<std::vector<std::string>> cells;  // token rows of the bin lines
};

std::map<std::int32_t, dumped> dumps(const std::vector<std::string>& lines) {
  std::map<std::int32_t, dumped> out;
  std::int32_t id = 0;
  bool in_bins = false;
  for (const std::string& l : lines) {
    if (starts_with(l, "id ")) {
      id = std::stoi(l.substr(3));
      in_bins = false;
    } else if (starts_with(l, "entries(HNOENT) ")) {
      out[id].entries = std::stoi(l.substr(16));
    } else if (starts_with(l, "# bin ") || starts_with(l, "# every cell") ||
               starts_with(l, "# only NONZERO")) {
      in_bins = true;
    } else if (starts_with(l, "#")) {
      in_bins = false;
    } else if (in_bins && id != 0) {
      out[id].cells.push_back(tokens(l));
    }
  }
  return out;
}

TEST(HF1, ReplayOfReferenceFillsGivesItsContents) {
  const std::vector<std::string> lines = hbook_test::reference_lines("basic1d.txt");
  fresh_store f;
  const std::regex call(R"(HBOOK1\((\d+),'([^']*)',(\d+),([-0-9.]+),([-0-9.]+),0\.\))");
  for (const std::string& line : lines) {
    std::smatch m;
    if (starts_with(line, "#   HBOOK1(") && std::regex_search(line, m, call)) {
      f.s.HBOOK1(std::stoi(m[1]), m[2].str(), std::stoi(m[3]), std::stof(m[4]), std::stof(m[5]), 0.0f);
    }
  }
  for (const auto& [id, fills] : fills_by_id(lines)) {
    for (const auto& w : fills) f.s.HF1(id, as_float(w.at(0)), as_float(w.at(1)));
  }
  const auto expected = dumps(lines);
  ASSERT_EQ(expected.size(), 6u);
  for (const auto& [id, d] : expected) {
    const histogram* h = f.s.find(id);
    ASSERT_NE(h, nullptr) << id;
    EXPECT_EQ(h->entries, d.entries) << id;
    ASSERT_EQ(d.cells.size(), h->contents.size()) << id;
    for (const auto& row : d.cells) {
      const auto bin = static_cast<std::size_t>(std::stoi(row.at(0)));
      EXPECT_EQ(bits_of(h->contents.at(bin)), hex_words(row.at(2)).at(0)) << id << " bin " << bin;
    }
  }
  EXPECT_TRUE(f.console.lines.empty());
}

TEST(HF2, ReplayOfReferenceFillsGivesItsCells) {
  const std::vector<std::string> lines = hbook_test::reference_lines("basic2d.txt");
  fresh_store f;
  f.s.HBOOK2(21, "3x2 cells", 3, 0.0f, 3.0f, 2, 0.0f, 2.0f, 0.0f);
  f.s.HBOOK2(2220, "Flux(xy) PSM out", 300, -2.98f, 3.0f, 300, -2.98f, 3.0f, 0.0f);
  for (const auto& [id, fills] : fills_by_id(lines)) {
    for (const auto& w : fills) f.s.HF2(id, as_float(w.at(0)), as_float(w.at(1)), as_float(w.at(2)));
  }
  const auto expected = dumps(lines);
  ASSERT_EQ(expected.size(), 2u);
  for (const auto& [id, d] : expected) {
    const histogram* h = f.s.find(id);
    ASSERT_NE(h, nullptr) << id;
    EXPECT_EQ(h->entries, d.entries) << id;
    // Cells not listed are zero (id 2220 lists only the non-zero ones).
    std::vector<float> want(h->contents.size(), 0.0f);
    for (const auto& row : d.cells) {
      const int i = std::stoi(row.at(0)), j = std::stoi(row.at(1));
      want.at(static_cast<std::size_t>(j) * (h->nx + 2) + i) = as_float(hex_words(row.at(3)).at(0));
    }
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(bits_of(h->contents[k]), bits_of(want[k])) << id << " cell " << k % (h->nx + 2)
                                                           << "," << k / (h->nx + 2);
    }
  }
}

TEST(HF2, AxesAreBinnedIndependently) {
  fresh_store f;
  f.s.HBOOK2(3, "t", 10, -1.0f, 1.0f, 4, 0.0f, 4.0f, 0.0f);
  // x just below the x edge rounds up into the overflow; y = ymax overflows;
  // NaN in y overflows; -Inf underflows.
  f.s.HF2(3, 0.99999994f, 0.5f, 1.0f);
  f.s.HF2(3, 0.05f, 4.0f, 2.0f);
  f.s.HF2(3, -0.95f, std::numeric_limits<float>::quiet_NaN(), 4.0f);
  f.s.HF2(3, -std::numeric_limits<float>::infinity(), 2.5f, 8.0f);
  const histogram* h = f.s.find(3);
  EXPECT_EQ(h->cell(11, 1), 1.0f);
  EXPECT_EQ(h->cell(6, 5), 2.0f);
  EXPECT_EQ(h->cell(1, 5), 4.0f);
  EXPECT_EQ(h->cell(0, 3), 8.0f);
  EXPECT_EQ(h->entries, 4);
}

TEST(HF1, UnknownIdIsSilent) {
  // Both situations of the reference capture: nothing booked, and one
  // other histogram booked.
  const std::vector<std::string> lines = hbook_test::reference_lines("errors.txt");
  const auto expected =
      hbook_test::console_block(lines, hbook_test::find_line(lines, "# ================= case 6:"));
  ASSERT_TRUE(expected.empty());
  fresh_store f;
  f.s.HF1(555, 1.0f, 1.0f);
  f.s.HF2(555, 1.0f, 1.0f, 1.0f);
  f.s.HBOOK1(10, "4 bins", 4, 0.0f, 4.0f, 0.0f);
  f.s.HF1(555, 1.0f, 1.0f);
  EXPECT_EQ(f.console.lines, expected);
  EXPECT_EQ(f.s.find(10)->entries, 0);
  EXPECT_EQ(f.s.ids(), std::vector<std::int32_t>{10});
}

TEST(HF1, SingleAddsAndFillMarksModified) {
  fresh_store f;
  f.s.HBOOK1(4, "t", 2, 0.0f, 2.0f, 0.0f);
  // 2^24 + 1 is not representable: a single-precision add drops the 1.
  f.s.HF1(4, 0.5f, 16777216.0f);
  f.s.HF1(4, 0.5f, 1.0f);
  f.s.HF1(4, 1.5f, 0.0f);  // zero weights count as entries
  const histogram* h = f.s.find(4);
  EXPECT_EQ(h->contents[1], 16777216.0f);
  EXPECT_EQ(h->contents[2], 0.0f);
  EXPECT_EQ(h->entries, 3);
}

// Fills reach their bins a few fills late; whatever reads or frees contents
// must see them all, in the order made.
TEST(HF1, RecentFillsAreSeenByEveryReader) {
  {  // same bin: the single-precision sums keep their order
    fresh_store f;
    f.s.HBOOK1(1, "t", 2, 0.0f, 2.0f, 0.0f);
    for (float w : {1.0f, 1.0e8f, -1.0e8f}) f.s.HF1(1, 0.5f, w);
    EXPECT_EQ(f.s.find(1)->contents[1], 0.0f);  // (1 + 1e8) - 1e8
  }
  {  // a removed histogram's buffers serve the next one: it starts at zero
    fresh_store f;
    f.s.HBOOK2(5, "t", 4, 0.0f, 4.0f, 4, 0.0f, 4.0f, 0.0f);
    f.s.HF2(5, 1.5f, 2.5f, 7.0f);
    f.s.HDELET(5);
    f.s.HBOOK2(6, "t", 4, 0.0f, 4.0f, 4, 0.0f, 4.0f, 0.0f);
    f.s.HF2(6, 0.5f, 0.5f, 1.0f);
    const histogram* h = f.s.find(6);
    float sum = 0.0f;
    for (float c : h->contents) sum += c;
    EXPECT_EQ(sum, 1.0f);
    EXPECT_EQ(h->cell(1, 1), 1.0f);
  }
  {  // a copy made right after the fills
    fresh_store f;
    f.s.HBOOK2(7, "t", 2, 0.0f, 2.0f, 2, 0.0f, 2.0f, 0.0f);
    f.s.HF2(7, 1.5f, 0.5f, 3.0f);
    f.s.HCOPYR(7, 8, "", 1, 2, 1, 2, "");
    EXPECT_EQ(f.s.find(8)->cell(2, 1), 3.0f);
  }
  {  // a draw right after a fill of the same id (the draw's quick path)
    fresh_store a, b;
    for (fresh_store* f : {&a, &b}) {
      f->s.HBOOK1(9, "t", 2, 0.0f, 2.0f, 0.0f);
      f->s.HF1(9, 0.5f, 1.0f);
      f->s.HF1(9, 1.5f, 1.0f);
      f->s.HRNDM1(9);
      f->s.HF1(9, 0.5f, 1.5f);
    }
    b.s.find(9);  // applies the fill before the draw
    EXPECT_EQ(a.s.HRNDM1(9), b.s.HRNDM1(9));
    EXPECT_EQ(a.s.find(9)->contents[1], 2.0f);
  }
}

}  // namespace
