// Word-level access to histogram file images for tests: read and patch
// big-endian words by directory word, object word or file position, and
// compare two images with the date words masked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hbook/rzfile.h"

namespace hbook::testing {

using bytes = std::vector<std::uint8_t>;

inline std::uint32_t get_word(const bytes& b, std::size_t index) {
  return (std::uint32_t(b[4 * index]) << 24) | (std::uint32_t(b[4 * index + 1]) << 16) |
         (std::uint32_t(b[4 * index + 2]) << 8) | std::uint32_t(b[4 * index + 3]);
}

inline void set_word(bytes& b, std::size_t index, std::uint32_t v) {
  b[4 * index] = std::uint8_t(v >> 24);
  b[4 * index + 1] = std::uint8_t(v >> 16);
  b[4 * index + 2] = std::uint8_t(v >> 8);
  b[4 * index + 3] = std::uint8_t(v);
}

// File word index of directory word i (from 1).
inline std::size_t dir_index(const rz::file& f, std::uint32_t i) {
  const std::uint32_t L = f.record_length();
  return std::size_t(f.directory_records()[(i - 1) / L] - 1) * L + (i - 1) % L;
}

// File word index of word n (from 0) of the object of key k.
inline std::size_t object_index(const rz::file& f, const rz::key_entry& k, std::uint32_t n) {
  const std::uint32_t L = f.record_length();
  const std::uint32_t first = L - k.word + 1;
  if (n < first) return std::size_t(k.record - 1) * L + k.word - 1 + n;
  n -= first;
  return std::size_t(k.next_record + n / L - 1) * L + n % L;
}

// Positions of the date-time words: directory words 10, 11, the bitmap
// header's date and the date of every cycle, live or left behind.
inline std::set<std::size_t> date_positions(const rz::file& f) {
  const auto& D = f.directory();
  std::set<std::size_t> s{dir_index(f, 10), dir_index(f, 11), dir_index(f, D[25 - 1] + 2)};
  const std::uint32_t lk = D[27 - 1], nwkey = D[32 - 1];
  for (std::uint32_t k = 0; k < D[31 - 1]; ++k) s.insert(dir_index(f, D[lk + k * (nwkey + 1) - 1] + 1));
  // Old copies of cycles left in the free words when the directory grew.
  for (std::uint32_t i = D[28 - 1]; i < D[29 - 1]; ++i)
    if (D[i - 1] == D[10 - 1]) s.insert(dir_index(f, i));
  return s;
}

// Positions of the words that hold the writer's memory addresses: each
// object's entry address and relocation table, and every bank's links.
inline std::set<std::size_t> address_positions(const rz::file& f) {
  std::set<std::size_t> s;
  for (const rz::key_entry& k : f.keys()) {
    const std::vector<std::uint32_t> o = f.object_words(k);
    auto at = [&](std::uint32_t n) { s.insert(object_index(f, k, n)); };
    for (std::uint32_t n = 2; n < 3 + o[0]; ++n) at(n);
    for (std::uint32_t p = 3 + o[0]; p < o.size();) {
      const std::uint32_t nionl = (o[p] & 0xFFFF) - 12;
      const std::uint32_t nio = (o[p + 1 + nionl + 8] >> 18) & 0xF;
      for (std::uint32_t n = p + 1 + nio; n < p + 1 + nionl + 3; ++n) at(n);
      p += 1 + nionl + 9 + o[p + 1 + nionl + 7];
    }
  }
  return s;
}

// Index in key k's object words of the "next" word (the bank's address) of
// its first bank named `idh` (four ASCII characters, "HID1", "HCO1", ...),
// or 0 if it has none. The bank's name is 4 words on, its status word 8,
// its first data word 9.
inline std::uint32_t bank_at(const rz::file& f, const rz::key_entry& k, std::string_view idh) {
  const std::uint32_t want = (std::uint32_t(std::uint8_t(idh[0])) << 24) |
                             (std::uint32_t(std::uint8_t(idh[1])) << 16) |
                             (std::uint32_t(std::uint8_t(idh[2])) << 8) | std::uint8_t(idh[3]);
  const std::vector<std::uint32_t> o = f.object_words(k);
  for (std::uint32_t p = 3 + o[0]; p < o.size();) {
    const std::uint32_t next = p + 1 + (o[p] & 0xFFFF) - 12;
    if (o[next + 4] == want) return next;
    p = next + 9 + o[next + 7];
  }
  return 0;
}

// Position of the status word of the header bank (HID1 or HID2) of key k's
// object.
inline std::size_t header_status_position(const rz::file& f, const rz::key_entry& k) {
  std::uint32_t at = bank_at(f, k, "HID1");
  if (at == 0) at = bank_at(f, k, "HID2");
  if (at != 0) return object_index(f, k, at + 8);
  ADD_FAILURE() << "no header bank in the object of id " << k.id;
  return 0;
}

// Index in an object's words of data word 1 of its entry (header) bank: the
// range of the relocation table that holds the entry address gives its
// "next" word in the material, and the data follow 9 words later.
inline std::uint32_t header_data(const std::vector<std::uint32_t>& o) {
  std::uint32_t off = 0;
  for (std::uint32_t i = 0; i < o[0]; i += 2) {
    if (o[2] >= o[3 + i] && o[2] < o[4 + i]) return 3 + o[0] + off + (o[2] - o[3 + i]) + 9;
    off += o[4 + i] - o[3 + i];
  }
  ADD_FAILURE() << "entry address outside the relocation table";
  return 0;
}

// The banks of one object as a reader sees them, in the order they were
// written: each bank's words with its links (structural, next, up and
// origin) set to 0, and apart, what each link points to: "0", a word of a
// bank of the object, "k IDH" for the bank's own address and "k IDH-d" or
// "k IDH+d" d words before or after it (k its place in the object, from
// 0), or "elsewhere"
// (another object or the directory).
struct bank_view {
  std::string idh;
  std::vector<std::uint32_t> words;
  std::vector<std::string> links;
};

inline std::vector<bank_view> banks_of(const std::vector<std::uint32_t>& o) {
  auto text = [](std::uint32_t w) {
    std::string t;
    for (int k = 3; k >= 0; --k) t += char((w >> (8 * k)) & 0xFF);
    return t;
  };
  const std::uint32_t nwtab = o[0], nwbk = o[1];
  const std::uint32_t* m = o.data() + 3 + nwtab;
  // The material word that a writer's address names, by the relocation
  // table; -1 outside it.
  auto offset_of = [&](std::uint32_t a) -> std::int64_t {
    std::int64_t off = 0;
    for (std::uint32_t i = 0; i < nwtab; i += 2) {
      const std::uint32_t s = o[3 + i], e = o[4 + i];
      if (a >= s && a < e) return off + (a - s);
      off += e - s;
    }
    return -1;
  };
  struct span {
    std::uint32_t start, next, end;
    std::string idh;
  };
  std::vector<span> spans;
  for (std::uint32_t p = 0; p < nwbk;) {
    const std::uint32_t next = p + 1 + (m[p] & 0xFFFF) - 12;
    spans.push_back({p, next, next + 9 + m[next + 7], text(m[next + 4])});
    p = spans.back().end;
  }
  auto target = [&](std::uint32_t l) -> std::string {
    if (l == 0) return "0";
    const std::int64_t off = offset_of(l);
    for (std::size_t k = 0; k < spans.size(); ++k) {
      if (off < spans[k].start || off >= spans[k].end) continue;
      std::string t = std::to_string(k) + " " + spans[k].idh;
      const std::int64_t d = off - spans[k].next;
      if (d != 0) t += (d > 0 ? "+" : "") + std::to_string(d);
      return t;
    }
    return "elsewhere";
  };
  std::vector<bank_view> out;
  for (const span& sp : spans) {
    const std::uint32_t nio = (m[sp.next + 8] >> 18) & 0xF;
    bank_view b;
    b.idh = sp.idh;
    b.words.assign(m + sp.start, m + sp.end);
    for (std::uint32_t n = sp.start + 1 + nio; n < sp.next + 3; ++n) {
      b.links.push_back(target(m[n]));
      b.words[n - sp.start] = 0;
    }
    out.push_back(std::move(b));
  }
  return out;
}

// Two objects the same bank by bank: the same banks in the same order, every
// word equal but the writer's addresses, and every link to the same word of
// the same bank. With `same_table` also a relocation table of the same
// length (the library writes one range of memory for a histogram it built
// or loaded; a file can hold more).
inline void expect_same_banks(const std::vector<std::uint32_t>& ours, const std::vector<std::uint32_t>& theirs,
                              bool same_table = true) {
  ASSERT_GE(ours.size(), 5u);
  ASSERT_GE(theirs.size(), 5u);
  if (same_table) {
    EXPECT_EQ(ours[0], theirs[0]) << "relocation table length";
  }
  EXPECT_EQ(ours[1], theirs[1]) << "bank material length";
  const std::vector<bank_view> a = banks_of(ours), b = banks_of(theirs);
  ASSERT_EQ(a.size(), b.size()) << "number of banks";
  for (std::size_t k = 0; k < a.size(); ++k) {
    SCOPED_TRACE("bank " + std::to_string(k) + " " + b[k].idh);
    EXPECT_EQ(a[k].idh, b[k].idh);
    EXPECT_EQ(a[k].links, b[k].links);
    ASSERT_EQ(a[k].words.size(), b[k].words.size());
    int shown = 0;
    for (std::size_t n = 0; n < a[k].words.size(); ++n)
      if (a[k].words[n] != b[k].words[n] && shown++ < 8)
        ADD_FAILURE() << "word " << n << ": ours 0x" << std::hex << a[k].words[n] << ", library's 0x" << b[k].words[n];
  }
}

// Position of data word n (from 0) of the bank `idh` of key k's object.
inline std::size_t bank_data_position(const rz::file& f, const rz::key_entry& k, std::string_view idh,
                                      std::uint32_t n) {
  const std::uint32_t at = bank_at(f, k, idh);
  if (at != 0) return object_index(f, k, at + 9 + n);
  ADD_FAILURE() << "no bank " << idh << " in the object of id " << k.id;
  return 0;
}

// Every word equal apart from the date words. The library leaves whatever
// its record buffer held behind the last object of the last record (words
// never read); we write zeros there, so that tail is not compared either.
// With `addresses` the words of address_positions() are not compared either.
inline void expect_same_apart_from_dates(const bytes& ours, const bytes& theirs, bool addresses = false) {
  ASSERT_EQ(ours.size(), theirs.size()) << "file sizes differ";
  const rz::file f(theirs);
  const std::set<std::size_t> dates = date_positions(f);
  std::set<std::size_t> masked;
  if (addresses) {
    masked = address_positions(f);
    EXPECT_EQ(address_positions(rz::file(ours)), masked);
  }
  EXPECT_EQ(date_positions(rz::file(ours)), dates);
  const std::uint32_t last = f.directory()[19 - 1], free_word = f.directory()[20 - 1];
  const std::size_t unused_from = std::size_t(last - 1) * f.record_length() + free_word - 1;
  const std::size_t unused_to = std::size_t(last) * f.record_length();
  int shown = 0, differ = 0;
  for (std::size_t i = 0; i < ours.size() / 4; ++i) {
    if (dates.count(i) || masked.count(i)) continue;
    if (i >= unused_from && i < unused_to) {
      EXPECT_EQ(get_word(ours, i), 0u) << "we leave the unused tail zero";
      continue;
    }
    const std::uint32_t a = get_word(ours, i), b = get_word(theirs, i);
    if (a == b) continue;
    ++differ;
    if (shown++ < 8)
      ADD_FAILURE() << "record " << i / f.record_length() + 1 << " word " << i % f.record_length() + 1
                    << ": ours 0x" << std::hex << a << ", library's 0x" << b;
  }
  EXPECT_EQ(differ, 0) << "words differ apart from the dates";
}

// Lists a subdirectory `name` (up to 16 characters) with its first record
// in the top directory of the image `b`, behind those listed already: the
// key block moves up one entry (7 words) to make room. The subdirectory's
// own records are not added; a reader of the top directory sees no more.
inline void add_subdirectory(bytes& b, const std::string& name, std::uint32_t record) {
  const rz::file f(b);
  const std::vector<std::uint32_t> D = f.directory();
  auto d = [&](std::uint32_t i) { return D[i - 1]; };
  auto set = [&](std::uint32_t i, std::uint32_t v) { set_word(b, dir_index(f, i), v); };
  const std::uint32_t nsub = d(23), ls = d(26), lk = d(27), lf = d(28);
  ASSERT_EQ(lk, ls + 7 * nsub) << "the entries fill their block";
  ASSERT_LE(lf + 7, d(29)) << "room in the directory";
  for (std::uint32_t i = lf; i-- > lk;) set(i + 7, d(i));
  for (std::uint32_t w = 0; w < 4; ++w)
    set(lk + w, rz::name_code(name.size() > 4 * w ? name.substr(4 * w, 4) : ""));
  set(lk + 4, std::uint32_t(name.size()));
  set(lk + 5, record);
  set(lk + 6, 0);  // date
  set(22, d(22) - 7);
  set(23, nsub + 1);
  set(27, lk + 7);
  set(28, lf + 7);
}

}  // namespace hbook::testing
