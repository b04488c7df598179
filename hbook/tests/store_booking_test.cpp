// Booking, the store limit, deleting, loading rules and the message lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "hbook/messages.h"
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

// Fixture for a store with a 2,000,000-word limit and messages captured in console.lines. Members
// are initialised in declaration order, so console and rndm exist before s is built from them.
struct fresh_store {
  textout::memory_sink console;
  ranlux::rndm_generator rndm;
  store s{console, rndm};
  fresh_store() { s.HLIMIT(2000000); }
};

TEST(Messages, ErrorAndWarningLines) {
  struct row {
    const char* text;
    const char* routine;
    std::int32_t id;
    const char* line;
  };
  // The expected lines encode the formatting rules. A leading '+' gives a three-star WARNING line;
  // other texts give a five-star ERROR line. Blanks are trimmed from the routine name. Id 0 leaves
  // the field after the separator empty. The id field is 8 characters wide: -1234567 fills it, and
  // the 9-digit 123456789 is shown as eight asterisks.
  const row rows[] = {
      {"Integral is zero", "HRNDM1", 10, " ***** ERROR in HRNDM1 : Integral is zero : ID=      10 "},
      {"+Already existing histogram replaced", "HRIN", 10,
       " *** WARNING in HRIN : Already existing histogram replaced : ID=      10 "},
      // no id: the line ends in the separator and one blank
      {"Cannot open file", "HROPEN  ", 0, " ***** ERROR in HROPEN : Cannot open file :  "},
      {"Unknown histogram", "HDELET", -1234567, " ***** ERROR in HDELET : Unknown histogram : ID=-1234567 "},
      {"Unknown histogram", "HDELET", 123456789, " ***** ERROR in HDELET : Unknown histogram : ID=******** "},
  };
  // Streaming r.text into the failure message shows which row failed.
  for (const row& r : rows) EXPECT_EQ(hbook::hbug_line(r.text, r.routine, r.id), r.line) << r.text;
}

// --- Header words of booked histograms against files the real library wrote.

std::vector<std::uint32_t> file_words(const std::string& name) {
  // The whole fixture file is read as bytes. A file that cannot be opened yields no bytes, and
  // then no words.
  std::ifstream in(std::string(LHE_FIXTURES_DIR) + "/" + name, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  // Bytes are grouped into big-endian 32-bit words, and a tail shorter than 4 bytes is dropped.
  // For example, bytes 00 00 01 02 give 0x00000102, which is 258.
  std::vector<std::uint32_t> w(b.size() / 4);
  for (std::size_t i = 0; i < w.size(); ++i) {
    w[i] = (std::uint32_t{b[4 * i]} << 24) | (std::uint32_t{b[4 * i + 1]} << 16) |
           (std::uint32_t{b[4 * i + 2]} << 8) | b[4 * i + 3];
  }
  return w;
}

// Data words of every bank with the given 4-letter name (these small test
// files keep each header bank within one record).
std::vector<std::vector<std::uint32_t>> banks(const std::vector<std::uint32_t>& w, const char* idh) {
  // The tag packs the four letters high byte first, the same order file_words uses, so a bank name
  // stored as text matches one word.
  const std::uint32_t tag = (std::uint32_t(idh[0]) << 24) | (std::uint32_t(idh[1]) << 16) |
                            (std::uint32_t(idh[2]) << 8) | std::uint32_t(idh[3]);
  std::vector<std::vector<std::uint32_t>> out;
  // The loop stops 5 words before the end so that w[i+3] can be read. The word count is taken from
  // w[i+3], and the data starts 5 words after the tag.
  for (std::size_t i = 0; i + 5 < w.size(); ++i) {
    if (w[i] != tag) continue;
    const std::uint32_t nd = w[i + 3];
    out.emplace_back(w.begin() + static_cast<long>(i) + 5, w.begin() + static_cast<long>(i + 5 + nd));
  }
  return out;
}

// Each word gives four characters, high byte first, from word `first` to the end. So the result
// length is always a multiple of 4, which is why it is compared against padded().
std::string title_of(const std::vector<std::uint32_t>& data, std::size_t first) {
  std::string t;
  for (std::size_t k = first; k < data.size(); ++k) {
    for (int s = 24; s >= 0; s -= 8) t += static_cast<char>((data[k] >> s) & 0xFF);
  }
  return t;
}

// Blanks are appended up to the next multiple of 4. A 5-character title gets (4-1)%4 = 3 blanks
// and becomes 8 characters; an 8-character title gets (4-0)%4 = 0.
std::string padded(const std::string& t) {
  return t + std::string((4 - t.size() % 4) % 4, ' ');
}

TEST(Booking, OneDimensionalHeaderMatchesLibraryFile) {
  // Book exactly what the reference program booked (the calls are listed in
  // the expectation file) and compare with the header banks it wrote.
  fresh_store f;
  // The groups capture the id, the quoted title, nx, xmin and xmax. The last argument must be a
  // literal 0., so only unpacked bookings match.
  const std::regex call(R"(HBOOK1\((\d+),'([^']*)',(\d+),([-0-9.]+),([-0-9.]+),0\.\))");
  std::vector<std::int32_t> booked;
  for (const std::string& line : hbook_test::reference_lines("basic1d.txt")) {
    std::smatch m;
    if (!hbook_test::starts_with(line, "#   HBOOK1(") || !std::regex_search(line, m, call)) continue;
    const std::int32_t id = std::stoi(m[1]);
    f.s.HBOOK1(id, m[2].str(), std::stoi(m[3]), std::stof(m[4]), std::stof(m[5]), 0.0f);
    booked.push_back(id);
  }
  // The count of six guards against the pattern silently skipping reference lines.
  ASSERT_EQ(booked.size(), 6u);
  // ids() lists histograms in booking order, the same order as the HID1 banks read below.
  EXPECT_EQ(f.s.ids(), booked);
  EXPECT_TRUE(f.console.lines.empty());

  const auto headers = banks(file_words("basic1d.hbook"), "HID1");
  ASSERT_EQ(headers.size(), booked.size());
  // The file holds the histograms in booking order too.
  for (std::size_t n = 0; n < booked.size(); ++n) {
    const histogram* h = f.s.find(booked[n]);
    ASSERT_NE(h, nullptr);
    const auto& d = headers[n];
    SCOPED_TRACE(booked[n]);
    // Header layout: word 0 is kbits, 1 the structure words, 2 nx, and 3 to 5 xmin, xmax and
    // xfactor. The title starts at word 9. bits_of compares float bit patterns exactly rather than
    // by value.
    EXPECT_EQ(static_cast<std::uint32_t>(h->kbits), d[0]);
    EXPECT_EQ(static_cast<std::uint32_t>(hbook::structure_words(*h)), d[1]);
    EXPECT_EQ(static_cast<std::uint32_t>(h->nx), d[2]);
    EXPECT_EQ(bits_of(h->xmin), d[3]);
    EXPECT_EQ(bits_of(h->xmax), d[4]);
    EXPECT_EQ(bits_of(h->xfactor), d[5]);
    EXPECT_EQ(padded(h->title), title_of(d, 9));
    EXPECT_EQ(h->entries, 0);
    // A fresh booking holds nx + 2 zeroed channels and no entries.
    EXPECT_EQ(h->contents, std::vector<float>(static_cast<std::size_t>(h->nx) + 2, 0.0f));
  }
  // Trailing blanks dropped, leading kept.
  EXPECT_EQ(f.s.find(1001)->title, "x (cm) Uptar");
  EXPECT_EQ(f.s.find(31)->title, " thx start (rad)");
}

// Two-dimensional headers add ny, ymin, ymax and yfactor at words 6 to 9, which moves the title to
// word 11. Contents hold (nx+2)*(ny+2) channels; for id 21 that is 5*4 = 20.
TEST(Booking, TwoDimensionalHeaderMatchesLibraryFile) {
  fresh_store f;
  f.s.HBOOK2(21, "3x2 cells", 3, 0.0f, 3.0f, 2, 0.0f, 2.0f, 0.0f);
  f.s.HBOOK2(2220, "Flux(xy) PSM out", 300, -2.98f, 3.0f, 300, -2.98f, 3.0f, 0.0f);
  const auto headers = banks(file_words("basic2d.hbook"), "HID2");
  ASSERT_EQ(headers.size(), 2u);
  const std::int32_t ids[] = {21, 2220};
  for (int n = 0; n < 2; ++n) {
    const histogram* h = f.s.find(ids[n]);
    ASSERT_NE(h, nullptr);
    const auto& d = headers[static_cast<std::size_t>(n)];
    SCOPED_TRACE(ids[n]);
    EXPECT_EQ(static_cast<std::uint32_t>(h->kbits), d[0]);
    EXPECT_EQ(static_cast<std::uint32_t>(hbook::structure_words(*h)), d[1]);
    EXPECT_EQ(static_cast<std::uint32_t>(h->nx), d[2]);
    EXPECT_EQ(bits_of(h->xmin), d[3]);
    EXPECT_EQ(bits_of(h->xmax), d[4]);
    EXPECT_EQ(bits_of(h->xfactor), d[5]);
    EXPECT_EQ(static_cast<std::uint32_t>(h->ny), d[6]);
    EXPECT_EQ(bits_of(h->ymin), d[7]);
    EXPECT_EQ(bits_of(h->ymax), d[8]);
    EXPECT_EQ(bits_of(h->yfactor), d[9]);
    EXPECT_EQ(padded(h->title), title_of(d, 11));
    EXPECT_EQ(h->contents.size(), static_cast<std::size_t>((h->nx + 2) * (h->ny + 2)));
  }
}

TEST(Booking, DefaultBinCountAndPackingRequest) {
  fresh_store f;
  // nx = 0 asks for the default of 100 bins, with no message.
  f.s.HBOOK1(5, "default", 0, 0.0f, 1.0f, 0.0f);
  ASSERT_NE(f.s.find(5), nullptr);
  EXPECT_EQ(f.s.find(5)->nx, 100);
  EXPECT_TRUE(f.console.lines.empty());
  // A packing limit is not kept: full words, with a warning.
  f.s.HBOOK1(6, "packed", 10, 0.0f, 1.0f, 255.0f);
  ASSERT_NE(f.s.find(6), nullptr);
  // The packing request of 255 is ignored and contents stay 32-bit.
  EXPECT_EQ(f.s.find(6)->nbits, 32);
  EXPECT_EQ(f.console.lines,
            std::vector<std::string>{" *** WARNING in HBOOK1 : Packed channels not supported, "
                                     "booked with 32-bit contents : ID=       6 "});
}

// Each row starts from a fresh store holding id 7 with one fill. The refused call must print
// exactly its one line and leave that histogram untouched.
TEST(Booking, RefusedBookingsLeaveStoreUnchanged) {
  struct row {
    const char* what;
    // A plain function pointer is enough here, because the captureless lambdas in the table
    // convert to it.
    void (*call)(store&);
    const char* line;
  };
  const row rows[] = {
      {"id 0, 1-D", [](store& s) { s.HBOOK1(0, "t", 10, 0.0f, 1.0f, 0.0f); },
       " ***** ERROR in HBOOK1 : ID=0 is an illegal identifier :  "},
      {"id 0, 2-D", [](store& s) { s.HBOOK2(0, "t", 2, 0.0f, 1.0f, 2, 0.0f, 1.0f, 0.0f); },
       " ***** ERROR in HBOOK2 : ID=0 is an illegal identifier :  "},
      {"x range", [](store& s) { s.HBOOK2(7, "t", 2, 1.0f, 1.0f, 2, 0.0f, 1.0f, 0.0f); },
       " ***** ERROR in HBOOK2 : XMIN.GE.XMAX : ID=       7 "},
      {"y range", [](store& s) { s.HBOOK2(7, "t", 2, 0.0f, 1.0f, 2, 2.0f, 1.0f, 0.0f); },
       " ***** ERROR in HBOOK2 : YMIN.GE.YMAX : ID=       7 "},
      {"x bins", [](store& s) { s.HBOOK2(7, "t", 0, 0.0f, 1.0f, 2, 0.0f, 1.0f, 0.0f); },
       " ***** ERROR in HBOOK2 : NX.LE.0.or.NY.LE.0 : ID=       7 "},
      {"y bins", [](store& s) { s.HBOOK2(7, "t", 2, 0.0f, 1.0f, -1, 0.0f, 1.0f, 0.0f); },
       " ***** ERROR in HBOOK2 : NX.LE.0.or.NY.LE.0 : ID=       7 "},
      {"automatic range", [](store& s) { s.HBOOK1(7, "t", 10, 1.0f, 0.0f, 0.0f); },
       " ***** ERROR in HBOOK1 : Automatic range (XMAX.LE.XMIN) not supported : ID=       7 "},
      {"negative bins", [](store& s) { s.HBOOK1(7, "t", -3, 0.0f, 1.0f, 0.0f); },
       " ***** ERROR in HBOOK1 : Number of bins must not be negative : ID=       7 "},
  };
  for (const row& r : rows) {
    fresh_store f;
    f.s.HBOOK1(7, "kept", 3, 0.0f, 3.0f, 0.0f);
    // x = 1.5 in 3 bins of width 1 over 0..3 lands in contents[2], which is the channel checked
    // below.
    f.s.HF1(7, 1.5f, 2.0f);
    // Clearing the console leaves only the refused call's line to compare.
    f.console.lines.clear();
    r.call(f.s);
    EXPECT_EQ(f.console.lines, std::vector<std::string>{r.line}) << r.what;
    EXPECT_EQ(f.s.ids(), std::vector<std::int32_t>{7}) << r.what;
    EXPECT_EQ(f.s.find(7)->title, "kept") << r.what;
    EXPECT_EQ(f.s.find(7)->contents[2], 2.0f) << r.what;
  }
}

// --- The store limit.

TEST(StoreLimit, BookingNeedsItsWordsPlusMargin) {
  fresh_store f;
  f.s.HLIMIT(20000);
  EXPECT_EQ(f.s.words_limit(), 20000);
  // A 1-D histogram of nx bins and a 1-word title takes nx + 43 words, and a
  // booking must leave 1000 words free beyond it.
  f.s.HBOOK1(1, "a", 18957, 0.0f, 1.0f, 0.0f);  // 19000 words: exactly fits
  ASSERT_NE(f.s.find(1), nullptr);
  // Tracing the numbers: 18957 + 43 = 19000 words, and 19000 + 1000 margin = 20000, which equals
  // the limit, so the booking is accepted.
  EXPECT_EQ(f.s.words_used(), 19000);
  // Deleting returns all of a histogram's words to the store.
  f.s.HDELET(1);
  EXPECT_EQ(f.s.words_used(), 0);
  // 18958 + 43 + 1000 = 20001, which exceeds 20000, so the booking is refused.
  f.s.HBOOK1(2, "a", 18958, 0.0f, 1.0f, 0.0f);  // one word too many
  EXPECT_EQ(f.s.find(2), nullptr);
  EXPECT_EQ(f.console.lines,
            std::vector<std::string>{" ***** ERROR in HBOOK1 : Not enough space in memory : ID=       2 "});
  // A refused booking adds nothing to the used count.
  EXPECT_EQ(f.s.words_used(), 0);

  // Huge requests fail the same way instead of allocating.
  f.console.lines.clear();
  // The 2-D channel count is about 4e18, and 2147483647 + 43 is beyond the int32 range. Both are
  // still expected to produce the plain space error.
  f.s.HBOOK2(3, "huge", 2000000000, 0.0f, 1.0f, 2000000000, 0.0f, 1.0f, 0.0f);
  f.s.HBOOK1(4, "huge", 2147483647, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(f.console.lines,
            (std::vector<std::string>{" ***** ERROR in HBOOK2 : Not enough space in memory : ID=       3 ",
                                      " ***** ERROR in HBOOK1 : Not enough space in memory : ID=       4 "}));
  // Neither huge request left a histogram behind.
  EXPECT_TRUE(f.s.ids().empty());
}

TEST(StoreLimit, SmallAndNegativeLimits) {
  fresh_store f;
  // A negative argument sets the limit to its magnitude.
  f.s.HLIMIT(-50000);
  EXPECT_EQ(f.s.words_limit(), 50000);
  // A limit below 10000 is raised to 10000.
  f.s.HLIMIT(5);
  EXPECT_EQ(f.s.words_limit(), 10000);
  // The magnitude of INT32_MIN is 2147483648, one more than int32 can hold, so the expected value
  // is written as long long.
  f.s.HLIMIT(-2147483647 - 1);
  EXPECT_EQ(f.s.words_limit(), 2147483648LL);
}

TEST(StoreLimit, RunHistogramsWithScratchCopiesFit) {
  // The run's store: the 7 input and 89 result histograms, the copy of the
  // q distribution and one S(q,w) slice at a time, in 2,000,000 words.
  fresh_store f;
  // Ids are pre-incremented, so the loop books 20001 upward and cannot collide with 302 or 742.
  std::int32_t id = 20000;
  // Both lambdas capture by reference, so they share the one id counter and the fixture.
  const auto book1 = [&](int n, int nx) {
    for (int k = 0; k < n; ++k) f.s.HBOOK1(++id, "a title of some length", nx, 0.0f, 1.0f, 0.0f);
  };
  const auto book2 = [&](int nx, int ny) {
    f.s.HBOOK2(++id, "a title of some length", nx, 0.0f, 1.0f, ny, 0.0f, 1.0f, 0.0f);
  };
  book2(300, 300);
  book2(300, 300);
  book2(350, 350);
  book2(350, 350);
  book2(350, 350);
  book2(50, 50);
  book2(160, 102);
  book1(4, 3000);
  book1(14, 2000);
  book1(4, 1000);
  book1(16, 400);
  book1(8, 300);
  book1(4, 350);
  book1(6, 300);
  book1(20, 200);
  book1(7, 500);
  book1(6, 100);
  // inputs: generously two 2-D maps and five spectra
  book2(300, 300);
  book2(300, 300);
  book1(5, 1000);
  f.s.HBOOK1(302, "q distribution", 101, -0.001f, 0.1f, 0.0f);
  f.s.HBOOK1(742, "S(q,w) slice 742", 200, -0.5f, 0.5f, 0.0f);
  EXPECT_TRUE(f.console.lines.empty());
  // Everything must fit with the 1000-word margin still free, and no message may be printed.
  EXPECT_LT(f.s.words_used(), 2000000 - 1000);
}

// --- Replacing, deleting, loading.

TEST(Store, ReplacedHistogramIsBookedAnewAtTheEnd) {
  fresh_store f;
  f.s.HBOOK1(10, "4 bins", 4, 0.0f, 4.0f, 0.0f);
  f.s.HBOOK1(11, "other", 4, 0.0f, 4.0f, 0.0f);
  f.s.HF1(10, 0.5f, 1.0f);
  // The expected replacement message lines are taken from the case 12 section of the reference
  // errors output.
  const std::vector<std::string> lines = hbook_test::reference_lines("errors.txt");
  const auto expected =
      hbook_test::console_block(lines, hbook_test::find_line(lines, "# ================= case 12:"));
  // Rebooking an existing id replaces it completely: new binning, new title and no entries.
  f.s.HBOOK1(10, "again", 8, 0.0f, 8.0f, 0.0f);
  EXPECT_EQ(f.console.lines, expected);
  const histogram* h = f.s.find(10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->nx, 8);
  EXPECT_EQ(h->title, "again");
  EXPECT_EQ(h->entries, 0);
  // The earlier fill at x = 0.5 is not carried into the new booking.
  EXPECT_EQ(h->contents[1], 0.0f);
  // The replacement moves id 10 after 11 in the booking order.
  EXPECT_EQ(f.s.ids(), (std::vector<std::int32_t>{11, 10}));
}

TEST(Store, DeleteOneUnknownAndAll) {
  fresh_store f;
  f.s.HBOOK1(10, "a", 4, 0.0f, 4.0f, 0.0f);
  f.s.HBOOK1(20000, "b", 4, 0.0f, 4.0f, 0.0f);  // beyond the direct index
  f.s.HBOOK1(-5, "c", 4, 0.0f, 4.0f, 0.0f);
  f.s.HDELET(20000);
  EXPECT_EQ(f.s.find(20000), nullptr);
  // Removing one id keeps the order of the rest.
  EXPECT_EQ(f.s.ids(), (std::vector<std::int32_t>{10, -5}));

  const std::vector<std::string> lines = hbook_test::reference_lines("errors.txt");
  const auto expected =
      hbook_test::console_block(lines, hbook_test::find_line(lines, "# ================= case 7:"));
  // The reference output for deleting an unknown id holds exactly one line.
  ASSERT_EQ(expected.size(), 1u);
  f.s.HDELET(556);
  EXPECT_EQ(f.console.lines, expected);
  EXPECT_EQ(f.s.ids().size(), 2u);

  // A deleted id behaves as unknown and can be booked again.
  f.console.lines.clear();
  // After deletion, HF1 and HRNDM1 on the id print nothing, and HRNDM1 returns 0.
  f.s.HF1(20000, 1.0f, 1.0f);
  EXPECT_EQ(f.s.HRNDM1(20000), 0.0f);
  EXPECT_TRUE(f.console.lines.empty());
  f.s.HBOOK1(20000, "b again", 2, 0.0f, 1.0f, 0.0f);
  EXPECT_TRUE(f.console.lines.empty());

  // HDELET(0) removes every histogram silently and frees all words.
  f.s.HDELET(0);
  EXPECT_TRUE(f.s.ids().empty());
  EXPECT_EQ(f.s.find(10), nullptr);
  EXPECT_EQ(f.s.find(-5), nullptr);
  EXPECT_EQ(f.s.words_used(), 0);
  EXPECT_TRUE(f.console.lines.empty());
}

// Builds a 2-bin 1-D histogram as the file reader would hand it over. The contents hold nx + 2 = 4
// channels, bin1 goes in contents[1], and entries is 1. from_file is not set here; the test below
// shows that insert sets it.
histogram file_copy(std::int32_t id, float bin1) {
  histogram h;
  h.id = id;
  h.dim = 1;
  h.kbits = 1;
  h.title = "from file";
  h.nx = 2;
  h.xmin = 0.0f;
  h.xmax = 2.0f;
  h.contents = {0.0f, bin1, 0.0f, 0.0f};
  h.entries = 1;
  return h;
}

// insert returns true when the copy is stored and false when the histogram in memory is kept.
TEST(Store, LoadingOverAnIdInMemory) {
  fresh_store f;
  const std::string warning =
      " *** WARNING in HRIN : Already existing histogram replaced : ID=      10 ";
  // First load: silent, marked as from a file.
  EXPECT_TRUE(hbook::store_test_access::insert(f.s, file_copy(10, 1.0f)));
  EXPECT_TRUE(f.s.find(10)->from_file);
  EXPECT_TRUE(f.console.lines.empty());
  // Unmodified copy from a file: replaced with the warning.
  EXPECT_TRUE(hbook::store_test_access::insert(f.s, file_copy(10, 2.0f)));
  EXPECT_EQ(f.console.lines, std::vector<std::string>{warning});
  EXPECT_EQ(f.s.find(10)->contents[1], 2.0f);
  // A fill leaves it marked as from a file: replaced again.
  f.console.lines.clear();
  // Filling does not clear from_file, so the next load still replaces.
  f.s.HF1(10, 0.5f, 1.0f);
  EXPECT_TRUE(f.s.find(10)->from_file);
  EXPECT_TRUE(hbook::store_test_access::insert(f.s, file_copy(10, 4.0f)));
  EXPECT_EQ(f.console.lines, std::vector<std::string>{warning});
  // A draw's conversion makes it a memory histogram: kept, silently.
  f.console.lines.clear();
  // After the draw's conversion, from_file is false and later loads are refused.
  f.s.HRNDM1(10);
  EXPECT_FALSE(f.s.find(10)->from_file);
  EXPECT_FALSE(hbook::store_test_access::insert(f.s, file_copy(10, 5.0f)));
  // entries stays at the converted histogram's -1, not the file copy's 1, which proves the copy
  // was not stored.
  EXPECT_EQ(f.s.find(10)->entries, -1);
  EXPECT_TRUE(f.console.lines.empty());
  // A booked histogram is kept too.
  f.s.HBOOK1(11, "booked", 2, 0.0f, 2.0f, 0.0f);
  // A booked histogram is never replaced by a load, and no message is printed.
  EXPECT_FALSE(hbook::store_test_access::insert(f.s, file_copy(11, 5.0f)));
  EXPECT_EQ(f.s.find(11)->title, "booked");
  EXPECT_TRUE(f.console.lines.empty());
}

TEST(Store, LoadingNeedsSpace) {
  fresh_store f;
  f.s.HLIMIT(10000);
  // 8950 + 43 = 8993 words leaves 1007 of the 10000. The file copy's words plus the 1000-word
  // margin do not fit, so insert returns false with the HRIN space error.
  f.s.HBOOK1(1, "big", 8950, 0.0f, 1.0f, 0.0f);
  EXPECT_FALSE(hbook::store_test_access::insert(f.s, file_copy(10, 1.0f)));
  EXPECT_EQ(f.s.find(10), nullptr);
  EXPECT_EQ(f.console.lines,
            std::vector<std::string>{" ***** ERROR in HRIN : Not enough space in memory : ID=      10 "});
}

}  // namespace
