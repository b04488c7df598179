// The dump program against the reference dumps: every id, title, binning
// and bin line the library's dump shows must appear in ours word for word.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture_dumps.h"

namespace hbook {
namespace {

struct run_result {
  int status = -1;
  std::vector<std::string> lines;
};

run_result run_dump(const std::string& args) {
  run_result r;
  const std::string cmd = std::string(HBOOK_DUMP) + " " + args + " 2>/dev/null";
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

TEST(HbookDump, ShowsWhatTheLibrarysDumpShows) {
  for (const std::string name : {"basic1d", "basic2d", "sqw-like", "after-hrndm1"}) {
    SCOPED_TRACE(name);
    const run_result r = run_dump(testing::fixture_path(name + ".hbook"));
    ASSERT_EQ(r.status, 0);
    const auto ours = blocks(r.lines);
    for (const auto& [id, lines] : reference_lines(testing::fixture_path(name + ".txt"))) {
      SCOPED_TRACE("id " + std::to_string(id));
      ASSERT_TRUE(ours.count(id));
      const std::set<std::string> have(ours.at(id).begin(), ours.at(id).end());
      for (const std::string& l : lines) EXPECT_TRUE(have.count(l)) << "missing: [" << l << "]";
    }
  }
}

TEST(HbookDump, ChosenIdsAndErrors) {
  const std::string sqw = testing::fixture_path("sqw-like.hbook");
  const run_result one = run_dump(sqw + " 742");
  EXPECT_EQ(one.status, 0);
  const auto b = blocks(one.lines);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b.begin()->first, 742);
  EXPECT_EQ(b.begin()->second.size(), 6u + 1 + 202);  // id, title, nx, xmin, xmax, entries, header, bins
  // The listing names all 102 keys even when one is dumped.
  int listed = 0;
  for (const std::string& l : one.lines)
    listed += l.rfind("title", 0) != 0 && l.find("[S(q,w) slice") != std::string::npos;
  EXPECT_EQ(listed, 101);

  EXPECT_EQ(run_dump(sqw + " 5").status, 1);       // no such id
  EXPECT_EQ(run_dump(sqw + " x7").status, 2);      // not an id
  EXPECT_EQ(run_dump("/nonexistent/f.hbook").status, 1);
  EXPECT_EQ(run_dump(testing::fixture_path("basic1d.txt")).status, 1);  // not a histogram file
  EXPECT_EQ(run_dump("").status, 2);
}

}  // namespace
}  // namespace hbook
