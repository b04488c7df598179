// The end of a run whose histogram file goes elsewhere or nowhere: the report
// names the file that holds the histograms, or says in both copies that none
// was written and why; the run still ends with its whole report, and a run
// without its histogram file ends with status 2 and a last line on the error
// stream.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace {

using namespace driver_test;

class HistogramOutput : public temp_dir_test {};

// 3 February, 09:05:07.123: seed 4435.
const driver::clock_reading start = at(2, 3, 9, 5, 7, 123);
const char* const report_name = "xportWUp-0203-0905.o";
const char* const last_line_start = "  Frac. of det hits that crossed over anywhere ";

// One copy of the report in `lines`: its file-name line, then `notice` (the
// blank line after it when there is none), and the final tally block at the
// end.
void expect_copy(const std::vector<std::string>& lines, const std::string& name_line,
                 const std::string& notice) {
  std::vector<std::size_t> at;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k].rfind("       HBOOK ", 0) == 0) at.push_back(k);
  ASSERT_EQ(at.size(), notice.empty() ? 1u : 2u);
  ASSERT_LT(at[0] + 2, lines.size());
  EXPECT_EQ(lines[at[0]], name_line);
  EXPECT_EQ(lines[at[0] + 1], notice.empty() ? " " : notice);
  if (!notice.empty()) {
    EXPECT_EQ(lines[at[0] + 2], " ");
  }
  EXPECT_EQ(lines.back().rfind(last_line_start, 0), 0u) << lines.back();
}

std::vector<std::string> hidden_files(const fs::path& dir) {
  std::vector<std::string> v;
  for (const std::string& n : dir_listing(dir))
    if (n[0] == '.' || n.find("/.") != std::string::npos) v.push_back(n);
  return v;
}

TEST_F(HistogramOutput, ExistingFileIsKeptAndTheReportNamesTheNumberedOne) {
  write_inputs(dir_);
  write_text(dir_ / "h4435.hbook", "an earlier run's histograms");
  const run_result r = run_in(dir_, 20, start);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "");
  // 28 characters of name as in the normal case.
  const std::string name_line = "       HBOOK filename: h4435-1.hbook               ";
  expect_copy(r.console, name_line, "");
  expect_copy(read_lines(dir_ / report_name), name_line, "");
  EXPECT_EQ(read_bytes(dir_ / "h4435.hbook"), "an earlier run's histograms");
  loaded_file out(dir_ / "h4435-1.hbook");
  EXPECT_EQ(out.store.ids().size(), 96u);
}

TEST_F(HistogramOutput, EveryFreeNameTakenIsReportedAndEndsWithStatus2) {
  write_inputs(dir_);
  write_text(dir_ / "h4435.hbook", "old");
  for (int k = 1; k <= 999; ++k) write_text(dir_ / ("h4435-" + std::to_string(k) + ".hbook"), "old");
  const auto before = dir_listing(dir_);
  const run_result r = run_in(dir_, 20, start);
  EXPECT_EQ(r.status, 2);
  const std::string why = "the name and 999 numbered names beside it exist";
  const std::string name_line = "       HBOOK filename: h4435.hbook                 ";
  expect_copy(r.console, name_line, "       HBOOK file NOT written: " + why);
  expect_copy(read_lines(dir_ / report_name), name_line, "       HBOOK file NOT written: " + why);
  EXPECT_EQ(r.error, "main_EUp: histogram file " + (dir_ / "h4435.hbook").string() + " NOT written: " + why + "\n");
  // Only the report file is new; every old file is as it was.
  auto expected = before;
  expected.push_back(report_name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_listing(dir_), expected);
  EXPECT_EQ(read_bytes(dir_ / "h4435-999.hbook"), "old");
}

// Under a file-size limit the histogram file (megabytes) cannot be written
// while the report file (kilobytes) can: the run must not be killed by the
// limit's signal, must leave no partial file, and must say so. The limit is
// set in a child process, with the signal at its default there, so that
// only the run's own frame can keep it from killing the process.
TEST_F(HistogramOutput, FileSizeLimitIsAWriteErrorNotAKill) {
  write_inputs(dir_);
  const run_result r = run_in_child([this] {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit lim{512 * 1024, 512 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(10);
    return run_in(dir_, 20, start);
  });
  EXPECT_EQ(r.status, 2) << r.error;  // -1 if the limit's signal killed it
  const std::string why = "write error: File too large";
  EXPECT_EQ(r.error, "main_EUp: histogram file " + (dir_ / "h4435.hbook").string() + " NOT written: " + why + "\n");
  expect_copy(read_lines(dir_ / report_name), "       HBOOK filename: h4435.hbook                 ",
              "       HBOOK file NOT written: " + why);
  EXPECT_FALSE(fs::exists(dir_ / "h4435.hbook"));
  EXPECT_EQ(hidden_files(dir_), std::vector<std::string>{});
}

}  // namespace
