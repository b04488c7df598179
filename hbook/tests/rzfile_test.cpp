// The file format against files the real library wrote: every value it
// read back (the .txt dumps), the directory it laid out, and our writer's
// output word for word apart from the dates. Variants the fixtures lack
// (packed contents, old bank names, foreign objects) are built by hand from
// the format description; damaged files must give a message, not a crash.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "fixture_dumps.h"
#include "hbook/rzfile.h"
#include "rz_image.h"

namespace hbook {
namespace {

using testing::bytes;
using testing::dumped_histogram;

const std::vector<std::string> fixtures = {"basic1d", "basic2d", "sqw-like", "manykeys", "after-hrndm1"};

std::vector<histogram> decode_all(const rz::file& f) {
  std::vector<histogram> out;
  for (const rz::key_entry& k : f.keys()) {
    rz::object o = f.decode(k);
    EXPECT_EQ(o.k, rz::object::kind::histogram) << "id " << k.id << ": " << o.message;
    out.push_back(std::move(o.h));
  }
  return out;
}

TEST(RzRead, EveryFixtureReadsAsTheLibraryReadIt) {
  for (const std::string& name : fixtures) {
    SCOPED_TRACE(name);
    const rz::file f(testing::read_bytes(testing::fixture_path(name + ".hbook")));
    EXPECT_EQ(f.record_length(), 1024u);
    const std::vector<dumped_histogram> want = testing::expected_contents(name);
    const std::vector<histogram> got = decode_all(f);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      testing::expect_matches_dump(got[i], want[i]);  // same order: the order of booking
      EXPECT_TRUE(got[i].from_file);
      EXPECT_EQ(got[i].kbits, got[i].dim == 2 ? 2 : 1);
    }
  }
}

TEST(RzRead, DirectorySpreadOverNonContiguousRecords) {
  const rz::file many(testing::read_bytes(testing::fixture_path("manykeys.hbook")));
  EXPECT_EQ(many.directory_records(), (std::vector<std::uint32_t>{2, 3, 12, 21}));
  EXPECT_EQ(many.keys().size(), 400u);
  EXPECT_EQ(many.keys().back().id, 400);
  const rz::file sqw(testing::read_bytes(testing::fixture_path("sqw-like.hbook")));
  EXPECT_EQ(sqw.directory_records(), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(sqw.keys().size(), 102u);
  // id 7 of basic1d (3053 words) starts in record 4 and goes on in 5, 6, 7.
  const rz::file b1(testing::read_bytes(testing::fixture_path("basic1d.hbook")));
  EXPECT_EQ(b1.keys()[5].id, 7);
  EXPECT_EQ(b1.keys()[5].record, 4u);
  EXPECT_EQ(b1.keys()[5].next_record, 5u);
  EXPECT_EQ(b1.keys()[5].nwords, 3053u);
}

TEST(RzRead, OtherRecordLengthsGiveTheSameHistograms) {
  struct short_file {
    const char* name;
    std::uint32_t lrec;
    std::vector<std::pair<std::string, std::size_t>> from;  // fixture, key index
  };
  std::vector<std::pair<std::string, std::size_t>> first20;
  for (std::size_t k = 0; k < 20; ++k) first20.emplace_back("manykeys", k);
  const std::vector<short_file> files = {
      {"lrec64", 64, {{"basic1d", 0}, {"basic1d", 4}}},
      {"lrec100", 100, {{"basic1d", 0}, {"basic2d", 0}}},
      {"lrec128", 128, first20},
  };
  for (const short_file& s : files) {
    SCOPED_TRACE(s.name);
    const rz::file f(testing::read_bytes(std::string(LHE_TEST_DATA_DIR) + "/short-records/" + s.name + ".hbook"));
    EXPECT_EQ(f.record_length(), s.lrec);
    EXPECT_GT(f.directory_records().size(), 2u);
    ASSERT_EQ(f.keys().size(), s.from.size());
    for (std::size_t k = 0; k < s.from.size(); ++k)
      testing::expect_matches_dump(f.decode(f.keys()[k]).h, testing::expected_contents(s.from[k].first)[s.from[k].second]);
  }
}

TEST(RzWrite, SameFileAsTheLibraryForTheSameHistograms) {
  for (const std::string& name : fixtures) {
    SCOPED_TRACE(name);
    std::vector<histogram> hs;
    for (const dumped_histogram& d : testing::expected_contents(name)) hs.push_back(d.to_histogram());
    std::vector<const histogram*> ptrs;
    for (const histogram& h : hs) ptrs.push_back(&h);
    const rz::image img = rz::write_file(ptrs, rz::rz_date(1700000000));
    EXPECT_TRUE(img.skipped.empty());
    // Past 141 histograms the library's own memory layout changes (its
    // directory grows), which only moves the writer addresses that a reader
    // relocates away; our addresses follow the simple layout throughout.
    testing::expect_same_apart_from_dates(img.bytes, testing::read_bytes(testing::fixture_path(name + ".hbook")),
                                          name == "manykeys");
  }
}

TEST(RzWrite, NameCodesOfTheDirectoryHeader) {
  EXPECT_EQ(rz::name_code("HBOO"), 0x003CF088u);
  EXPECT_EQ(rz::name_code("K-ID"), 0x0010998Bu);
  EXPECT_EQ(rz::name_code("T"), 0x14u);     // trailing blanks code as 0
  EXPECT_EQ(rz::name_code("    "), 45u);   // but a first blank is kept
  EXPECT_EQ(rz::name_code("hboo"), rz::name_code("HBOO"));
}

// Fields the fixtures leave at zero, odd titles and ids, and sizes at the
// record boundaries go out and come back unchanged.
TEST(RzWrite, RoundTripOfEveryField) {
  std::vector<histogram> hs;
  auto one_d = [&](std::int32_t id, std::string title, std::int32_t nx) {
    histogram h;
    h.id = id;
    h.kbits = 1;
    h.title = std::move(title);
    h.nx = nx;
    h.xmin = -1.5f;
    h.xmax = 2.25f;
    h.xfactor = 1.0f / 3.0f;
    h.contents.resize(std::size_t(nx) + 2);
    for (std::size_t k = 0; k < h.contents.size(); ++k) h.contents[k] = float(k) * 0.37f - 3.0f;
    h.entries = nx * 3;
    hs.push_back(h);
    return &hs.back();
  };
  hs.reserve(16);
  histogram* s = one_d(-5, " lead and trail", 7);
  s->kbits = 1 | 64;  // with statistics
  s->sumw_abs = 12.5f;
  s->sumw2 = 3.25f;
  s->sumwx = 1.0 / 3.0;
  s->sumwx2 = -1e300;
  s->hmin = -4.0f;
  s->hmax = 8.0f;
  s->norm = 0.5f;
  s->contents[3] = std::bit_cast<float>(0x7FC00001u);  // a NaN payload stays
  one_d(2147483647, "", 1);
  one_d(42, "abc", 1);
  one_d(43, "abcd", 1);
  one_d(44, "abcde", 1);
  // Objects that end exactly at, and one word past, a record's end (a 1-D
  // object is nx + 49 words plus its title words).
  one_d(45, "x", 1024 - (60 + 50 + 51 + 51 + 52) - 50);
  one_d(46, "y", 1025 - 50);
  histogram h2;
  h2.id = 77;
  h2.dim = 2;
  h2.kbits = 2;
  h2.title = "two-d";
  h2.nx = 3;
  h2.ny = 4;
  h2.xmin = 0.0f;
  h2.xmax = 3.0f;
  h2.ymin = -2.0f;
  h2.ymax = 2.0f;
  h2.scale = 1.75f;
  h2.xfactor = 1.0f;
  h2.yfactor = 0.125f;
  h2.entries = 9;
  h2.contents.resize(5 * 6);
  for (std::size_t k = 0; k < h2.contents.size(); ++k) h2.contents[k] = float(k * k);
  // Per-bin errors: one value per cell inside the range, 2-D and 1-D.
  h2.errors.resize(3 * 4);
  for (std::size_t k = 0; k < h2.errors.size(); ++k) h2.errors[k] = float(k) + 0.5f;
  hs.push_back(h2);
  histogram* e = one_d(78, "with errors", 5);
  e->errors = {1.0f, 0.0f, 2.5f, 1e30f, std::bit_cast<float>(0x7FC00002u)};

  std::vector<const histogram*> ptrs;
  for (const histogram& h : hs) ptrs.push_back(&h);
  const rz::image img = rz::write_file(ptrs, 0);
  ASSERT_TRUE(img.skipped.empty());
  const rz::file f(img.bytes);
  ASSERT_EQ(f.keys().size(), hs.size());
  for (std::size_t i = 0; i < hs.size(); ++i) {
    const rz::object o = f.decode(f.keys()[i]);
    ASSERT_EQ(o.k, rz::object::kind::histogram) << o.message;
    const histogram& a = o.h;
    const histogram& b = hs[i];
    SCOPED_TRACE("id " + std::to_string(b.id));
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.dim, b.dim);
    EXPECT_EQ(a.kbits, b.kbits);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.nx, b.nx);
    EXPECT_EQ(a.ny, b.ny);
    EXPECT_EQ(a.entries, b.entries);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.ymin), std::bit_cast<std::uint32_t>(b.ymin));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.xfactor), std::bit_cast<std::uint32_t>(b.xfactor));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.yfactor), std::bit_cast<std::uint32_t>(b.yfactor));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.scale), std::bit_cast<std::uint32_t>(b.scale));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.sumw_abs), std::bit_cast<std::uint32_t>(b.sumw_abs));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.sumw2), std::bit_cast<std::uint32_t>(b.sumw2));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.sumwx), std::bit_cast<std::uint64_t>(b.sumwx));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.sumwx2), std::bit_cast<std::uint64_t>(b.sumwx2));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.hmin), std::bit_cast<std::uint32_t>(b.hmin));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.hmax), std::bit_cast<std::uint32_t>(b.hmax));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.norm), std::bit_cast<std::uint32_t>(b.norm));
    ASSERT_EQ(a.contents.size(), b.contents.size());
    for (std::size_t k = 0; k < a.contents.size(); ++k)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(a.contents[k]), std::bit_cast<std::uint32_t>(b.contents[k]));
    ASSERT_EQ(a.errors.size(), b.errors.size());
    for (std::size_t k = 0; k < a.errors.size(); ++k)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(a.errors[k]), std::bit_cast<std::uint32_t>(b.errors[k]));
    // Header word 2 counts the words of all the histogram's banks, as in
    // every file of the library: the bank material less 2.
    const std::vector<std::uint32_t> w = f.object_words(f.keys()[i]);
    const std::uint32_t hdr = testing::header_data(w);
    EXPECT_EQ(w[hdr + 1], w[1] - 2);
    EXPECT_EQ((w[hdr] & 256u) != 0, !b.errors.empty());
  }
  EXPECT_EQ(f.keys()[5].nwords + f.keys()[5].word - 1, 1024u);  // ends on the record's last word
  EXPECT_EQ(f.keys()[6].record, f.keys()[5].record + 1);        // so the next starts a record
  EXPECT_EQ(f.keys()[6].word, 1u);
}

TEST(RzWrite, EmptyStoreGivesAnEmptyDirectory) {
  const rz::image img = rz::write_file({}, 0);
  EXPECT_EQ(img.bytes.size(), 3u * 4096u);
  const rz::file f(img.bytes);
  EXPECT_TRUE(f.keys().empty());
}

// Subdirectories are named, not read: the keys of the top directory load as
// before once the key block has moved to make room for the entries.
TEST(RzRead, SubdirectoriesOfTheTopDirectoryAreNamed) {
  bytes b = testing::read_bytes(testing::fixture_path("basic1d.hbook"));
  const std::vector<histogram> before = decode_all(rz::file(b));
  EXPECT_TRUE(rz::file(b).subdirectories().empty());
  testing::add_subdirectory(b, "spectra", 7);
  testing::add_subdirectory(b, "RUN-2026/OLD,A1.", 9);  // 16 characters, all 4 name words
  const rz::file f(b);
  EXPECT_EQ(f.subdirectories(), (std::vector<std::string>{"SPECTRA", "RUN-2026/OLD,A1."}));
  const std::vector<histogram> after = decode_all(f);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].contents, before[i].contents);
  }
}

TEST(RzWrite, TooLargeHistogramIsSkippedWithAReason) {
  histogram big;
  big.id = 9;
  big.dim = 2;
  big.kbits = 2;
  big.nx = 1100;
  big.ny = 1000;
  big.xmax = big.ymax = 1.0f;
  big.contents.assign(1102u * 1002u, 0.0f);
  histogram small;
  small.id = 10;
  small.kbits = 1;
  small.nx = 2;
  small.xmax = 1.0f;
  small.contents.assign(4, 1.0f);
  const histogram* both[] = {&big, &small};
  const rz::image img = rz::write_file(both, 0);
  ASSERT_EQ(img.skipped.size(), 1u);
  EXPECT_EQ(img.skipped[0].first, 9);
  EXPECT_NE(img.skipped[0].second.find("too large"), std::string::npos);
  const rz::file f(img.bytes);
  ASSERT_EQ(f.keys().size(), 1u);
  EXPECT_EQ(f.keys()[0].id, 10);
}

// ---------------------------------------------------------------------------
// Hand-built objects for what the fixtures do not show.

std::uint32_t ascii(const char* s) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// One bank: offset word, `nio` extra words, links -nl..-1, then next, up,
// origin, IDN, IDH, NL, NS, ND, status and the data.
std::vector<std::uint32_t> bank_of(std::uint32_t nio, std::vector<std::uint32_t> links, std::uint32_t idn,
                                   const char* idh, std::vector<std::uint32_t> data) {
  const std::uint32_t nl = std::uint32_t(links.size());
  std::vector<std::uint32_t> b{0x00030000u | (nio + nl + 12)};
  for (std::uint32_t k = 0; k < nio; ++k) b.push_back(0);
  b.insert(b.end(), links.begin(), links.end());
  b.insert(b.end(), {0, 0, 0, idn, ascii(idh), nl, nl, std::uint32_t(data.size()), nio << 18});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Object of a header bank and its contents bank, contents first, at
// writer addresses from 5000.
std::vector<std::uint32_t> object_of(std::uint32_t head_nio, std::uint32_t head_nl, std::uint32_t id,
                                     const char* head_idh, std::vector<std::uint32_t> head_data,
                                     std::uint32_t cont_nio, const char* cont_idh,
                                     std::vector<std::uint32_t> cont_data) {
  const std::uint32_t base = 5000;
  std::vector<std::uint32_t> cont = bank_of(cont_nio, {0, 0}, 1, cont_idh, std::move(cont_data));
  const std::uint32_t cont_address = base + 1 + cont_nio + 2;
  std::vector<std::uint32_t> links(head_nl, 0);
  links.back() = cont_address;
  std::vector<std::uint32_t> head = bank_of(head_nio, links, id, head_idh, std::move(head_data));
  const std::uint32_t head_address = base + std::uint32_t(cont.size()) + 1 + head_nio + head_nl;
  const std::uint32_t nwbk = std::uint32_t(cont.size() + head.size());
  std::vector<std::uint32_t> o{2, nwbk, head_address, base, base + nwbk};
  o.insert(o.end(), cont.begin(), cont.end());
  o.insert(o.end(), head.begin(), head.end());
  return o;
}

// A file whose only key (id) holds `o`: a written file with a placeholder
// histogram of the same object length, its object words replaced.
bytes file_with_object(std::int32_t id, const std::vector<std::uint32_t>& o) {
  histogram p;
  p.id = id;
  p.kbits = 1;
  p.title = "p";
  p.nx = std::int32_t(o.size()) - 50;  // 1-D object of one title word: nx + 50 words
  p.xmax = 1.0f;
  p.contents.assign(std::size_t(p.nx) + 2, 0.0f);
  const histogram* one[] = {&p};
  bytes b = rz::write_file(one, 0).bytes;
  const rz::file f(b);
  EXPECT_EQ(f.keys()[0].nwords, o.size());
  for (std::uint32_t n = 0; n < o.size(); ++n) testing::set_word(b, testing::object_index(f, f.keys()[0], n), o[n]);
  return b;
}

rz::object only_object(const bytes& b) {
  const rz::file f(b);
  return f.decode(f.keys().at(0));
}

std::uint32_t fbits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(RzRead, PackedContents1DCountFromTheLowBits) {
  // 9 bins, 8 bits a channel: four channels a word, channel 0 in bits 1-8.
  const std::vector<std::uint32_t> ch = {0, 1, 2, 255, 17, 0, 9, 100, 3, 4, 250};
  std::vector<std::uint32_t> words(3, 0);
  for (std::size_t c = 0; c < ch.size(); ++c) words[c / 4] |= ch[c] << (8 * (c % 4));
  std::vector<std::uint32_t> cont{8, 11, 0, 0, 0, 0, 0, 0};
  cont.insert(cont.end(), words.begin(), words.end());
  const auto o = object_of(1, 1, 31, "HID1", {1, 0, 9, fbits(0.f), fbits(9.f), fbits(1.f), 0, 0, 0, ascii("pk  ")},
                           1, "HCO1", cont);
  const rz::object r = only_object(file_with_object(31, o));
  ASSERT_EQ(r.k, rz::object::kind::histogram) << r.message;
  ASSERT_EQ(r.h.contents.size(), ch.size());
  for (std::size_t c = 0; c < ch.size(); ++c) EXPECT_EQ(r.h.contents[c], float(ch[c])) << "channel " << c;
  EXPECT_EQ(r.h.entries, 11);
  EXPECT_EQ(r.h.nbits, 8);
  EXPECT_EQ(r.h.title, "pk");
}

TEST(RzRead, PackedContentsWithUnusedBitsInEachWord) {
  // 5 bits: six channels a word, the top two bits unused.
  const std::vector<std::uint32_t> ch = {31, 0, 7, 16, 1, 30};
  std::uint32_t w = 0xC0000000u;  // junk in the unused bits must not leak in
  for (std::size_t c = 0; c < ch.size(); ++c) w |= ch[c] << (5 * c);
  const auto o = object_of(1, 1, 32, "HID1",
                           {1, 0, 4, fbits(0.f), fbits(4.f), fbits(1.f), 0, 0, 0, ascii("five"), ascii(" bit"), ascii("s   ")},
                           1, "HCO1", {5, 6, 0, 0, 0, 0, 0, 0, w});
  const rz::object r = only_object(file_with_object(32, o));
  ASSERT_EQ(r.k, rz::object::kind::histogram) << r.message;
  for (std::size_t c = 0; c < ch.size(); ++c) EXPECT_EQ(r.h.contents[c], float(ch[c])) << "channel " << c;
}

TEST(RzRead, PackedContents2DCountFromTheHighBitsRowsTopDown) {
  // 2 x 2 bins, 16 bits a channel: two cells a word, the first in the high half.
  const int nx = 2, ny = 2;
  auto value = [](int i, int j) { return std::uint32_t(10 * i + j + 1); };
  std::vector<std::uint32_t> cont{16, 4};
  std::vector<std::uint32_t> stored;
  for (int j = ny + 1; j >= 0; --j)
    for (int i = 0; i <= nx + 1; ++i) stored.push_back(value(i, j));
  for (std::size_t n = 0; n < stored.size(); n += 2) cont.push_back((stored[n] << 16) | stored[n + 1]);
  const auto o = object_of(2, 7, 33, "HID2",
                           {2, 0, 2, fbits(0.f), fbits(2.f), fbits(1.f), 2, fbits(0.f), fbits(2.f), fbits(1.f), 0, ascii("pk2 ")},
                           0, "HCO2", cont);
  const rz::object r = only_object(file_with_object(33, o));
  ASSERT_EQ(r.k, rz::object::kind::histogram) << r.message;
  ASSERT_EQ(r.h.dim, 2);
  for (int j = 0; j <= ny + 1; ++j)
    for (int i = 0; i <= nx + 1; ++i) EXPECT_EQ(r.h.cell(i, j), float(value(i, j))) << i << "," << j;
}

TEST(RzRead, OldBankNamesReadLikeTheNewOnes) {
  const bytes fresh = testing::read_bytes(testing::fixture_path("basic1d.hbook"));
  bytes old = fresh;
  const rz::file f(old);
  const rz::key_entry& k = f.keys()[0];  // id 10: contents bank first, header second
  testing::set_word(old, testing::object_index(f, k, 5 + 8), ascii("HCON"));
  testing::set_word(old, testing::object_index(f, k, 5 + 27 + 7), ascii("HIDE"));
  const rz::object a = f.decode(k), b = rz::file(old).decode(k);
  ASSERT_EQ(b.k, rz::object::kind::histogram) << b.message;
  EXPECT_EQ(b.h.contents, a.h.contents);
  EXPECT_EQ(b.h.title, a.h.title);
}

// ---------------------------------------------------------------------------
// Objects we do not read, and damaged files.

struct patch {
  const char* what;
  std::function<void(bytes&, const rz::file&)> apply;
  std::string file_error;  // non-empty: the whole file is refused with this
  int key = -1;            // otherwise this key (of basic1d) is not read...
  rz::object::kind kind = rz::object::kind::corrupt;
  std::string message;     // ...with this in its message
};

// Word n of the object of key k. In basic1d key 0 is id 10, 55 words: 5
// leading words; the contents bank at 5..31 (IDH 13, ND 16, data from 18);
// the header bank at 32..54 (link -1 at 34, IDH 39, data from 44: KBITS 44,
// NX 46).
auto obj = [](int k, std::uint32_t n, std::uint32_t v) {
  return [=](bytes& b, const rz::file& f) { testing::set_word(b, testing::object_index(f, f.keys()[k], n), v); };
};
auto dirw = [](std::uint32_t i, std::uint32_t v) {
  return [=](bytes& b, const rz::file& f) { testing::set_word(b, testing::dir_index(f, i), v); };
};
auto cycle = [](int k, std::uint32_t w, std::uint32_t v) {
  return [=](bytes& b, const rz::file& f) {
    const auto& D = f.directory();
    testing::set_word(b, testing::dir_index(f, D[D[26] + 3 * k - 1] + w - 1), v);
  };
};

TEST(RzRead, DamagedFilesGiveAMessageAndTheRestStillReads) {
  using K = rz::object::kind;
  const std::vector<patch> patches = {
      {"truncated in the middle of id 7", [](bytes& b, const rz::file&) { b.resize(5 * 4096 + 100); }, "", 5,
       K::corrupt, "truncated"},
      {"cut inside the directory", [](bytes& b, const rz::file&) { b.resize(4096 + 2000); },
       "top directory of 2 records needs a file of at least 3 records, the file has 2 (truncated)", -1, K::corrupt, ""},
      {"record length word wrong", dirw(42, 1000), "not a histogram file", -1, K::corrupt, ""},
      {"absurd number of directory records", dirw(38, 0xFFFFFFFF), "not a histogram file", -1, K::corrupt, ""},
      {"second directory record outside the file", dirw(40, 99), "outside the file", -1, K::corrupt, ""},
      {"directory record listed twice", dirw(40, 2), "listed twice", -1, K::corrupt, ""},
      {"format version 1", dirw(16, 1), "version 1", -1, K::corrupt, ""},
      {"pointers out of order", dirw(28, 5000), "inconsistent", -1, K::corrupt, ""},
      {"absurd key count", dirw(31, 0x7FFFFFFF), "do not fit", -1, K::corrupt, ""},
      {"cycle pointer outside the directory", dirw(1044, 9999), "", 0, K::corrupt, "cycle pointer"},
      {"object start beyond the file", cycle(1, 3, (500u << 16) | 1), "", 1, K::corrupt, "outside the file"},
      {"object start word 0", cycle(1, 3, 4u << 16), "", 1, K::corrupt, "outside the file"},
      {"continuation record missing", cycle(5, 1, 0), "", 5, K::corrupt, "continues in record 0"},
      {"continuation past the end", cycle(5, 1, 6u << 16), "", 5, K::corrupt, "truncated"},
      {"object too short", cycle(0, 4, (1u << 20) | 2), "", 0, K::corrupt, "too short"},
      {"odd relocation table", obj(0, 0, 3), "", 0, K::corrupt, "relocation table"},
      {"material longer than the object", obj(0, 1, 0xFFFFFF), "", 0, K::corrupt, "does not fit"},
      {"relocation range reversed", obj(0, 4, 5), "", 0, K::corrupt, "reversed"},
      {"relocation range too short", obj(0, 4, 0x1E716E - 1), "", 0, K::corrupt, "covers"},
      {"bank offset word too small", obj(0, 5, 0x31A30003), "", 0, K::corrupt, "offset word"},
      {"bank data length huge", obj(0, 16, 0x7FFFFFF0), "", 0, K::corrupt, "runs past"},
      {"link counts disagree", obj(0, 14, 5), "", 0, K::corrupt, "link counts"},
      {"entry address nowhere", obj(0, 2, 12345), "", 0, K::corrupt, "entry bank"},
      {"contents link nowhere", obj(0, 34, 777), "", 0, K::corrupt, "contents bank"},
      {"absurd number of bins", obj(0, 46, 0x7FFFFFFF), "", 0, K::corrupt, "too short for"},
      {"no bins", obj(0, 46, 0), "", 0, K::corrupt, "number of bins"},
      {"fewer bins than the contents hold", obj(0, 46, 3), "", 0, K::corrupt, "too long for 3 bins"},
      {"errors bit without an errors bank", obj(0, 44, 1 | 256), "", 0, K::corrupt, "errors bank HI1E missing"},
      {"zero bits per channel", obj(0, 18, 0), "", 0, K::corrupt, "bits per channel"},
      {"33 bits per channel", obj(0, 18, 33), "", 0, K::corrupt, "bits per channel"},
      {"ntuple header", obj(0, 39, ascii("HIDN")), "", 0, K::refused, "ntuple"},
      {"ntuple bit", obj(0, 44, 1 | 8), "", 0, K::refused, "ntuple"},
      {"profile bit", obj(0, 44, 1 | 128), "", 0, K::refused, "profile"},
      {"variable bins", obj(0, 44, 1 | 32), "", 0, K::refused, "variable bin"},
      {"fit object", obj(0, 39, ascii("HFIT")), "", 0, K::refused, "HFIT"},
  };
  const bytes good = testing::read_bytes(testing::fixture_path("basic1d.hbook"));
  const rz::file gf(good);
  for (const patch& p : patches) {
    SCOPED_TRACE(p.what);
    bytes b = good;
    p.apply(b, gf);
    if (!p.file_error.empty()) {
      try {
        rz::file f(b);
        ADD_FAILURE() << "file accepted";
      } catch (const rz::format_error& e) {
        EXPECT_NE(std::string(e.what()).find(p.file_error), std::string::npos) << e.what();
      }
      continue;
    }
    const rz::file f(b);
    ASSERT_EQ(f.keys().size(), 6u);
    for (int k = 0; k < 6; ++k) {
      const rz::object o = f.decode(f.keys()[std::size_t(k)]);
      if (k == p.key) {
        EXPECT_EQ(o.k, p.kind);
        EXPECT_NE(o.message.find(p.message), std::string::npos) << o.message;
      } else {
        EXPECT_EQ(o.k, rz::object::kind::histogram) << "key " << k << ": " << o.message;
      }
    }
  }
}

TEST(RzRead, NotAHistogramFileAtAll) {
  const std::vector<bytes> junk = {{}, bytes(10, 0), bytes(8192, 0), bytes(100000, 0xFF)};
  for (const bytes& b : junk) EXPECT_THROW(rz::file{b}, rz::format_error);
}

// ---------------------------------------------------------------------------
// Per-bin errors (the library's error banks).

// The library's files booked with per-bin errors: every bank holds the sum
// of w^2 of its bin, and these were filled once a bin, so it is the square
// of the bin's content (99 of run-store.hbook is in cumulative form, so only
// its length is checked).
TEST(RzRead, ErrorBanksOfTheLibrarysFiles) {
  struct row {
    const char* file;
    int with_errors;
  };
  for (const row& r : std::vector<row>{{"errors-bank/lam", 1}, {"errors-bank/sqw", 102}, {"errors-bank/run-store", 2}}) {
    SCOPED_TRACE(r.file);
    const rz::file f(testing::read_bytes(testing::fixture_path(std::string(r.file) + ".hbook")));
    int with_errors = 0;
    for (const rz::key_entry& k : f.keys()) {
      const rz::object o = f.decode(k);
      ASSERT_EQ(o.k, rz::object::kind::histogram) << "id " << k.id << ": " << o.message;
      EXPECT_EQ(o.h.kbits & 256, 0);  // the bit follows `errors`
      if (o.h.errors.empty()) continue;
      ++with_errors;
      ASSERT_EQ(o.h.errors.size(), std::size_t(o.h.nx)) << "id " << k.id;
      if (o.h.entries == -1) continue;
      for (std::int32_t i = 1; i <= o.h.nx; ++i) {
        const float c = o.h.contents[std::size_t(i)];
        EXPECT_EQ(fbits(o.h.errors[std::size_t(i - 1)]), fbits(float(double(c) * double(c))))
            << "id " << k.id << " bin " << i;
      }
    }
    EXPECT_EQ(with_errors, r.with_errors);
  }
}

// Data word k of the header bank of an object (its entry bank).
std::uint32_t header_word(const std::vector<std::uint32_t>& o, std::uint32_t k) {
  return testing::header_data(o) + k - 1;
}

// The bins a header gives and the banks' lengths must agree; a damaged word
// must not turn into other binning. Word numbers are those of the objects
// of the library's files: in lam.hbook (id 99, 250 bins) the errors bank
// comes first (IDH at word 10), then the contents bank (its next link at
// word 269), then the header.
TEST(RzRead, BinningAndBankLengthsMustAgree) {
  struct row {
    const char* what;
    const char* file;
    std::int32_t id;
    std::function<std::pair<std::uint32_t, std::uint32_t>(const std::vector<std::uint32_t>&)> word;
    std::string message;  // empty: read, with `errors` errors
    std::size_t errors = 0;
  };
  const std::vector<row> rows = {
      // One flipped byte turns a slice's 400 bins (0x190) into 372 (0x174).
      {"slice with fewer bins in its header", "sqw", 742,
       [](const auto& o) { return std::pair{header_word(o, 3), 0x174u}; }, "contents bank of 410 words too long for 372 bins"},
      {"more bins in the header", "lam", 99, [](const auto& o) { return std::pair{header_word(o, 3), 251u}; },
       "contents bank of 260 words too short for 251 bins"},
      {"errors bank of another name", "lam", 99, [](const auto&) { return std::pair{10u, ascii("HI2E")}; },
       "errors bank HI1E missing"},
      {"errors bank unlinked", "lam", 99, [](const auto&) { return std::pair{269u, 0u}; },  // the contents bank's next link
       "errors bank HI1E missing"},
      {"errors bit cleared: the bank is not read", "lam", 99,
       [](const auto& o) { return std::pair{header_word(o, 1), 1u}; }, "", 0},
      {"as written", "lam", 99, [](const auto& o) { return std::pair{header_word(o, 1), 0x101u}; }, "", 250},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    bytes b = testing::read_bytes(testing::fixture_path(std::string("errors-bank/") + r.file + ".hbook"));
    const rz::file good(b);
    const rz::key_entry* key = nullptr;
    for (const rz::key_entry& k : good.keys())
      if (k.id == r.id) key = &k;
    ASSERT_NE(key, nullptr);
    const auto [n, v] = r.word(good.object_words(*key));
    testing::set_word(b, testing::object_index(good, *key, n), v);
    const rz::file f(b);
    for (const rz::key_entry& k : f.keys()) {
      const rz::object o = f.decode(k);
      if (k.id != r.id || r.message.empty()) {
        ASSERT_EQ(o.k, rz::object::kind::histogram) << "id " << k.id << ": " << o.message;
        if (k.id == r.id) {
          EXPECT_EQ(o.h.errors.size(), r.errors);
        }
      } else {
        EXPECT_EQ(o.k, rz::object::kind::corrupt);
        EXPECT_EQ(o.message, r.message);
      }
    }
  }
}

// Packed contents take the words their channels need. No file of the
// library shows a packed bank, so one spare word after channels that fill
// their last word exactly is let pass; any other length is refused.
TEST(RzRead, PackedContentsLength) {
  struct row {
    std::int32_t nx;        // 8-bit channels: nx + 2 of them, four a word
    std::uint32_t words;    // channel words in the bank
    bool read;
  };
  const std::vector<row> rows = {
      {9, 3, true},  {9, 2, false}, {9, 4, false},                 // 11 channels: 3 words
      {10, 3, true}, {10, 4, true}, {10, 5, false}, {10, 2, false}, // 12 channels fill 3 words
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.nx) + " bins, " + std::to_string(r.words) + " words");
    std::vector<std::uint32_t> cont{8, 0, 0, 0, 0, 0, 0, 0};
    cont.resize(8 + r.words, 0x01010101u);
    const auto o = object_of(1, 1, 31, "HID1",
                             {1, 0, std::uint32_t(r.nx), fbits(0.f), fbits(1.f), fbits(1.f), 0, 0, 0,
                              ascii("pack"), ascii("ed b"), ascii("ins ")},
                             1, "HCO1", cont);
    const rz::object got = only_object(file_with_object(31, o));
    if (r.read) {
      ASSERT_EQ(got.k, rz::object::kind::histogram) << got.message;
      EXPECT_EQ(got.h.contents, std::vector<float>(std::size_t(r.nx) + 2, 1.0f));
    } else {
      EXPECT_EQ(got.k, rz::object::kind::corrupt);
      EXPECT_NE(got.message.find(r.words < 3 ? "too short" : "too long"), std::string::npos) << got.message;
    }
  }
}

}  // namespace
}  // namespace hbook
