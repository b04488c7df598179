// The end of a short run: summaries, the empty line, the end time from the
// second clock reading, the two copies of the statistics report and the
// final tally block, on the console and in the report file.
#include <gtest/gtest.h>

#include <memory>

#include "run_fixture.h"

namespace {

using namespace driver_test;

class EndOfRun : public temp_dir_test {};

long find_line(const std::vector<std::string>& l, const std::string& prefix, long from = 0) {
  for (std::size_t k = from; k < l.size(); ++k)
    if (l[k].compare(0, prefix.size(), prefix) == 0) return static_cast<long>(k);
  return -1;
}

TEST_F(EndOfRun, BlocksInOrderOnBothStreams) {
  write_inputs(dir_);
  textout::memory_sink console, unit17;
  textout::scoped_unit c(textout::scoped_unit::which::console, console);
  textout::scoped_unit u(textout::scoped_unit::which::unit17, unit17);
  driver::run_config cfg;
  cfg.working_directory = dir_;
  cfg.nevents = 20;
  // The start time names the files; every later reading is the end time.
  auto readings = std::make_shared<int>(0);
  cfg.clock = [readings] {
    return (*readings)++ == 0 ? at(2, 3, 9, 5, 7, 123) : at(2, 3, 10, 20, 30, 456);
  };
  std::ostringstream err;
  ASSERT_EQ(driver::run_and_report(cfg, err), 0) << err.str();
  const auto& con = console.lines;
  const auto file = read_lines(dir_ / "xportWUp-0203-0905.o");

  // Console: absorption table, summaries, one empty line, the report.
  const long table = find_line(con, " 3He Detector absorption");
  const long summaries = find_line(con, "    through loop, writing to xportWUp-0203-0905.o");
  const long end_time = find_line(con, "   End time: ");
  ASSERT_GE(table, 0);
  ASSERT_GT(summaries, table);
  ASSERT_GT(end_time, summaries);
  EXPECT_EQ(con[end_time], "   End time: 20250203    102030.456  ");
  EXPECT_EQ(con[end_time - 1], " ");
  EXPECT_EQ(con[end_time - 2].substr(0, 33), " Number scattered in EmptyTar Dn ");
  EXPECT_EQ(con[end_time + 1], "       HBOOK filename: h4435.hbook                 ");
  EXPECT_EQ(find_line(con, "   End time: ", end_time + 1), -1);  // one copy on the console

  // File: the same report after its own summaries, once.
  const long file_end_time = find_line(file, "   End time: ");
  ASSERT_GT(file_end_time, 0);
  EXPECT_EQ(file[file_end_time], con[end_time]);
  EXPECT_EQ(file[file_end_time - 1].substr(0, 33), " Number scattered in EmptyTar Dn ");
  EXPECT_EQ(find_line(file, "   End time: ", file_end_time + 1), -1);

  // Each copy ends where the final tally block begins: a blank line and the
  // bounce counts; the final block closes both streams.
  const long con_final = find_line(con, "  Number that bounced ");
  const long file_final = find_line(file, "  Number that bounced ");
  ASSERT_GT(con_final, end_time);
  ASSERT_GT(file_final, file_end_time);
  const std::vector<std::string> con_copy(con.begin() + end_time, con.begin() + con_final - 1);
  const std::vector<std::string> file_copy(file.begin() + file_end_time, file.begin() + file_final - 1);
  // One blank line more in the file copy (and the spread block's texts,
  // which differ only where pairs are written).
  EXPECT_EQ(file_copy.size(), con_copy.size() + 1);
  EXPECT_EQ(con.back().substr(0, 47), "  Frac. of det hits that crossed over anywhere ");
  EXPECT_EQ(file.back().substr(0, 47), "  Frac. of det hits that crossed over anywhere ");
  EXPECT_EQ(con.size() - con_final, file.size() - file_final);
}

}  // namespace
