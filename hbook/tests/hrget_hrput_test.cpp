// Loading and saving through the store: what HRGET and HRPUT print and do
// (the library's console lines from errors.txt), the files they read and
// write against the library's files, our deliberate changes (names as given,
// no overwriting, writing through a temporary file), and the file cache:
// a cached load must draw exactly as a fresh one.
#include <gtest/gtest.h>

#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture_dumps.h"
#include "hbook/rzcache.h"
#include "hbook/rzfile.h"
#include "hbook/store.h"
#include "temp_dir.h"
#include "ranlux/ranlux.h"
#include "rz_image.h"
#include "textout/textout.h"

namespace hbook {
namespace {

namespace fs = std::filesystem;
using testing::bytes;

const std::vector<std::string> fixtures = {"basic1d", "basic2d", "sqw-like", "manykeys", "after-hrndm1"};

using testing::temp_dir;

struct fixture {
  textout::memory_sink console;
  ranlux::rndm_generator rndm;
  store s{console, rndm};
  fixture() { s.HLIMIT(2000000); }
};

void write_bytes(const std::string& path, const bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// ---------------------------------------------------------------------------
// HRGET.

TEST(Hrget, LoadsEveryFixtureSilentlyInFileOrder) {
  for (const std::string& name : fixtures) {
    SCOPED_TRACE(name);
    fixture f;
    f.s.HRGET(0, testing::fixture_path(name + ".hbook"), " ");
    EXPECT_TRUE(f.console.lines.empty());
    const auto want = testing::expected_contents(name);
    ASSERT_EQ(f.s.ids().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(f.s.ids()[i], want[i].id);
      const histogram* h = f.s.find(want[i].id);
      ASSERT_NE(h, nullptr);
      testing::expect_matches_dump(*h, want[i]);
      EXPECT_TRUE(h->from_file);
    }
  }
}

TEST(Hrget, OneIdOnlyAndAnIdNotInTheFileIsSilent) {
  fixture f;
  const std::string sqw = testing::fixture_path("sqw-like.hbook");
  f.s.HRGET(742, sqw, " ");
  f.s.HRGET(12345, testing::fixture_path("basic1d.hbook"), " ");
  EXPECT_TRUE(f.console.lines.empty());
  EXPECT_EQ(f.s.ids(), std::vector<std::int32_t>{742});
  EXPECT_EQ(f.s.find(742)->contents[5], float(43 * 1000 + 5));
}

// A loaded histogram's bins come from the file whatever is done with it
// next: each sequence against the same one with the bins read right after
// every load.
TEST(Hrget, LoadedBinsAreTheFilesWhateverComesNext) {
  const std::string sqw = testing::fixture_path("sqw-like.hbook");
  const std::string b1 = testing::fixture_path("basic1d.hbook");
  struct sequence {
    const char* what;
    std::int32_t look_at;
    void (*steps)(store&, const std::function<void()>& loaded);
  };
  static std::string sqw_s, b1_s, slices_s, errors_s;
  sqw_s = sqw;
  b1_s = b1;
  errors_s = testing::fixture_path("errors-bank/sqw.hbook");  // slices with per-bin errors
  // Two slices with different overflows: a reused buffer holds the other's.
  temp_dir d;
  slices_s = d / "slices.hbook";
  {
    fixture w;
    for (std::int32_t id : {742, 743}) {
      w.s.HBOOK1(id, "slice", 4, 0.0f, 1.0f, 0.0f);
      for (float x : {0.1f, 0.3f, 0.3f, 0.9f}) w.s.HF1(id, x, 1.0f);
      w.s.HF1(id, 2.0f, static_cast<float>(id - 737));
    }
    w.s.HRPUT(0, slices_s, "N");
  }
  const std::vector<sequence> sequences = {
      {"drawn, deleted, loaded and drawn again", 742,
       [](store& s, const std::function<void()>& loaded) {
         for (std::int32_t id : {742, 743}) {
           s.HRGET(id, slices_s, " ");
           loaded();
           s.HRNDM1(id);
           s.HDELET(id);
         }
         s.HRGET(742, slices_s, " ");
         loaded();
         s.HRNDM1(742);
       }},
      {"filled", 742,
       [](store& s, const std::function<void()>& loaded) {
         s.HRGET(742, sqw_s, " ");
         loaded();
         s.HF1(742, 0.01f, 1.0f);
       }},
      {"with errors: drawn, deleted, loaded and drawn again", 742,
       [](store& s, const std::function<void()>& loaded) {
         for (int k = 0; k < 2; ++k) {
           s.HRGET(742, errors_s, " ");
           loaded();
           s.HRNDM1(742);
           if (k == 0) s.HDELET(742);
         }
       }},
      {"with errors: filled", 742,
       [](store& s, const std::function<void()>& loaded) {
         s.HRGET(742, errors_s, " ");
         loaded();
         s.HF1(742, 0.01f, 2.0f);
       }},
      {"with errors: another loaded", 742,
       [](store& s, const std::function<void()>& loaded) {
         s.HRGET(742, errors_s, " ");
         loaded();
         s.HRGET(743, errors_s, " ");
         loaded();
       }},
      {"another file loaded", 742,
       [](store& s, const std::function<void()>& loaded) {
         s.HRGET(742, sqw_s, " ");
         loaded();
         s.HRGET(0, b1_s, " ");
         loaded();
       }},
      {"copied", 9,
       [](store& s, const std::function<void()>& loaded) {
         s.HRGET(742, sqw_s, " ");
         loaded();
         s.HCOPYR(742, 9, "", 0, 50, 0, 0, "");
       }},
      {"deleted, its buffers booked again", 743,
       [](store& s, const std::function<void()>& loaded) {
         s.HRGET(742, sqw_s, " ");
         loaded();
         s.HDELET(742);
         s.HBOOK1(743, "t", 5, 0.0f, 1.0f, 0.0f);
         s.HF1(743, 0.5f, 2.0f);
       }},
  };
  for (const sequence& q : sequences) {
    SCOPED_TRACE(q.what);
    fixture lazy, eager;
    q.steps(lazy.s, [] {});
    q.steps(eager.s, [&] { for (std::int32_t id : eager.s.ids()) eager.s.find(id); });
    const histogram* a = lazy.s.find(q.look_at);
    const histogram* b = eager.s.find(q.look_at);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->contents, b->contents);
    EXPECT_EQ(a->errors, b->errors);
    EXPECT_EQ(a->entries, b->entries);
    EXPECT_EQ(lazy.console.lines, eager.console.lines);
    EXPECT_EQ(lazy.rndm.state(), eager.rndm.state());
  }
}

// One id loads the object of that key alone, for ids next to each other and
// far apart (the files index them differently), ids between and beyond them.
TEST(Hrget, EachIdLoadsItsOwnKey) {
  temp_dir d;
  const std::string spread = d / "spread.hbook";
  {
    fixture w;
    for (std::int32_t id : {-5, 3, 40000, 2000000000}) {
      w.s.HBOOK1(id, "t", 3, 0.f, 3.f, 0.f);
      w.s.HF1(id, 1.5f, static_cast<float>(id));
    }
    w.s.HRPUT(0, spread, "N");
  }
  for (const std::string& path : {testing::fixture_path("sqw-like.hbook"), testing::fixture_path("manykeys.hbook"), spread}) {
    SCOPED_TRACE(path);
    fixture all;
    all.s.HRGET(0, path, " ");
    const std::vector<std::int32_t> ids = all.s.ids();
    ASSERT_FALSE(ids.empty());
    std::vector<std::int32_t> asked = ids;
    for (std::int32_t id : ids) {
      for (std::int32_t next : {id - 1, id + 1})
        if (next != 0) asked.push_back(next);  // 0 would load them all
    }
    fixture one;
    for (std::int32_t id : asked) {
      one.s.HRGET(id, path, " ");
      const histogram* want = all.s.find(id);
      const histogram* got = one.s.find(id);
      ASSERT_EQ(got != nullptr, want != nullptr) << "id " << id;
      if (got != nullptr) {
        EXPECT_EQ(got->title, want->title);
        EXPECT_EQ(got->contents, want->contents);
        EXPECT_EQ(one.s.ids(), std::vector<std::int32_t>{id});
        one.s.HDELET(id);
      }
    }
    EXPECT_TRUE(one.s.ids().empty());
    EXPECT_TRUE(one.console.lines.empty());
  }
}

TEST(Hrget, MissingFilePrintsTheTwoLinesWithTheNameAsGiven) {
  temp_dir d;
  fixture f;
  ::testing::internal::CaptureStderr();
  // Mixed case stays mixed; the blanks the driver pads names with are not
  // part of the name.
  const std::string name = d / "HBooks/Missing.HBOOK";
  f.s.HRGET(99, name + "      ", " ");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(f.console.lines, (std::vector<std::string>{
                                 " RZOPEN. Error - input file " + name + " does not exist",
                                 " ***** ERROR in HROPEN : Cannot open file :  "}));
  EXPECT_TRUE(f.s.ids().empty());
  // The name is not lower-cased: the lower-case file is not the one asked for.
  fs::create_directories(d.path / "hbooks");
  fs::copy_file(testing::fixture_path("basic1d.hbook"), d / "hbooks/missing.hbook");
  f.console.lines.clear();
  f.s.HRGET(10, name, " ");
  EXPECT_EQ(f.console.lines.size(), 2u);
  EXPECT_TRUE(f.s.ids().empty());
}

// A file that cannot be opened or is cut short: the console line names the
// file and what is wrong; an open failure also goes to standard error in the
// C library's words, as the library reports it.
TEST(Hrget, FileThatCannotBeReadIsNamedWithTheReason) {
  temp_dir d;
  fs::create_directory(d.path / "adir");
  fs::create_symlink(d / "loop2", d / "loop1");
  fs::create_symlink(d / "loop1", d / "loop2");
  bytes cut = testing::read_bytes(testing::fixture_path("basic1d.hbook"));
  cut.resize(4096 + 2000);  // inside its top directory's first record
  write_bytes(d / "cut.hbook", cut);
  write_bytes(d / "plain", bytes{'x'});
  struct row {
    std::string path;
    std::string stderr_text;
    std::string line;
  };
  const std::vector<row> rows = {
      {d / "adir", " error in CFOPEN: Is a directory\n",
       " ***** ERROR in HROPEN : Cannot open file " + d / "adir" + ": Is a directory :  "},
      {d / "loop1", " error in CFOPEN: Too many levels of symbolic links\n",
       " ***** ERROR in HROPEN : Cannot open file " + d / "loop1" + ": Too many levels of symbolic links :  "},
      {d / "plain/lam.hbook", " error in CFOPEN: Not a directory\n",
       " ***** ERROR in HROPEN : Cannot open file " + d / "plain/lam.hbook" + ": Not a directory :  "},
      {d / "cut.hbook", "",
       " ***** ERROR in HRGET : File " + d / "cut.hbook" +
           " is not a readable histogram file: top directory of 2 records needs a file of at least 3 records,"
           " the file has 2 (truncated) :  "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    fixture f;
    ::testing::internal::CaptureStderr();
    f.s.HRGET(0, r.path, " ");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.stderr_text);
    EXPECT_EQ(f.console.lines, std::vector<std::string>{r.line});
    EXPECT_TRUE(f.s.ids().empty());
  }
}

TEST(Hrget, AlreadyInMemoryReplacedIfFromAFileKeptIfBookedOrModified) {
  const std::string b1 = testing::fixture_path("basic1d.hbook");
  {
    fixture f;
    f.s.HRGET(10, b1, " ");
    f.s.HRGET(10, b1, " ");
    EXPECT_EQ(f.console.lines,
              std::vector<std::string>{" *** WARNING in HRIN : Already existing histogram replaced : ID=      10 "});
    EXPECT_EQ(f.s.ids(), std::vector<std::int32_t>{10});
  }
  {
    fixture f;  // booked in memory: kept, silently, the file copy not read
    f.s.HBOOK1(10, "mine", 2, 0.0f, 1.0f, 0.0f);
    f.s.HRGET(0, b1, " ");
    EXPECT_TRUE(f.console.lines.empty());
    EXPECT_EQ(f.s.find(10)->title, "mine");
    EXPECT_EQ(f.s.ids().size(), 6u);
  }
  {
    fixture f;  // read, then filled: still marked as read, so replaced
    f.s.HRGET(10, b1, " ");
    f.s.HF1(10, 0.5f, 100.0f);
    f.s.HRGET(10, b1, " ");
    EXPECT_EQ(f.console.lines,
              std::vector<std::string>{" *** WARNING in HRIN : Already existing histogram replaced : ID=      10 "});
    EXPECT_EQ(f.s.find(10)->contents[1], 1.0f);
  }
  {
    fixture f;  // read, then converted by a draw: kept, silently
    f.s.HRGET(10, b1, " ");
    f.s.HRNDM1(10);
    f.s.HRGET(10, b1, " ");
    EXPECT_TRUE(f.console.lines.empty());
    EXPECT_EQ(f.s.find(10)->entries, -1);
  }
}

TEST(Hrget, DamagedAndForeignObjectsAreNamedAndTheRestLoads) {
  temp_dir d;
  bytes b = testing::read_bytes(testing::fixture_path("basic1d.hbook"));
  {
    const rz::file f(b);  // id 101 becomes an ntuple header
    testing::set_word(b, testing::object_index(f, f.keys()[1], 5 + 123 + 7), 0x4849444Eu);
  }
  b.resize(5 * 4096 + 100);  // id 7 (records 4 to 7) cut short
  const std::string path = d / "damaged.hbook";
  write_bytes(path, b);
  fixture f;
  f.s.HRGET(0, path, " ");
  EXPECT_EQ(f.s.ids(), (std::vector<std::int32_t>{10, 31, 1001, 4004}));
  ASSERT_EQ(f.console.lines.size(), 2u);
  EXPECT_EQ(f.console.lines[0], " *** WARNING in HRGET : Not read from file " + path +
                                    ": ntuple, not a histogram : ID=     101 ");
  EXPECT_EQ(f.console.lines[1], " ***** ERROR in HRGET : Damaged histogram in file " + path +
                                    ", not read: object runs past the end of the file (truncated) : ID=       7 ");
}

TEST(Hrget, NotAHistogramFileIsNamedAndNothingLoads) {
  temp_dir d;
  {
    const std::string fifo = d / "fifo";  // must not block the run
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fixture f;
    f.s.HRGET(0, fifo, " ");
    EXPECT_EQ(f.console.lines, std::vector<std::string>{" ***** ERROR in HRGET : File " + fifo +
                                                        " is not a readable histogram file: not a regular file :  "});
  }
  const std::vector<bytes> junk = {{}, bytes(5000, 'x')};
  for (const bytes& b : junk) {
    const std::string path = d / "junk.hbook";
    write_bytes(path, b);
    fixture f;
    f.s.HRGET(0, path, " ");
    EXPECT_TRUE(f.s.ids().empty());
    ASSERT_EQ(f.console.lines.size(), 1u);
    EXPECT_EQ(f.console.lines[0].rfind(" ***** ERROR in HRGET : File " + path + " is not a readable histogram file: ", 0),
              0u)
        << f.console.lines[0];
  }
}

// ---------------------------------------------------------------------------
// HRPUT.

// The fixtures hold histograms booked in memory, those of errors-bank/ and
// errors-bank-2d/ with per-bin errors (a 2-D one with the bank and no
// errors bit, or the bit and no bank). Read and written back unchanged,
// each is what the library writes then: the same words, error banks and
// errors bits included, except that the header bank's status word carries
// bit 5 (0x10), set by loading.
TEST(Hrput, WritesWhatWasReadAsTheLibraryWroteIt) {
  temp_dir d;
  std::vector<std::string> names = fixtures;
  names.insert(names.end(), {"errors-bank/lam", "errors-bank/sqw", "errors-bank-2d/hbar2-zt9-parab-xy",
                             "errors-bank-2d/hbarx2d-zt9-parab-xy"});
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fixture f;
    f.s.HRGET(0, testing::fixture_path(name + ".hbook"), " ");
    const std::string out = d / (name.substr(name.find('/') + 1) + ".hbook");
    f.s.HRPUT(0, out, "N");
    EXPECT_TRUE(f.console.lines.empty());
    bytes expected = testing::read_bytes(testing::fixture_path(name + ".hbook"));
    const rz::file lib(expected);
    for (const rz::key_entry& k : lib.keys()) {
      const std::size_t at = testing::header_status_position(lib, k);
      const std::uint32_t booked = testing::bank_at(lib, k, "HID2") != 0 ? 0x00080000u : 0x00040000u;
      ASSERT_EQ(testing::get_word(expected, at), booked) << "id " << k.id;
      testing::set_word(expected, at, booked | 0x10u);
    }
    // The errors-bank inputs went out through a directory of their own name
    // ("LAMF", "SQWF", ...); HRPUT's top directory is named "HRPUT".
    // sqw.hbook was written with lam.hbook's 99 still in the library's
    // memory, and the 2-D files after other histograms, so their banks sit
    // lower there: only the writer addresses, which a reader relocates
    // away, differ.
    if (name.find('/') != std::string::npos) {
      const std::uint32_t hrput[] = {rz::name_code("HRPU"), rz::name_code("T"), rz::name_code(" "), rz::name_code(" ")};
      for (std::uint32_t i = 1; i <= 4; ++i) testing::set_word(expected, testing::dir_index(lib, i), hrput[i - 1]);
      testing::set_word(expected, testing::dir_index(lib, 9), 0x805u);  // name of 5 characters, exchange mode
    }
    testing::expect_same_apart_from_dates(testing::read_bytes(out), expected,
                                          name == "manykeys" || name == "errors-bank/sqw" ||
                                              name.starts_with("errors-bank-2d/"));
  }
}

// Files of other builds of the library, whose axes store 0 (an automatic
// range) or a factor a unit in the last place from ours, load silently and
// go out with each histogram as it came in, its stored factors included.
TEST(Hrput, AxisFactorsOfOtherBuildsAreKeptAsRead) {
  temp_dir d;
  for (const std::string name : {"auto-range", "x87-rounding", "sse-build"}) {
    SCOPED_TRACE(name);
    const std::string in = testing::fixture_path("axis-factor/" + name + ".hbook");
    fixture f;
    f.s.HRGET(0, in, " ");
    const std::string out = d / (name + ".hbook");
    f.s.HRPUT(0, out, "N");
    EXPECT_TRUE(f.console.lines.empty());
    const rz::file lib(testing::read_bytes(in)), ours(testing::read_bytes(out));
    ASSERT_EQ(ours.keys().size(), lib.keys().size());
    for (std::size_t k = 0; k < lib.keys().size(); ++k) {
      const rz::object a = lib.decode(lib.keys()[k]), b = ours.decode(ours.keys()[k]);
      ASSERT_EQ(a.k, rz::object::kind::histogram) << "id " << lib.keys()[k].id << ": " << a.message;
      ASSERT_EQ(b.k, rz::object::kind::histogram) << "id " << lib.keys()[k].id << ": " << b.message;
      const histogram &x = a.h, &y = b.h;
      EXPECT_EQ(y.id, x.id);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(y.xfactor), std::bit_cast<std::uint32_t>(x.xfactor)) << "id " << x.id;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(y.yfactor), std::bit_cast<std::uint32_t>(x.yfactor)) << "id " << x.id;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(y.xmin), std::bit_cast<std::uint32_t>(x.xmin)) << "id " << x.id;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(y.xmax), std::bit_cast<std::uint32_t>(x.xmax)) << "id " << x.id;
      EXPECT_EQ(y.nx, x.nx);
      EXPECT_EQ(y.ny, x.ny);
      EXPECT_EQ(y.entries, x.entries);
      EXPECT_EQ(y.contents, x.contents) << "id " << x.id;
    }
  }
}

// Bit 5 of the header status word as HRPUT writes it: set for a histogram
// loaded and written unchanged, and still after fills (the library's fills
// never touch it: a loaded 151 and 161, filled and written back, kept
// 0x00040010 and 0x00080010); cleared only by the first draw's conversion,
// after which HRGET keeps the copy in memory. A draw from a loaded
// histogram that is already in cumulative form converts nothing and keeps
// the bit.
TEST(Hrput, StatusBitOfLoadedHistograms) {
  struct row {
    const char* what;
    const char* file;
    std::int32_t id;
    std::function<void(store&)> then;
    std::uint32_t status;
  };
  const std::vector<row> rows = {
      {"1-D loaded", "basic1d", 10, [](store&) {}, 0x00040010u},
      {"2-D loaded", "basic2d", 21, [](store&) {}, 0x00080010u},
      {"converted by the first draw", "sqw-like", 699, [](store& s) { s.HRNDM1(699); }, 0x00040000u},
      {"drawn from, already cumulative", "after-hrndm1", 99, [](store& s) { s.HRNDM1(99); }, 0x00040010u},
      {"copied from", "sqw-like", 699, [](store& s) { s.HCOPYR(699, 302, " ", 0, 37, 0, 0, " "); }, 0x00040010u},
      {"filled", "basic1d", 10, [](store& s) { s.HF1(10, 0.5f, 1.0f); }, 0x00040010u},
      {"2-D filled", "basic2d", 21, [](store& s) { s.HF2(21, 0.5f, 0.5f, 1.0f); }, 0x00080010u},
      {"filled, then converted", "basic1d", 10,
       [](store& s) {
         s.HF1(10, 0.5f, 1.0f);
         s.HRNDM1(10);
       },
       0x00040000u},
  };
  temp_dir d;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fixture f;
    f.s.HRGET(r.id, testing::fixture_path(std::string(r.file) + ".hbook"), " ");
    r.then(f.s);
    const std::string out = d / (std::string(r.what) + ".hbook");
    f.s.HRPUT(r.id, out, "N");
    const bytes b = testing::read_bytes(out);
    const rz::file written(b);
    ASSERT_EQ(written.keys().size(), 1u);
    EXPECT_EQ(testing::get_word(b, testing::header_status_position(written, written.keys()[0])), r.status);
  }
  // The copy HCOPYR booked is a histogram of the memory.
  fixture f;
  f.s.HRGET(699, testing::fixture_path("sqw-like.hbook"), " ");
  f.s.HCOPYR(699, 302, " ", 0, 37, 0, 0, " ");
  f.s.HRPUT(302, d / "copy.hbook", "N");
  const bytes b = testing::read_bytes(d / "copy.hbook");
  const rz::file written(b);
  EXPECT_EQ(testing::get_word(b, testing::header_status_position(written, written.keys()[0])), 0x00040000u);
}

// Booked and filled exactly as the reference program did, then written.
TEST(Hrput, BookedAndFilledHistogramsGiveTheLibrarysFile) {
  temp_dir d;
  {
    fixture f;
    f.s.HBOOK1(10, "4 bins", 4, 0.f, 4.f, 0.f);
    f.s.HBOOK1(101, "lamda_start", 100, 0.f, 16.f, 0.f);
    f.s.HBOOK1(31, " thx start (rad)", 200, -0.1f, 0.1f, 0.f);
    f.s.HBOOK1(1001, "x (cm) Uptar ", 100, -5.5f, 5.5f, 0.f);
    f.s.HBOOK1(4004, "never filled", 20, 0.f, 2.f, 0.f);
    f.s.HBOOK1(7, "big 3000 bins", 3000, 0.f, 40.f, 0.f);
    for (const auto& fl : testing::read_fills(testing::fixture_path("basic1d.txt"))) f.s.HF1(fl.id, fl.x, fl.w);
    f.s.HRPUT(0, d / "basic1d.hbook", "N");
    EXPECT_TRUE(f.console.lines.empty());
    testing::expect_same_apart_from_dates(testing::read_bytes(d / "basic1d.hbook"),
                                          testing::read_bytes(testing::fixture_path("basic1d.hbook")));
  }
}

TEST(Hrput, HistogramDrawnFromIsWrittenInItsCumulativeForm) {
  temp_dir d;
  {
    fixture f;
    f.s.HBOOK1(99, "lambda maxwellian", 50, 0.f, 20.f, 0.f);
    for (const auto& fl : testing::read_fills(testing::fixture_path("after-hrndm1.txt"), 99)) f.s.HF1(fl.id, fl.x, fl.w);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f.s.HRNDM1(99)), 0x40134A83u);
    f.s.HRPUT(0, d / "after-hrndm1.hbook", "N");
    testing::expect_same_apart_from_dates(testing::read_bytes(d / "after-hrndm1.hbook"),
                                          testing::read_bytes(testing::fixture_path("after-hrndm1.hbook")));
  }
}

// A given file time makes the file the same bytes whenever it is written.
TEST(Hrput, GivenFileTimeStampsEveryDateWord) {
  temp_dir d;
  const long long when = 1770105930;  // 2026-02-03 08:05:30 UTC
  for (const char* name : {"a.hbook", "b.hbook"}) {
    fixture f;
    f.s.HRGET(0, testing::fixture_path("basic1d.hbook"), " ");
    f.s.set_file_time(when);
    f.s.HRPUT(0, d / name, "N");
  }
  const bytes a = testing::read_bytes(d / "a.hbook");
  EXPECT_EQ(a, testing::read_bytes(d / "b.hbook"));
  const std::set<std::size_t> dates = testing::date_positions(rz::file(a));
  ASSERT_FALSE(dates.empty());
  for (std::size_t i : dates) EXPECT_EQ(testing::get_word(a, i), rz::rz_date(when)) << i;
}

TEST(Hrput, NameAsGivenTrailingBlanksDroppedNoTemporaryLeft) {
  temp_dir d;
  fixture f;
  f.s.HBOOK1(10, "t", 2, 0.f, 1.f, 0.f);
  f.s.HRPUT(0, d / "UpperCase.HBOOK" + "   ", "N");
  f.s.HRPUT(0, d / "h7", " ");
  EXPECT_TRUE(f.console.lines.empty());
  EXPECT_EQ(d.names(), (std::vector<std::string>{"UpperCase.HBOOK", "h7"}));
  EXPECT_EQ((fs::status(d / "h7").permissions() & fs::perms::owner_read), fs::perms::owner_read);
}

TEST(Hrput, ExistingFileIsKeptAndTheNextFreeNameUsed) {
  temp_dir d;
  const std::string name = d / "h123.hbook";
  write_bytes(name, bytes{'o', 'l', 'd'});
  write_bytes(d / "h123-1.hbook", bytes{'o', 'l', 'd', '1'});
  fixture f;
  f.s.HBOOK1(10, "t", 2, 0.f, 1.f, 0.f);
  f.s.HRPUT(0, name, "N");
  f.s.HRPUT(0, d / "noext", "N");
  f.s.HRPUT(0, d / "noext", "N");
  EXPECT_EQ(f.console.lines,
            (std::vector<std::string>{" *** WARNING in HRPUT : File " + name + " exists, histograms written to " +
                                          d / "h123-2.hbook" + " :  ",
                                      " *** WARNING in HRPUT : File " + d / "noext" +
                                          " exists, histograms written to " + d / "noext-1" + " :  "}));
  EXPECT_EQ(testing::read_bytes(name), (bytes{'o', 'l', 'd'}));
  EXPECT_EQ(testing::read_bytes(d / "h123-1.hbook"), (bytes{'o', 'l', 'd', '1'}));
  EXPECT_EQ(rz::file(testing::read_bytes(d / "h123-2.hbook")).keys().size(), 1u);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"h123-1.hbook", "h123-2.hbook", "h123.hbook", "noext", "noext-1"}));
}

TEST(Hrput, MissingDirectoryReportsAndWritesNothing) {
  temp_dir d;
  fixture f;
  f.s.HBOOK1(10, "t", 2, 0.f, 1.f, 0.f);
  ::testing::internal::CaptureStderr();
  f.s.HRPUT(0, d / "nodir/out.hbook", "N");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), " error in CFOPEN: No such file or directory\n");
  EXPECT_EQ(f.console.lines, std::vector<std::string>{" ***** ERROR in HROPEN : Cannot open file " +
                                                      d / "nodir/out.hbook" + ": No such file or directory :  "});
  EXPECT_TRUE(d.names().empty());
  EXPECT_EQ(f.s.ids(), std::vector<std::int32_t>{10});  // the store is untouched
}

TEST(Hrput, UnknownIdReportedAndAnEmptyFileMade) {
  temp_dir d;
  fixture f;
  f.s.HRPUT(55, d / "e.hbook", "N");
  EXPECT_EQ(f.console.lines, std::vector<std::string>{" ***** ERROR in HROUT : Unknown histogram : ID=      55 "});
  EXPECT_TRUE(rz::file(testing::read_bytes(d / "e.hbook")).keys().empty());
}

// ---------------------------------------------------------------------------
// Kinds the program does not fill or draw from, carried as read.

// The object of key `id` in the file at `path`.
std::vector<std::uint32_t> object_in(const std::string& path, std::int32_t id) {
  const rz::file f(testing::read_bytes(path));
  for (const rz::key_entry& k : f.keys())
    if (k.id == id) return f.object_words(k);
  ADD_FAILURE() << "no id " << id << " in " << path;
  return {};
}

// An object as a load leaves it: status bit 5 of its header bank set.
std::vector<std::uint32_t> as_loaded(std::vector<std::uint32_t> o) {
  o[testing::header_data(o) - 1] |= 0x10u;
  return o;
}

// Every kind a file of the library may hold under the carried ids, read
// with HRGET and written with HRPUT, goes out bank for bank as read: every
// bank in its order at its width, links to the same words of the same
// banks, only the header's status word with bit 5 as loading sets it. The
// library writes a loaded histogram from one range of memory, so a file's
// relocation table of more ranges (hfunc.hbook) becomes one. An ntuple is
// named and left out.
TEST(Hrput, CarriedKindsGoOutAsTheyWereRead) {
  temp_dir d;
  std::vector<std::string> names = {"axis-factor/carried-auto-range", "axis-factor/auto-range"};
  for (const auto& e : fs::directory_iterator(testing::fixture_path("carried-kinds")))
    if (e.path().extension() == ".hbook") names.push_back("carried-kinds/" + e.path().stem().string());
  ASSERT_EQ(names.size(), 18u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string in = testing::fixture_path(name + ".hbook");
    const std::string out = d / (name.substr(name.find('/') + 1) + ".hbook");
    fixture f;
    f.s.HRGET(0, in, " ");
    ASSERT_TRUE(f.s.HRPUT(0, out, "N").written);
    const bool ntuple = name == "carried-kinds/ntup";
    EXPECT_EQ(f.console.lines, ntuple ? std::vector<std::string>{" *** WARNING in HRGET : Not read from file " + in +
                                                                  ": ntuple, not a histogram : ID=     161 "}
                                      : std::vector<std::string>{});
    const rz::file lib(testing::read_bytes(in)), ours(testing::read_bytes(out));
    std::vector<std::int32_t> carried;
    for (const rz::key_entry& k : lib.keys())
      if (!(ntuple && k.id == 161)) carried.push_back(k.id);
    ASSERT_EQ(ours.keys().size(), carried.size());
    for (std::size_t n = 0; n < carried.size(); ++n) {
      SCOPED_TRACE("id " + std::to_string(carried[n]));
      EXPECT_EQ(ours.keys()[n].id, carried[n]);
      testing::expect_same_banks(ours.object_words(ours.keys()[n]), as_loaded(object_in(in, carried[n])), false);
      EXPECT_EQ(ours.object_words(ours.keys()[n])[0], 2u) << "one range of memory";
    }
  }
}

// A loaded histogram that the program changes goes out built from its
// fields, as before: a fill writes packed contents at full width, and drops
// the bank of the first entries and the function bank; a 2-D after HMINIM
// and HMAXIM keeps their values in header words 6 and 10. The store counts
// what the banks as read occupy until then.
TEST(Hrput, ChangedCarriedHistogramIsBuiltFromItsFields) {
  struct row {
    const char* file;
    std::int32_t id;
    std::function<void(store&)> change;
    std::vector<std::string> banks;                   // the object written
    std::vector<std::pair<std::uint32_t, std::uint32_t>> header;  // header data words (from 0) and values
  };
  const auto fill1 = [](std::int32_t id) { return [id](store& s) { s.HF1(id, 1.0f, 1.0f); }; };
  const auto fill2 = [](std::int32_t id) { return [id](store& s) { s.HF2(id, 1.0f, 1.0f, 1.0f); }; };
  const std::vector<row> rows = {
      {"carried-kinds/pack8", 162, fill1(162), {"HCO1", "HID1"}, {{1, 20 + 3 + 42}}},  // NTOT
      {"carried-kinds/hfunc", 162, fill1(162), {"HCO1", "HID1"}, {{0, 0x801}}},
      {"axis-factor/carried-auto-range", 161, fill1(161), {"HCO1", "HID1"}, {{0, 0x11}}},
      {"carried-kinds/maxmin", 161, fill2(161), {"HCO2", "HID2"},
       {{0, 0x00180002}, {5, 0x3F000000}, {9, 0x41480000}}},
      {"carried-kinds/proj", 161, fill2(161), {"HCO2", "HID2"}, {{0, 0x82}}},
  };
  temp_dir d;
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    const std::string in = testing::fixture_path(std::string(r.file) + ".hbook");
    fixture f;
    f.s.HRGET(r.id, in, " ");
    const std::vector<std::uint32_t> read = object_in(in, r.id);
    EXPECT_EQ(f.s.words_used(), std::int64_t(read[1]) - 2);
    r.change(f.s);
    EXPECT_EQ(f.s.words_used(), structure_words(*f.s.find(r.id)));
    const std::string out = d / (std::to_string(&r - rows.data()) + ".hbook");
    ASSERT_TRUE(f.s.HRPUT(0, out, "N").written);
    const std::vector<std::uint32_t> o = object_in(out, r.id);
    std::vector<std::string> names;
    for (const testing::bank_view& b : testing::banks_of(o)) names.push_back(b.idh);
    EXPECT_EQ(names, r.banks);
    for (const auto& [w, v] : r.header) EXPECT_EQ(o[testing::header_data(o) + w], v) << "header word " << w;
    f.s.HDELET(r.id);
    EXPECT_EQ(f.s.words_used(), 0);
  }
}

// The banks as read are the store's as long as the histogram is: a file
// rewritten under the same name, which the cache then reads anew, leaves
// them as they were read.
TEST(Hrput, BanksAsReadOutliveTheCachesCopyOfTheFile) {
  temp_dir d;
  const std::string in = d / "in.hbook";
  fs::copy_file(testing::fixture_path("axis-factor/carried-auto-range.hbook"), in);
  fixture f;
  f.s.use_file_cache(std::make_shared<file_cache>(0, 0));  // looks at the file at every use
  f.s.HRGET(161, in, " ");
  fs::remove(in);
  fs::copy_file(testing::fixture_path("carried-kinds/ctl.hbook"), in);
  f.s.HRGET(162, in, " ");  // the new file's 162
  ASSERT_TRUE(f.s.HRPUT(0, d / "out.hbook", "N").written);
  const std::string lib = testing::fixture_path("axis-factor/carried-auto-range.hbook");
  testing::expect_same_banks(object_in(d / "out.hbook", 161), as_loaded(object_in(lib, 161)));
  EXPECT_EQ(f.s.find(162)->title, "ctl 1d");
}

// Profiles and histograms with variable bin widths are loaded to be carried
// only: a fill leaves them as read, a draw or a copy is refused each time
// with a line, and they go out as read.
TEST(Hrput, ProfilesAndVariableBinsAreOnlyCarried) {
  temp_dir d;
  for (const auto& [file, text] : {std::pair{"prof0", "Profile histogram (not supported)"},
                                   std::pair{"vb", "Histogram with variable bin widths (not supported)"}}) {
    SCOPED_TRACE(file);
    const std::string in = testing::fixture_path(std::string("carried-kinds/") + file + ".hbook");
    fixture f;
    f.s.HRGET(0, in, " ");
    const std::vector<float> bins = f.s.find(161)->contents;
    f.s.HF1(161, 1.5f, 1.0f);
    EXPECT_EQ(f.s.find(161)->contents, bins);
    EXPECT_EQ(f.s.HRNDM1(161), 0.0f);
    EXPECT_EQ(f.s.HRNDM1(161), 0.0f);
    f.s.HCOPYR(161, 300, " ", 1, 3, 0, 0, " ");
    EXPECT_EQ(f.s.find(300), nullptr);
    const std::string said = std::string(" : ") + text + " : ID=     161 ";
    EXPECT_EQ(f.console.lines, (std::vector<std::string>{" ***** ERROR in HRNDM1" + said, " ***** ERROR in HRNDM1" + said,
                                                         " ***** ERROR in HCOPYR" + said}));
    const std::string out = d / (std::string(file) + ".hbook");
    ASSERT_TRUE(f.s.HRPUT(0, out, "N").written);
    testing::expect_same_banks(object_in(out, 161), as_loaded(object_in(in, 161)));
  }
}

// ---------------------------------------------------------------------------
// The slice draw with the file cache.

// Each slice load, draw and delete from one store (cached after the first
// read) gives the same number as a fresh store that reads the file anew with
// the generator in the same state.
TEST(FileCache, CachedSliceDrawsEqualFreshLoads) {
  const std::string sqw = testing::fixture_path("sqw-like.hbook");
  fixture cached;
  for (int n = 0; n < 300; ++n) {
    const std::int32_t id = 700 + (n * 37) % 101;
    fixture fresh;
    fresh.rndm.RDMIN(cached.rndm.state());
    fresh.s.HRGET(id, sqw, " ");
    const float want = fresh.s.HRNDM1(id);

    cached.s.HRGET(id, sqw, " ");
    const float got = cached.s.HRNDM1(id);
    cached.s.HDELET(id);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << "draw " << n;
    ASSERT_EQ(cached.rndm.state(), fresh.rndm.state());
  }
  EXPECT_TRUE(cached.console.lines.empty());
  EXPECT_TRUE(cached.s.ids().empty());
}

// A slice drawn from, then loaded again from the file written anew under
// the same name, is converted from the new contents.
TEST(FileCache, DrawAfterTheFileIsWrittenAnewUsesTheNewContents) {
  temp_dir d;
  const std::string path = d / "slices.hbook";
  fixture kept;
  for (const std::vector<float>& weights : {std::vector<float>{1, 2, 3}, {3, 2, 1}, {3, 2, 1}}) {
    fs::remove(path);
    kept.s.HBOOK1(10, "slice", 3, 0.f, 3.f, 0.f);
    for (int i = 0; i < 3; ++i) kept.s.HF1(10, static_cast<float>(i) + 0.5f, weights[std::size_t(i)]);
    kept.s.HRPUT(10, path, "N");
    kept.s.HDELET(10);

    fixture fresh;
    fresh.s.HRGET(10, path, " ");
    fresh.s.HRNDM1(10);
    kept.s.HRGET(10, path, " ");
    kept.s.HRNDM1(10);
    ASSERT_NE(kept.s.find(10), nullptr);
    EXPECT_EQ(kept.s.find(10)->contents, fresh.s.find(10)->contents);
    kept.s.HRNDM1(1);  // another id, so that the next draw of 10 takes the full path
    kept.s.HDELET(10);
  }
  // Loaded again and filled before the draw: converted from what it holds.
  fixture fresh;
  for (store* s : {&fresh.s, &kept.s}) {
    s->HRGET(10, path, " ");
    s->HF1(10, 0.5f, 5.0f);
    s->HRNDM1(10);
  }
  EXPECT_EQ(kept.s.find(10)->contents, fresh.s.find(10)->contents);
  EXPECT_TRUE(kept.console.lines.empty());
}

// basic1d.hbook, and the same bytes with bin 1 of id 10 changed from 1 to 2.
struct two_versions {
  bytes b1 = testing::read_bytes(testing::fixture_path("basic1d.hbook"));
  bytes b2 = b1;
  two_versions() {
    const rz::file f(b1);
    testing::set_word(b2, testing::object_index(f, f.keys()[0], 18 + 9), 0x40000000u);
  }
};

float bin1_of_10(const cached_file* f) { return f->objects.at(0).h.contents.at(1); }

void set_mtime(const std::string& path, long long seconds) {
  const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

TEST(FileCache, AnyChangeOfTheFileIsSeen) {
  temp_dir d;
  const std::string path = d / "f.hbook";
  const two_versions v;
  const bytes& b1 = v.b1;
  const bytes& same_size = v.b2;  // the same length

  file_cache c(0, 0);
  write_bytes(path, b1);
  set_mtime(path, 1000000000);
  EXPECT_EQ(bin1_of_10(c.get(path).file), 1.0f);
  EXPECT_EQ(bin1_of_10(c.get(path).file), 1.0f);
  EXPECT_EQ(c.disk_reads(), 1u);

  write_bytes(path, same_size);  // rewritten in place, times put back
  set_mtime(path, 1000000000);
  EXPECT_EQ(bin1_of_10(c.get(path).file), 2.0f);  // the change time moved

  const std::string other = d / "g.hbook";  // replaced by another file
  write_bytes(other, b1);
  fs::rename(other, path);
  EXPECT_EQ(bin1_of_10(c.get(path).file), 1.0f);
  EXPECT_EQ(c.disk_reads(), 3u);

  fs::remove(path);
  EXPECT_EQ(c.get(path).error, ENOENT);

  // Files changed just before they were read are read again at each check.
  file_cache wary(2'000'000'000, 0);
  write_bytes(path, b1);
  wary.get(path);
  wary.get(path);
  EXPECT_EQ(wary.disk_reads(), 2u);
}

// With a recheck time the file is looked at again only once that time has
// passed since the last look: a rewrite is seen then, not before, and a
// file still young is read again at each such look only.
TEST(FileCache, ChangesAreSeenAfterTheRecheckTime) {
  using namespace std::chrono_literals;
  temp_dir d;
  const std::string path = d / "f.hbook";
  const two_versions v;
  const bytes &b1 = v.b1, &b2 = v.b2;
  constexpr std::int64_t recheck = 200'000'000;

  file_cache c(0, recheck);
  write_bytes(path, b1);
  EXPECT_EQ(bin1_of_10(c.get(path).file), 1.0f);
  write_bytes(path, b2);
  const auto rewritten = std::chrono::steady_clock::now();
  const float seen_at_once = bin1_of_10(c.get(path).file);
  if (std::chrono::steady_clock::now() - rewritten < 100ms) {
    EXPECT_EQ(seen_at_once, 1.0f);
    EXPECT_EQ(c.disk_reads(), 1u);
  }
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(bin1_of_10(c.get(path).file), 2.0f);
  EXPECT_EQ(c.disk_reads(), 2u);

  // A file written by the store's own HRPUT is looked at by the next load,
  // though the name was loaded from before within the recheck time.
  fixture f;
  f.s.HRGET(10, path, " ");
  ASSERT_NE(f.s.find(10), nullptr);
  f.s.HDELET(0);
  fs::remove(path);
  f.s.HBOOK1(10, "t", 2, 0.f, 1.f, 0.f);
  f.s.HF1(10, 0.25f, 3.0f);
  f.s.HRPUT(0, path, "N");
  f.s.HDELET(0);
  f.s.HRGET(10, path, " ");
  ASSERT_NE(f.s.find(10), nullptr);
  EXPECT_EQ(f.s.find(10)->contents.at(1), 3.0f);
  EXPECT_TRUE(f.console.lines.empty());

  file_cache wary(2'000'000'000, recheck);
  write_bytes(path, b1);
  wary.get(path);
  wary.get(path);
  const std::uint64_t reads_at_once = wary.disk_reads();
  std::this_thread::sleep_for(250ms);
  wary.get(path);
  wary.get(path);
  EXPECT_LE(reads_at_once, 2u);  // 1 unless the check time passed in between
  EXPECT_EQ(wary.disk_reads(), reads_at_once + 1);
}

// A pinned file is the copy read when it was pinned, whatever happens to it
// on disk and however many other files pass through the cache; a store that
// shares the cache loads from that copy too.
TEST(FileCache, PinnedFileKeepsItsCopy) {
  temp_dir d;
  const std::string path = d / "f.hbook";
  const two_versions v;
  const bytes &b1 = v.b1, &b2 = v.b2;

  auto cache = std::make_shared<file_cache>(0, 0);  // looks at the disk at every use
  write_bytes(path, b1);
  EXPECT_EQ(cache->pin(path).error, 0);
  write_bytes(path, b2);
  cache->expire();
  EXPECT_EQ(bin1_of_10(cache->get(path).file), 1.0f);
  // More files than the cache keeps: the pinned one stays.
  for (int k = 0; k < 12; ++k) {
    write_bytes(d / ("g" + std::to_string(k)), b2);
    EXPECT_EQ(bin1_of_10(cache->get(d / ("g" + std::to_string(k))).file), 2.0f);
  }
  fs::remove(path);
  fixture f;
  f.s.use_file_cache(cache);
  f.s.HRGET(10, path, "");
  ASSERT_NE(f.s.find(10), nullptr);
  EXPECT_EQ(f.s.find(10)->contents.at(1), 1.0f);
  EXPECT_EQ(cache->disk_reads(), 13u);

  // Unreadable when pinned: nothing is kept, and a later file is read.
  const std::string later = d / "later.hbook";
  EXPECT_EQ(cache->pin(later).error, ENOENT);
  write_bytes(later, b2);
  EXPECT_EQ(bin1_of_10(cache->get(later).file), 2.0f);
}

// A look at a file through the store is the decoded copy that HRGET reads:
// no second read, and the loads after it still find it decoded (each read
// of the cache numbers its file). A file that cannot be read gives its errno.
TEST(FileCache, FileContentsIsTheCopyTheLoadsUse) {
  const std::string sqw = testing::fixture_path("sqw-like.hbook");
  const std::string basic = testing::fixture_path("basic1d.hbook");
  fixture f;
  f.s.HRGET(699, sqw, " ");  // read 1
  const store::file_view look = f.s.file_contents(basic);  // read 2
  ASSERT_NE(look.file, nullptr);
  EXPECT_EQ(look.error, 0);
  EXPECT_EQ(look.file->serial, 2u);
  const std::int64_t k = look.file->first_of(10);
  ASSERT_GE(k, 0);
  const std::vector<float> bins = look.file->objects[std::size_t(k)].h.contents;

  f.s.HRGET(10, basic, " ");  // from the same copy
  ASSERT_NE(f.s.find(10), nullptr);
  EXPECT_EQ(f.s.find(10)->contents, bins);
  EXPECT_EQ(f.s.file_contents(sqw).file->serial, 1u);
  EXPECT_EQ(f.s.file_contents(testing::fixture_path("manykeys.hbook")).file->serial, 3u);
  EXPECT_TRUE(f.console.lines.empty());

  temp_dir d;
  EXPECT_EQ(f.s.file_contents(d / "missing.hbook").error, ENOENT);
  EXPECT_EQ(f.s.file_contents(d.path.string()).error, EISDIR);
  EXPECT_TRUE(f.console.lines.empty());  // a look prints nothing
}

}  // namespace
}  // namespace hbook
