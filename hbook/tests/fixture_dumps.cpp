#include "fixture_dumps.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hbook::testing {
namespace {

std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> t;
  for (std::string s; in >> s;) t.push_back(s);
  return t;
}

std::uint32_t hex_bits(const std::string& s) {
  if (s.rfind("0x", 0) != 0) throw std::runtime_error("not a hex value: " + s);
  return static_cast<std::uint32_t>(std::stoul(s.substr(2), nullptr, 16));
}

std::string bracketed(const std::string& line) {
  const auto a = line.find('['), b = line.rfind(']');
  std::string t = line.substr(a + 1, b - a - 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

bool is_number(const std::string& s) {
  if (s.empty()) return false;
  std::size_t k = (s[0] == '-') ? 1 : 0;
  if (k == s.size()) return false;
  for (; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  return true;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

}  // namespace

std::string fixture_path(const std::string& name) { return std::string(LHE_FIXTURES_DIR) + "/" + name; }

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

histogram dumped_histogram::to_histogram() const {
  histogram h;
  h.id = id;
  h.dim = dim;
  h.kbits = dim == 2 ? 2 : 1;
  h.title = title;
  h.nx = nx;
  h.ny = dim == 2 ? ny : 0;
  h.xmin = std::bit_cast<float>(xmin);
  h.xmax = std::bit_cast<float>(xmax);
  h.ymin = std::bit_cast<float>(ymin);
  h.ymax = std::bit_cast<float>(ymax);
  // Bins per unit as booking computes them: the quotient in double, rounded once.
  h.xfactor = float(double(nx) / (double(h.xmax) - double(h.xmin)));
  if (dim == 2) h.yfactor = float(double(ny) / (double(h.ymax) - double(h.ymin)));
  h.entries = entries;
  const std::size_t n = dim == 2 ? std::size_t(nx + 2) * std::size_t(ny + 2) : std::size_t(nx + 2);
  h.contents.assign(n, 0.0f);
  for (const auto& [ij, bits] : cells)
    h.contents[std::size_t(ij.second) * std::size_t(nx + 2) + std::size_t(ij.first)] =
        std::bit_cast<float>(bits);
  return h;
}

std::vector<dumped_histogram> read_dumps(const std::string& txt) {
  std::vector<dumped_histogram> out;
  dumped_histogram* cur = nullptr;
  for (const std::string& line : lines_of(txt)) {
    if (line.rfind("# histogram", 0) == 0) {
      out.emplace_back();
      cur = &out.back();
      cur->dim = line.find("2-D") != std::string::npos ? 2 : 1;
      continue;
    }
    if (!cur) continue;
    if (line.rfind("# end histogram", 0) == 0) {
      cur = nullptr;
      continue;
    }
    if (line.rfind("# only NONZERO", 0) == 0) cur->zero_unlisted = true;
    const auto t = tokens(line);
    if (t.empty() || t[0][0] == '#') continue;
    if (t[0] == "id") cur->id = std::stoi(t[1]);
    else if (t[0] == "title") cur->title = bracketed(line);
    else if (t[0] == "title_nwords") cur->title_words = std::stoi(t[1]);
    else if (t[0] == "nx") cur->nx = std::stoi(t[1]);
    else if (t[0] == "ny") cur->ny = std::stoi(t[1]);
    else if (t[0] == "xmin") cur->xmin = hex_bits(t[2]);
    else if (t[0] == "xmax") cur->xmax = hex_bits(t[2]);
    else if (t[0] == "ymin") cur->ymin = hex_bits(t[2]);
    else if (t[0] == "ymax") cur->ymax = hex_bits(t[2]);
    else if (t[0] == "entries(HNOENT)") cur->entries = std::stoi(t[1]);
    else if (cur->dim == 1 && t.size() == 3 && is_number(t[0]))
      cur->cells[{std::stoi(t[0]), 0}] = hex_bits(t[2]);
    else if (cur->dim == 2 && t.size() == 4 && is_number(t[0]) && is_number(t[1]))
      cur->cells[{std::stoi(t[0]), std::stoi(t[1])}] = hex_bits(t[3]);
  }
  return out;
}

std::vector<dumped_histogram> read_listing(const std::string& txt) {
  std::vector<dumped_histogram> out;
  for (const std::string& line : lines_of(txt)) {
    auto t = tokens(line);
    if (t.empty() || t[0][0] == '#' || t[0] == "title") continue;
    if (line.find('[') != std::string::npos) {
      if (t[0] == "H") t.erase(t.begin());
      if (t.size() < 8 || !is_number(t[0])) continue;
      dumped_histogram h;
      h.id = std::stoi(t[0]);
      h.nx = std::stoi(t[1]);
      h.xmin = hex_bits(t[3]);
      h.xmax = hex_bits(t[5]);
      h.entries = std::stoi(t[6]);
      h.title = bracketed(line);
      out.push_back(h);
    } else if (!out.empty() && t.size() == 4 && is_number(t[0]) && std::stoi(t[0]) == out.back().id) {
      out.back().cells[{std::stoi(t[1]), 0}] = hex_bits(t[3]);
    }
  }
  return out;
}

std::vector<dumped_histogram> expected_contents(const std::string& fixture) {
  const std::string txt = fixture_path(fixture + ".txt");
  if (fixture == "basic1d" || fixture == "basic2d") return read_dumps(txt);
  if (fixture == "after-hrndm1") return {read_dumps(txt).back()};  // the read-back dump
  if (fixture == "manykeys") return read_listing(txt);
  if (fixture == "sqw-like") {
    // All ids are listed; 699, 700, 742 and 800 are dumped bin by bin, and
    // every slice was filled so that bin b of id holds (id-699)*1000 + b.
    std::vector<dumped_histogram> all = read_listing(txt);
    const std::vector<dumped_histogram> full = read_dumps(txt);
    for (dumped_histogram& h : all) {
      bool dumped = false;
      for (const dumped_histogram& f : full)
        if (f.id == h.id) {
          h.cells = f.cells;
          dumped = true;
        }
      if (!dumped && h.id >= 700) {
        h.cells[{0, 0}] = 0;
        h.cells[{h.nx + 1, 0}] = 0;
        for (int b = 1; b <= h.nx; ++b)
          h.cells[{b, 0}] = std::bit_cast<std::uint32_t>(float((h.id - 699) * 1000 + b));
      }
    }
    return all;
  }
  throw std::runtime_error("no expectation for fixture " + fixture);
}

std::vector<fill> read_fills(const std::string& txt, std::int32_t default_id) {
  std::vector<fill> out;
  std::int32_t id = default_id;
  for (const std::string& line : lines_of(txt)) {
    if (line.rfind("# ================= PART 2", 0) == 0 || line.rfind("# === state", 0) == 0) break;
    const std::string head = "# fills of id ";
    if (line.rfind(head, 0) == 0) {
      id = std::stoi(line.substr(head.size()));
      continue;
    }
    const auto t = tokens(line);
    if (t.size() == 5 && is_number(t[0]) && t[2].rfind("0x", 0) == 0 && t[4].rfind("0x", 0) == 0)
      out.push_back({id, std::bit_cast<float>(hex_bits(t[2])), std::bit_cast<float>(hex_bits(t[4]))});
  }
  return out;
}

void expect_matches_dump(const histogram& h, const dumped_histogram& e) {
  SCOPED_TRACE("id " + std::to_string(e.id));
  EXPECT_EQ(h.id, e.id);
  EXPECT_EQ(h.dim, e.dim);
  EXPECT_EQ(h.title, e.title);
  if (e.title_words >= 0) {
    EXPECT_EQ(int((h.title.size() + 3) / 4), e.title_words);
  }
  EXPECT_EQ(h.nx, e.nx);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(h.xmin), e.xmin);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(h.xmax), e.xmax);
  if (e.dim == 2) {
    EXPECT_EQ(h.ny, e.ny);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(h.ymin), e.ymin);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(h.ymax), e.ymax);
  }
  EXPECT_EQ(h.entries, e.entries);
  const histogram want = e.to_histogram();
  EXPECT_EQ(std::bit_cast<std::uint32_t>(h.xfactor), std::bit_cast<std::uint32_t>(want.xfactor));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(h.yfactor), std::bit_cast<std::uint32_t>(want.yfactor));
  ASSERT_EQ(h.contents.size(), want.contents.size());
  if (!e.zero_unlisted) {
    EXPECT_EQ(e.cells.size(), want.contents.size()) << "the dump should list every bin";
  }
  int bad = 0;
  for (std::size_t k = 0; k < want.contents.size(); ++k) {
    const auto got = std::bit_cast<std::uint32_t>(h.contents[k]);
    const auto exp = std::bit_cast<std::uint32_t>(want.contents[k]);
    if (got != exp && bad++ < 5)
      ADD_FAILURE() << "cell " << k % (e.nx + 2) << "," << k / (e.nx + 2) << ": 0x" << std::hex << got
                    << " instead of 0x" << exp;
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace hbook::testing
