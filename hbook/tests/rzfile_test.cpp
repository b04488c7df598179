// The file format against files the real library wrote: every value it
// read back (the .txt dumps), the directory it laid out, and our writer's
// output word for word apart from the dates. Variants the fixtures lack
// (old bank names, foreign objects, packing at the edges) are built by hand
// from the format description; damaged files must give a message, not a
// crash.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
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
    h.xfactor = bins_per_unit(nx, h.xmin, h.xmax);  // a reader takes no other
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
  h2.xfactor = bins_per_unit(h2.nx, h2.xmin, h2.xmax);
  h2.yfactor = bins_per_unit(h2.ny, h2.ymin, h2.ymax);
  h2.entries = 9;
  h2.contents.resize(5 * 6);
  for (std::size_t k = 0; k < h2.contents.size(); ++k) h2.contents[k] = float(k * k);
  // Per-bin errors: one value per cell inside the range, 2-D and 1-D. The
  // 2-D bank without the errors bit, a 2-D with the bit and no bank, and a
  // 1-D with both, as the library gives them errors.
  h2.errors.resize(3 * 4);
  for (std::size_t k = 0; k < h2.errors.size(); ++k) h2.errors[k] = float(k) + 0.5f;
  hs.push_back(h2);
  h2.id = 79;
  h2.kbits = 2 | 256;
  h2.errors.clear();
  hs.push_back(h2);
  histogram* e = one_d(78, "with errors", 5);
  e->kbits = 1 | 256;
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
    EXPECT_EQ(w[hdr], std::uint32_t(b.kbits));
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
      // 4 bins over 0..4 store 1 (0x3F800000). Builds of the library store a
      // neighbour or 0; three units off is damage, and so is 1e-5 off.
      {"axis factor two units in the last place above", obj(0, 49, 0x3F800002), "", -1, K::corrupt, ""},
      {"axis factor two units in the last place below", obj(0, 49, 0x3F7FFFFE), "", -1, K::corrupt, ""},
      {"axis factor 0, as an automatic range leaves it", obj(0, 49, 0), "", -1, K::corrupt, ""},
      {"axis factor three units in the last place above", obj(0, 49, 0x3F800003), "", 0, K::corrupt,
       "x axis factor 1.0000004 does not fit 4 bins from 0 to 4 (booking gives 1)"},
      {"axis factor three units in the last place below", obj(0, 49, 0x3F7FFFFD), "", 0, K::corrupt,
       "x axis factor 0.9999998 does not fit 4 bins from 0 to 4 (booking gives 1)"},
      {"axis factor 1e-5 off", obj(0, 49, 0x3F800054), "", 0, K::corrupt,
       "x axis factor 1.00001 does not fit 4 bins from 0 to 4 (booking gives 1)"},
      {"axis factor of the other sign", obj(0, 49, 0xBF800000), "", 0, K::corrupt,
       "x axis factor -1 does not fit 4 bins from 0 to 4 (booking gives 1)"},
      {"axis factor not a number", obj(0, 49, 0x7FC00000), "", 0, K::corrupt,
       "x axis factor nan does not fit 4 bins from 0 to 4 (booking gives 1)"},
      {"zero bits per channel", obj(0, 18, 0), "", 0, K::corrupt, "bits per channel"},
      {"33 bits per channel", obj(0, 18, 33), "", 0, K::corrupt, "bits per channel"},
      {"ntuple header", obj(0, 39, ascii("HIDN")), "", 0, K::refused, "ntuple"},
      {"ntuple bit", obj(0, 44, 1 | 8), "", 0, K::refused, "ntuple"},
      // Read to be carried, with what a run says of them.
      {"profile bit", obj(0, 44, 1 | 128), "", 0, K::histogram, "profile histogram (not supported)"},
      {"profile header", obj(0, 39, ascii("HIDP")), "", 0, K::histogram, "profile histogram (not supported)"},
      {"variable bins", obj(0, 44, 1 | 32), "", 0, K::histogram, "variable bin"},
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

// Every file the library wrote reads whole: each bank present has exactly
// the words its binning needs, each stored axis factor is 0 or within two
// units in the last place of the one booking computes, and a 2-D histogram
// may have the errors bit without a bank.
TEST(RzRead, EveryFileOfTheLibraryReadsWhole) {
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(LHE_FIXTURES_DIR)) {
    if (e.path().extension() != ".hbook") continue;
    SCOPED_TRACE(e.path().string());
    ++files;
    const rz::file f(testing::read_bytes(e.path().string()));
    for (const rz::key_entry& k : f.keys()) {
      const rz::object o = f.decode(k);
      if (e.path().filename() == "ntup.hbook" && k.id == 161) {
        EXPECT_EQ(o.k, rz::object::kind::refused);  // the one that is no histogram
        continue;
      }
      EXPECT_EQ(o.k, rz::object::kind::histogram) << "id " << k.id << ": " << o.message;
    }
  }
  // 5 + errors-bank/ 3 + errors-bank-2d/ 4 + axis-factor/ 4 + carried-kinds/ 16
  EXPECT_EQ(files, 32);
}

// The kinds a user's file may hold under the carried ids, as the library
// wrote them (carried-kinds/, and an automatic range with the bank of its
// first entries): each reads, with the values of its header where they
// are. HMINIM and HMAXIM on a 2-D take the places of the axis factors, and
// the cells are those of the plain one (ctl.hbook) that was filled alike;
// projections, slices and bands leave the cells as they are.
TEST(RzRead, KindsUnderTheCarriedIds) {
  using kind = histogram::kind;
  const auto read = [](const std::string& name, std::int32_t id) {
    const rz::file f(testing::read_bytes(testing::fixture_path(name + ".hbook")));
    for (const rz::key_entry& k : f.keys())
      if (k.id == id) return f.decode(k);
    ADD_FAILURE() << "no id " << id << " in " << name;
    return rz::object{};
  };
  const histogram ctl2 = read("carried-kinds/ctl", 161).h, ctl1 = read("carried-kinds/ctl", 162).h;
  struct row {
    const char* file;  // under the fixtures
    std::int32_t id;
    kind what;
    std::string message;  // of a kind only carried
    std::function<void(const histogram&)> check;
  };
  const auto same_cells = [&](const histogram& h) {
    EXPECT_EQ(h.contents, (h.dim == 2 ? ctl2 : ctl1).contents);
  };
  const auto factors = [](float x, float y, float lo, float hi) {
    return [=](const histogram& h) {
      EXPECT_EQ(fbits(h.xfactor), fbits(x));
      EXPECT_EQ(fbits(h.yfactor), fbits(y));
      EXPECT_EQ(fbits(h.hmin), fbits(lo));
      EXPECT_EQ(fbits(h.hmax), fbits(hi));
    };
  };
  const std::vector<row> rows = {
      {"carried-kinds/ctl", 161, kind::plain, "", factors(1.0f, 2.0f, 0.0f, 0.0f)},
      {"carried-kinds/maxmin", 161, kind::plain, "",
       [&](const histogram& h) {
         factors(0.0f, 0.0f, 0.5f, 12.5f)(h);
         same_cells(h);
       }},
      {"carried-kinds/maxmin", 162, kind::plain, "", factors(2.0f, 0.0f, -2.0f, 40.0f)},
      {"carried-kinds/max2", 161, kind::plain, "", factors(1.0f, 0.0f, 0.0f, 12.5f)},
      {"carried-kinds/min2", 161, kind::plain, "", factors(0.0f, 2.0f, 0.0f, 0.0f)},
      {"carried-kinds/proj", 161, kind::plain, "", same_cells},
      {"carried-kinds/prox", 161, kind::plain, "", same_cells},
      {"carried-kinds/prox", 162, kind::plain, "", same_cells},
      {"carried-kinds/fun1", 162, kind::plain, "", same_cells},
      {"carried-kinds/hfunc", 161, kind::plain, "", [](const histogram& h) { EXPECT_EQ(h.entries, 0); }},
      {"carried-kinds/pack8", 161, kind::plain, "", [](const histogram& h) { EXPECT_EQ(h.nbits, 8); }},
      {"carried-kinds/pack2", 162, kind::plain, "", [](const histogram& h) { EXPECT_EQ(h.nbits, 2); }},
      {"carried-kinds/packbar", 161, kind::plain, "", [](const histogram& h) { EXPECT_EQ(h.errors.size(), 80u); }},
      {"carried-kinds/prof0", 161, kind::profile, "profile histogram (not supported)",
       [](const histogram& h) { EXPECT_EQ(h.nx, 10); }},
      {"carried-kinds/profs", 162, kind::profile, "profile histogram (not supported)", nullptr},
      {"carried-kinds/profi", 161, kind::profile, "profile histogram (not supported)", nullptr},
      {"carried-kinds/vb", 161, kind::variable_bins, "histogram with variable bin widths (not supported)",
       [](const histogram& h) {
         EXPECT_EQ(h.nx, 5);
         EXPECT_EQ(h.xmax, 16.0f);  // the last edge
       }},
      {"carried-kinds/vb", 162, kind::variable_bins, "histogram with variable bin widths (not supported)", nullptr},
      {"axis-factor/carried-auto-range", 162, kind::plain, "",
       [](const histogram& h) {
         EXPECT_EQ(h.kbits & 16, 16);  // range not fixed
         EXPECT_EQ(h.entries, 2);
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.id));
    const rz::object o = read(r.file, r.id);
    ASSERT_EQ(o.k, rz::object::kind::histogram) << o.message;
    EXPECT_EQ(o.h.what, r.what);
    EXPECT_EQ(o.message, r.message);
    if (r.check) r.check(o.h);
  }
  const rz::object nt = read("carried-kinds/ntup", 161);
  EXPECT_EQ(nt.k, rz::object::kind::refused);
  EXPECT_EQ(nt.message, "ntuple, not a histogram");
}

// A relocation table whose ranges overlap gives one address two places in
// the material: damaged. Ranges apart, in any order, read.
TEST(RzRead, RelocationRangesThatOverlap) {
  const rz::file f(testing::read_bytes(testing::fixture_path("basic1d.hbook")));
  const std::vector<std::uint32_t> o = f.object_words(f.keys()[0]);  // id 10, one range of 50 words
  const std::uint32_t s = o[3];
  // The material's first 27 words (the contents bank) and the rest, the
  // second range starting `gap` words above the end of the first; links
  // into the header move with it.
  const auto split = [&](std::int64_t gap) {
    std::vector<std::uint32_t> w = o;
    const std::uint32_t second = std::uint32_t(std::int64_t(s) + 27 + gap);
    w[0] = 4;
    w[2] = w[2] - s - 27 + second;
    w.erase(w.begin() + 3, w.begin() + 5);
    w.insert(w.begin() + 3, {s, s + 27, second, second + 23});
    for (std::size_t n = 7; n < w.size(); ++n)
      if (w[n] >= s + 27 && w[n] < s + 50) w[n] = w[n] - s - 27 + second;
    return w;
  };
  for (const std::int64_t gap : {0, 100, -200}) {
    SCOPED_TRACE(gap);
    const rz::object r = only_object(file_with_object(10, split(gap)));
    ASSERT_EQ(r.k, rz::object::kind::histogram) << r.message;
    EXPECT_EQ(r.h.contents, decode_all(f)[0].contents);
  }
  const rz::object r = only_object(file_with_object(10, split(-10)));
  EXPECT_EQ(r.k, rz::object::kind::corrupt);
  EXPECT_EQ(r.message, "relocation ranges overlap");
}

// The library's files booked with per-bin errors: every bank holds the sum
// of w^2 of its bin, and these were filled once a bin, so it is the square
// of the bin's content (99 of run-store.hbook is in cumulative form, so only
// its length is checked). The errors bit is kept as the file has it: set
// with the 1-D bank (HBARX), clear with the 2-D one (HBAR2), set without a
// bank on a 2-D histogram (HBARX on a 2-D).
TEST(RzRead, ErrorBanksOfTheLibrarysFiles) {
  struct row {
    const char* file;
    int with_bank;     // histograms read with errors
    int bit_only;      // 2-D histograms with the bit and no bank
  };
  const std::vector<row> rows = {
      {"errors-bank/lam", 1, 0},
      {"errors-bank/sqw", 102, 0},
      {"errors-bank/run-store", 2, 0},
      {"errors-bank-2d/hbar2-zt9-parab-xy", 2, 0},
      {"errors-bank-2d/hbar2-run-store", 2, 0},
      {"errors-bank-2d/hbarx2d-zt9-parab-xy", 0, 1},
      {"errors-bank-2d/hbarx2d-run-store", 0, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    const rz::file f(testing::read_bytes(testing::fixture_path(std::string(r.file) + ".hbook")));
    int with_bank = 0, bit_only = 0;
    for (const rz::key_entry& k : f.keys()) {
      const rz::object o = f.decode(k);
      ASSERT_EQ(o.k, rz::object::kind::histogram) << "id " << k.id << ": " << o.message;
      const std::vector<std::uint32_t> w = f.object_words(k);
      EXPECT_EQ(std::uint32_t(o.h.kbits), w[testing::header_data(w)]) << "id " << k.id;
      if (o.h.errors.empty()) {
        bit_only += (o.h.kbits & 256) != 0;
        continue;
      }
      ++with_bank;
      EXPECT_EQ(o.h.kbits & 256, o.h.dim == 1 ? 256 : 0) << "id " << k.id;
      ASSERT_EQ(o.h.errors.size(), std::size_t(o.h.nx) * std::size_t(o.h.dim == 2 ? o.h.ny : 1)) << "id " << k.id;
      if (o.h.entries == -1) continue;
      for (std::int32_t j = 1; j <= (o.h.dim == 2 ? o.h.ny : 1); ++j)
        for (std::int32_t i = 1; i <= o.h.nx; ++i) {
          const float c = o.h.dim == 2 ? o.h.cell(i, j) : o.h.contents[std::size_t(i)];
          const std::size_t at = std::size_t(j - 1) * std::size_t(o.h.nx) + std::size_t(i - 1);
          EXPECT_EQ(fbits(o.h.errors[at]), fbits(float(double(c) * double(c)))) << "id " << k.id << " bin " << i << "," << j;
        }
    }
    EXPECT_EQ(with_bank, r.with_bank);
    EXPECT_EQ(bit_only, r.bit_only);
  }
}

// Data word k of the header bank of an object (its entry bank).
std::uint32_t header_word(const std::vector<std::uint32_t>& o, std::uint32_t k) {
  return testing::header_data(o) + k - 1;
}

// Index in an object's words of word n from the "next" word of its bank
// `idh` (n = 4 its name, 7 its data length, 9 its first data word).
std::uint32_t bank_word(const std::vector<std::uint32_t>& o, const char* idh, std::uint32_t n) {
  for (std::uint32_t p = 3 + o[0]; p < o.size();) {
    const std::uint32_t next = p + 1 + (o[p] & 0xFFFF) - 12;
    if (o[next + 4] == ascii(idh)) return next + n;
    p = next + 9 + o[next + 7];
  }
  ADD_FAILURE() << "no bank " << idh;
  return 0;
}

// The bins a header gives and the banks' lengths must agree, and the
// header's stored axis factors must be those of its bins and limits; a
// damaged word must not turn into other binning. The words are those of the
// library's files: lam.hbook (id 99, 250 bins from 0 to 25), whose errors
// bank comes first (IDH at word 10), then the contents bank (its next link
// at word 269), then the header; and 161 of the 2-D files (44 x 44 cells
// from -5.5 to 5.5 each way).
TEST(RzRead, BinningAndBankLengthsMustAgree) {
  struct row {
    const char* what;
    const char* file;
    std::int32_t id;
    std::function<std::pair<std::uint32_t, std::uint32_t>(const std::vector<std::uint32_t>&)> word;
    std::string message;  // empty: read, with `errors` errors and header bits `kbits`
    std::size_t errors = 0;
    std::int32_t kbits = 0;
  };
  const char* lam = "errors-bank/lam";
  const char* hbar2 = "errors-bank-2d/hbar2-zt9-parab-xy";
  const char* hbarx2d = "errors-bank-2d/hbarx2d-zt9-parab-xy";
  const std::vector<row> rows = {
      // One flipped byte turns a slice's 400 bins (0x190) into 372 (0x174).
      {"slice with fewer bins in its header", "errors-bank/sqw", 742,
       [](const auto& o) { return std::pair{header_word(o, 3), 0x174u}; }, "contents bank of 410 words too long for 372 bins"},
      {"more bins in the header", lam, 99, [](const auto& o) { return std::pair{header_word(o, 3), 251u}; },
       "contents bank of 260 words too short for 251 bins"},
      // An errors bank whose length word is one off: the banks after it no
      // longer follow, but the links still find it.
      {"errors bank one word longer than its bins", lam, 99,
       [](const auto& o) { return std::pair{bank_word(o, "HI1E", 7), 251u}; },
       "errors bank HI1E of 251 words too long for 250 bins"},
      {"errors bank one word shorter than its bins", lam, 99,
       [](const auto& o) { return std::pair{bank_word(o, "HI1E", 7), 249u}; },
       "errors bank HI1E of 249 words too short for 250 bins"},
      {"errors bank of another name", lam, 99, [](const auto&) { return std::pair{10u, ascii("HI2E")}; },
       "bank HI2E where the errors bank HI1E belongs"},
      {"errors bank unlinked", lam, 99, [](const auto&) { return std::pair{269u, 0u}; },  // the contents bank's next link
       "errors bank HI1E is not linked from the contents bank"},
      {"errors bit cleared: the bank is still read", lam, 99,
       [](const auto& o) { return std::pair{header_word(o, 1), 1u}; }, "", 250, 1},
      {"as written", lam, 99, [](const auto& o) { return std::pair{header_word(o, 1), 0x101u}; }, "", 250, 0x101},
      // The byte-flip run's fault: xmax 25 (0x41C80000) read 25.09961 under
      // the stored factor of 250 bins over 25, 10.
      {"xmax moved by one flipped byte", lam, 99, [](const auto& o) { return std::pair{header_word(o, 5), 0x41C8CC00u}; },
       "x axis factor 10 does not fit 250 bins from 0 to 25.09961 (booking gives 9.960315)"},
      {"2-D errors bank without the errors bit, as written", hbar2, 161,
       [](const auto& o) { return std::pair{header_word(o, 1), 2u}; }, "", 44 * 44, 2},
      {"2-D errors bank one word longer than its cells", hbar2, 161,
       [](const auto& o) { return std::pair{bank_word(o, "HI2E", 7), 44u * 44u + 1u}; },
       "errors bank HI2E of 1937 words too long for 44 x 44 bins"},
      {"2-D errors bank one word shorter than its cells", hbar2, 161,
       [](const auto& o) { return std::pair{bank_word(o, "HI2E", 7), 44u * 44u - 1u}; },
       "errors bank HI2E of 1935 words too short for 44 x 44 bins"},
      {"2-D errors bank named as a 1-D one", hbar2, 161,
       [](const auto& o) { return std::pair{bank_word(o, "HI2E", 4), ascii("HI1E")}; },
       "bank HI1E where the errors bank HI2E belongs"},
      {"2-D errors bank unlinked", hbar2, 161,
       [](const auto& o) { return std::pair{bank_word(o, "HCO2", 0), 0u}; },
       "errors bank HI2E is not linked from the contents bank"},
      // ymax 5.5 (0x40B00000) read 5.53125 under the stored factor 4.
      {"ymax moved by one flipped byte", hbar2, 161,
       [](const auto& o) { return std::pair{header_word(o, 9), 0x40B10000u}; },
       "y axis factor 4 does not fit 44 bins from -5.5 to 5.53125 (booking gives 3.9886684)"},
      {"2-D errors bit without a bank, as written", hbarx2d, 161,
       [](const auto& o) { return std::pair{header_word(o, 1), 0x102u}; }, "", 0, 0x102},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    bytes b = testing::read_bytes(testing::fixture_path(std::string(r.file) + ".hbook"));
    const rz::file good(b);
    const rz::key_entry* key = nullptr;
    for (const rz::key_entry& k : good.keys())
      if (k.id == r.id) key = &k;
    ASSERT_NE(key, nullptr);
    const auto [n, v] = r.word(good.object_words(*key));
    ASSERT_NE(n, 0u);
    testing::set_word(b, testing::object_index(good, *key, n), v);
    const rz::file f(b);
    for (const rz::key_entry& k : f.keys()) {
      const rz::object o = f.decode(k);
      if (k.id != r.id || r.message.empty()) {
        ASSERT_EQ(o.k, rz::object::kind::histogram) << "id " << k.id << ": " << o.message;
        if (k.id == r.id) {
          EXPECT_EQ(o.h.errors.size(), r.errors);
          EXPECT_EQ(o.h.kbits, r.kbits);
        }
      } else {
        EXPECT_EQ(o.k, rz::object::kind::corrupt);
        EXPECT_EQ(o.message, r.message);
      }
    }
  }
}

// An errors bank one word longer or shorter whose banks still follow one
// another (the object rebuilt around it) is refused by its length alone.
// lam.hbook's errors bank is the first of the material: it grows or shrinks
// at its end, the material starts one word earlier or later, and only the
// contents bank's link to it moves.
TEST(RzRead, ErrorsBankOfAnotherLengthWithTheMaterialInStep) {
  const rz::file lam(testing::read_bytes(testing::fixture_path("errors-bank/lam.hbook")));
  const std::vector<std::uint32_t> o = lam.object_words(lam.keys().at(0));
  for (const int delta : {+1, -1}) {
    SCOPED_TRACE(delta);
    std::vector<std::uint32_t> w = o;
    const std::uint32_t nd = bank_word(o, "HI1E", 7), end = bank_word(o, "HI1E", 9) + o[nd];
    const std::uint32_t link = bank_word(o, "HCO1", 0);
    ASSERT_EQ(o[link], o[3] + 1);  // the errors bank's address: its next word is the material's second
    if (delta > 0) {
      w.insert(w.begin() + end, fbits(1.0f));
    } else {
      w.erase(w.begin() + end - 1);
    }
    w[nd] += std::uint32_t(delta);
    w[1] += std::uint32_t(delta);
    w[3] -= std::uint32_t(delta);
    w[link + std::uint32_t(delta)] -= std::uint32_t(delta);
    const rz::object got = only_object(file_with_object(99, w));
    EXPECT_EQ(got.k, rz::object::kind::corrupt);
    EXPECT_EQ(got.message, delta > 0 ? "errors bank HI1E of 251 words too long for 250 bins"
                                     : "errors bank HI1E of 249 words too short for 250 bins");
    // The banks follow one another as their lengths say.
    const std::vector<testing::bank_view> banks = testing::banks_of(w);
    ASSERT_EQ(banks.size(), 3u);
    EXPECT_EQ(banks[0].words.size(), 10u + 250u + std::size_t(delta));
    EXPECT_EQ(banks[1].idh, "HCO1");
    EXPECT_EQ(banks[2].idh, "HID1");
  }
}

// Packed contents take the words their channels need, as the library's
// packed banks do; one spare word after channels that fill their last word
// exactly is let pass; any other length is refused.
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
                             {1, 0, std::uint32_t(r.nx), fbits(0.f), fbits(1.f), fbits(float(r.nx)), 0, 0, 0,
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
