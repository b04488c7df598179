// The dump program against the reference dumps: every id, title, binning
// and bin line the library's dump shows must appear in ours word for word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture_dumps.h"
#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "temp_dir.h"
#include "textout/textout.h"

namespace hbook {
namespace {

struct run_result {
  int status = -1;
  std::vector<std::string> lines;
};

// Standard output of the program, or with `errors` its standard error with
// standard output sent to `out` (a shell redirection). A program that hangs
// is stopped and gives status 124.
run_result run_dump(const std::string& args, bool errors = false, const std::string& out = ">/dev/null") {
  run_result r;
  const std::string cmd = "timeout 20 " + std::string(HBOOK_DUMP) + " " + args +
                          (errors ? " 2>&1 " + out : " 2>/dev/null");
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::string line;
  for (int c; (c = std::fgetc(p)) != EOF;) {
    if (c == '\n') {
      r.lines.push_back(line);
      line.clear();
    } else {
      line += char(c);
    }
  }
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Lines of each "# histogram" block, by the block's id.
std::map<int, std::vector<std::string>> blocks(const std::vector<std::string>& lines) {
  std::map<int, std::vector<std::string>> out;
  std::vector<std::string>* cur = nullptr;
  for (const std::string& l : lines) {
    if (l.rfind("id ", 0) == 0) cur = &out[std::stoi(l.substr(3))];
    if (l.rfind("# end histogram", 0) == 0) cur = nullptr;
    if (cur) cur->push_back(l);
  }
  return out;
}

// The lines of a reference dump file that our dump shows alike.
std::map<int, std::vector<std::string>> reference_lines(const std::string& txt) {
  std::map<int, std::vector<std::string>> out;
  FILE* f = std::fopen(txt.c_str(), "r");
  std::vector<std::string> all;
  char buf[512];
  bool in_block = false;
  while (std::fgets(buf, sizeof buf, f)) {
    std::string l(buf);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    if (l.rfind("# histogram", 0) == 0) in_block = true;
    if (l.rfind("# end histogram", 0) == 0) in_block = false;
    if (in_block) all.push_back(l);
  }
  std::fclose(f);
  std::vector<std::string>* cur = nullptr;
  for (const std::string& l : all) {
    if (l.rfind("id ", 0) == 0) {
      cur = &out[std::stoi(l.substr(3))];
      cur->clear();  // a later dump of the same id (the read-back one) counts
    }
    const bool kept = l.rfind("id ", 0) == 0 || l.rfind("title [", 0) == 0 || l.rfind("nx ", 0) == 0 ||
                      l.rfind("ny ", 0) == 0 || l.rfind("xm", 0) == 0 || l.rfind("ym", 0) == 0 ||
                      (!l.empty() && l[0] == ' ');
    if (cur && kept) cur->push_back(l);
  }
  return out;
}

// Our bin lines add the lower edges after the value; what comes before them
// is the reference dump's line.
TEST(HbookDump, ShowsWhatTheLibrarysDumpShows) {
  for (const std::string name : {"basic1d", "basic2d", "sqw-like", "after-hrndm1"}) {
    SCOPED_TRACE(name);
    const run_result r = run_dump(testing::fixture_path(name + ".hbook"));
    ASSERT_EQ(r.status, 0);
    const auto ours = blocks(r.lines);
    for (const auto& [id, lines] : reference_lines(testing::fixture_path(name + ".txt"))) {
      SCOPED_TRACE("id " + std::to_string(id));
      ASSERT_TRUE(ours.count(id));
      std::set<std::string> have;
      for (const std::string& l : ours.at(id)) {
        have.insert(l);
        if (const std::size_t hex = l.find(" 0x"); hex != std::string::npos) have.insert(l.substr(0, hex + 11));
      }
      for (const std::string& l : lines) EXPECT_TRUE(have.count(l)) << "missing: [" << l << "]";
    }
  }
}

// Each bin line ends in the bin's lower edge (-inf for the underflow, xmax
// for the overflow); a 2-D cell's in x, then y. Worked out from the binning:
// id 31 has 200 bins over [-0.1, 0.1), so bin 52 starts at -0.1 + 51 * 0.001;
// id 2220 has 300 x 300 over [-2.98, 3), so cell i = 110 starts at
// x = -2.98 + 109 * 5.98 / 300 = -0.8072667 and row j = 1 at y = -2.98.
TEST(HbookDump, BinLinesShowTheirLowerEdges) {
  const run_result one = run_dump(testing::fixture_path("basic1d.hbook") + " 10 31");
  ASSERT_EQ(one.status, 0);
  const auto b1 = blocks(one.lines);
  const std::set<std::string> id10(b1.at(10).begin(), b1.at(10).end());
  const std::set<std::string> id31(b1.at(31).begin(), b1.at(31).end());
  EXPECT_TRUE(id10.count("     0   0.00000000E+00 0x00000000          -inf"));
  EXPECT_TRUE(id10.count("     3   3.00000000E+00 0x40400000             2"));
  EXPECT_TRUE(id10.count("     5   0.00000000E+00 0x00000000             4"));
  EXPECT_TRUE(id31.count("    52   1.00000000E+00 0x3F800000        -0.049"));

  const run_result two = run_dump(testing::fixture_path("basic2d.hbook") + " 2220");
  ASSERT_EQ(two.status, 0);
  const auto b2 = blocks(two.lines);
  const std::set<std::string> id2220(b2.at(2220).begin(), b2.at(2220).end());
  EXPECT_TRUE(id2220.count("  110     1   2.50000000E+00 0x40200000    -0.8072667         -2.98"));
  EXPECT_TRUE(id2220.count("    0     0   1.10000000E+01 0x41300000          -inf          -inf"));
  EXPECT_TRUE(id2220.count("  301     0   1.40000000E+01 0x41600000             3          -inf"));
}

// Only a regular file is read: a directory or a FIFO is named and refused
// at once (a FIFO must not hang the program).
TEST(HbookDump, RefusesWhatIsNotARegularFile) {
  std::string t = "/tmp/hbook-dump-XXXXXX";
  const std::string dir = ::mkdtemp(t.data());
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct row {
    std::string path;
    std::string message;
  };
  const std::vector<row> rows = {
      {dir, "hbook_dump: cannot open " + dir + ": Is a directory"},
      {fifo, "hbook_dump: " + fifo + ": not a regular file"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    const run_result e = run_dump(r.path, true);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.lines, std::vector<std::string>{r.message});
    EXPECT_TRUE(run_dump(r.path).lines.empty());
  }
  ::unlink(fifo.c_str());
  ::rmdir(dir.c_str());
}

// With ids, those histograms and nothing else, in the order of the file;
// without, the listing of every key first.
TEST(HbookDump, ChosenIdsAndErrors) {
  const std::string sqw = testing::fixture_path("sqw-like.hbook");
  const run_result one = run_dump(sqw + " 742");
  EXPECT_EQ(one.status, 0);
  const auto b = blocks(one.lines);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b.begin()->first, 742);
  EXPECT_EQ(b.begin()->second.size(), 6u + 1 + 202);  // id, title, nx, xmin, xmax, entries, header, bins
  // Only the block: its opening line, the 209 above and its closing line.
  ASSERT_EQ(one.lines.size(), 1u + 209 + 1);
  EXPECT_EQ(one.lines.front(), "# histogram");
  EXPECT_EQ(one.lines.back(), "# end histogram");

  const run_result two = run_dump(sqw + " 750 742");
  EXPECT_EQ(two.status, 0);
  std::vector<int> ids;
  for (const std::string& l : two.lines)
    if (l.rfind("id ", 0) == 0) ids.push_back(std::stoi(l.substr(3)));
  EXPECT_EQ(ids, (std::vector<int>{742, 750}));
  EXPECT_EQ(two.lines.size(), 2 * (1u + 209 + 1));

  // The listing names all 101 slices (and 699, the q distribution).
  const run_result all = run_dump(sqw);
  EXPECT_EQ(all.status, 0);
  int listed = 0;
  for (const std::string& l : all.lines)
    listed += l.rfind("title", 0) != 0 && l.find("[S(q,w) slice") != std::string::npos;
  EXPECT_EQ(listed, 101);
  EXPECT_EQ(blocks(all.lines).size(), 102u);

  EXPECT_EQ(run_dump(sqw + " 5").status, 1);       // no such id
  EXPECT_EQ(run_dump(sqw + " x7").status, 2);      // not an id
  EXPECT_EQ(run_dump("/nonexistent/f.hbook").status, 1);
  EXPECT_EQ(run_dump(testing::fixture_path("basic1d.txt")).status, 1);  // not a histogram file
  EXPECT_EQ(run_dump("").status, 2);
}

// Profiles and histograms with variable bin widths: listed, and their
// headers printed, with a line that their bins are not shown (the equal
// bins of the layout would give the wrong edges, and a profile's bins are
// no counts). An ntuple stays "not a histogram".
TEST(HbookDump, KindsOnlyCarriedAreShownWithoutTheirBins) {
  const run_result prof = run_dump(testing::fixture_path("carried-kinds/prof0.hbook"));
  EXPECT_EQ(prof.status, 0);
  ASSERT_GE(prof.lines.size(), 4u);
  EXPECT_EQ(prof.lines[2], "     161 1     10         25 [prof] profile histogram, bins not shown");
  const run_result vb = run_dump(testing::fixture_path("carried-kinds/vb.hbook") + " 162");
  EXPECT_EQ(vb.status, 0);
  EXPECT_EQ(vb.lines, (std::vector<std::string>{"# histogram", "id 162", "title [varbins 3   ]", "nx 3",
                                                "xmin  -1.00000000E+00 0xBF800000",
                                                "xmax   3.00000000E+00 0x40400000", "entries 37",
                                                "# bins not shown: histogram with variable bin widths (not supported)",
                                                "# end histogram"}));
  const run_result nt = run_dump(testing::fixture_path("carried-kinds/ntup.hbook"));
  EXPECT_EQ(nt.status, 0);
  ASSERT_GE(nt.lines.size(), 3u);
  EXPECT_EQ(nt.lines[2], "     161 not a histogram: ntuple, not a histogram");
}

// Output that cannot be written ends the program with status 1 and one
// line on standard error: a full device or a closed standard output, both
// for a few lines that fail only when the program ends (one small
// histogram, or the listing of a small file) and for a listing that fails
// on its way (a whole file).
TEST(HbookDump, FailedOutputIsAnError) {
  const std::string small = testing::fixture_path("basic1d.hbook") + " 10";
  const std::string whole = testing::fixture_path("basic2d.hbook");
  // A listing, with its one histogram in full, that fits in the output
  // buffer: nothing is written before the program ends.
  const testing::temp_dir dir;
  {
    textout::memory_sink console;
    ranlux::rndm_generator rndm;
    store s(console, rndm);
    s.HLIMIT(10000);
    s.HBOOK1(1, "one bin", 1, 0.0f, 1.0f, 0.0f);
    s.HRPUT(0, dir / "short.hbook", "N");
  }
  const std::string listing = dir / "short.hbook";
  const run_result shown = run_dump(listing);
  ASSERT_EQ(shown.status, 0);
  std::size_t bytes = 0;
  for (const std::string& l : shown.lines) bytes += l.size() + 1;
  ASSERT_LT(bytes, 1024u);
  struct row {
    std::string what, args, out, message;
  };
  const std::vector<row> rows = {
      {"few lines, full device", small, ">/dev/full", "No space left on device"},
      {"short listing, full device", listing, ">/dev/full", "No space left on device"},
      {"whole file, full device", whole, ">/dev/full", "No space left on device"},
      {"few lines, closed", small, ">&-", "Bad file descriptor"},
      {"short listing, closed", listing, ">&-", "Bad file descriptor"},
      {"whole file, closed", whole, ">&-", "Bad file descriptor"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const run_result e = run_dump(c.args, true, c.out);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.lines, std::vector<std::string>{"hbook_dump: cannot write to standard output: " + c.message});
  }
}

// A file cut short, as a full disk leaves it, at a record boundary (28 of
// its 29 records: only the last histogram, 800, reaches past the end) and
// in the middle of a record (20000 bytes: most of the slices). Without ids
// the listing shows each damaged key and standard error says so once,
// naming the first; with ids, only the ids asked for count.
TEST(HbookDump, DamagedFileIsSaidOnStandardError) {
  const testing::temp_dir dir;
  const std::vector<std::uint8_t> bytes = testing::read_bytes(testing::fixture_path("sqw-like.hbook"));
  ASSERT_EQ(bytes.size(), 29u * 4096);
  for (const std::size_t size : {std::size_t(28 * 4096), std::size_t(20000)}) {
    SCOPED_TRACE(size);
    const std::string cut = dir / "cut.hbook";
    FILE* f = std::fopen(cut.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
    std::fclose(f);

    const run_result listing = run_dump(cut);
    EXPECT_EQ(listing.status, 1);
    std::vector<std::string> damaged;  // "id damaged: why", as listed
    for (const std::string& l : listing.lines)
      if (l.find(" damaged: ") != std::string::npos) damaged.push_back(l.substr(l.find_first_not_of(' ')));
    ASSERT_FALSE(damaged.empty());
    if (size == 28 * 4096) {
      EXPECT_EQ(damaged, std::vector<std::string>{"800 damaged: object continues in record 29, outside the file"});
    }
    std::string said = "hbook_dump: " + cut + ": id " + damaged.front();
    if (damaged.size() > 1) said += "; " + std::to_string(damaged.size() - 1) + " more damaged, see the listing";
    const run_result errors = run_dump(cut, true);
    EXPECT_EQ(errors.status, 1);
    EXPECT_EQ(errors.lines, std::vector<std::string>{said});

    // 699, the q distribution, comes first in the file and is whole.
    const run_result good = run_dump(cut + " 699", true);
    EXPECT_EQ(good.status, 0);
    EXPECT_TRUE(good.lines.empty());
    const std::string first_damaged = damaged.front().substr(0, damaged.front().find(' '));
    const run_result bad = run_dump(cut + " 699 " + first_damaged, true);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.lines, std::vector<std::string>{"hbook_dump: " + cut + ": id " + first_damaged + ": " +
                                                  damaged.front().substr(damaged.front().find(": ") + 2)});
  }
}

}  // namespace
}  // namespace hbook
