// The command lines of main_EUp and fixed_clock_run: what each accepts, and
// that a bad one ends with the usage line and status 2 before the program
// reads or writes anything.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "run_fixture.h"

namespace {

using namespace driver_test;

// parse_event_count accepts only plain decimal digits whose value lies from 1 to 2147483647, with
// leading zeros allowed, so "0007" gives 7. It rejects zero however it is written, any sign,
// surrounding space, trailing letters, exponent, decimal and hex forms, and every value above the
// int32 maximum. 4294967297 is refused rather than wrapped to 1.
TEST(CommandLine, EventCount) {
  struct row {
    const char* text;
    // An empty optional means the text is rejected.
    std::optional<std::int32_t> n;
  };
  const row rows[] = {
      {"1", 1},
      {"1000000", 1000000},
      {"0007", 7},
      {"2147483647", 2147483647},
      {"0", std::nullopt},
      {"000", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"12abc", std::nullopt},
      {"1e6", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
      {"abc", std::nullopt},
      {"2147483648", std::nullopt},
      {"4294967297", std::nullopt},  // 2^32 + 1: would wrap to 1
      {"99999999999999999999999", std::nullopt},
  };
  // The text is printed in quotes so a failing empty or space-padded row can still be told apart.
  for (const row& c : rows) EXPECT_EQ(driver::parse_event_count(c.text), c.n) << '"' << c.text << '"';
}

// The main program takes no arguments at all, so even "--help" or a single empty string is
// refused. fixed_clock_arguments needs a non-empty directory and may take an event count after it.
TEST(CommandLine, Arguments) {
  using args = std::vector<const char*>;
  EXPECT_TRUE(driver::main_arguments_ok(args{}));
  for (const args& a : {args{"--help"}, args{""}, args{"x", "y"}})
    EXPECT_FALSE(driver::main_arguments_ok(a)) << a.size();

  const auto fixed = driver::fixed_clock_arguments(args{"some/dir"});
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->working_directory, "some/dir");
  // When the count is omitted, it defaults to 10000000.
  EXPECT_EQ(fixed->nevents, 10000000);
  const auto counted = driver::fixed_clock_arguments(args{"d", "250"});
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->working_directory, "d");
  EXPECT_EQ(counted->nevents, 250);
  // Refused cases are a missing or empty directory, a count that parse_event_count would reject,
  // and a third argument.
  for (const args& a : {args{}, args{""}, args{"d", "0"}, args{"d", "-1"}, args{"d", "10x"},
                        args{"d", "5", "6"}})
    EXPECT_FALSE(driver::fixed_clock_arguments(a)) << a.size();
}

// In a directory with a full input set: a bad command line touches none of
// it and makes no file.
TEST(CommandLine, BadArgumentsStopBeforeAnythingIsReadOrWritten) {
  const fs::path dir = make_temp_dir();
  write_inputs(dir);
  // The listing is taken after the inputs are written, so any file that a bad run creates or
  // removes shows up as a difference.
  const auto before = dir_listing(dir);
  // Each program's usage text goes to stderr followed by exactly one newline.
  const std::string main_usage = std::string(driver::main_usage) + "\n";
  const std::string fixed_usage = std::string(driver::fixed_clock_usage) + "\n";
  struct row {
    const char* program;
    std::vector<std::string> args;
    // A reference to main_usage or fixed_usage, both of which outlive rows.
    const std::string& usage;
  };
  const row rows[] = {
      {MAIN_EUP, {"--help"}, main_usage},
      {MAIN_EUP, {"-h"}, main_usage},
      {MAIN_EUP, {"1000", "x"}, main_usage},
      {FIXED_CLOCK_RUN, {}, fixed_usage},
      {FIXED_CLOCK_RUN, {dir.string(), "0"}, fixed_usage},
      {FIXED_CLOCK_RUN, {dir.string(), "-3"}, fixed_usage},
      {FIXED_CLOCK_RUN, {dir.string(), "100k"}, fixed_usage},
      {FIXED_CLOCK_RUN, {dir.string(), "4294967297"}, fixed_usage},
      {FIXED_CLOCK_RUN, {dir.string(), "10", "more"}, fixed_usage},
  };
  for (const row& c : rows) {
    const program_result r = run_program(dir, c.program, c.args);
    // The failure message gives the argument count, not the arguments themselves.
    const std::string what = std::string(c.program) + " with " + std::to_string(c.args.size()) + " arguments";
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.err, c.usage) << what;
    EXPECT_EQ(r.out, "") << what;
    // Checked after every row, so the first row that touches the directory is the one reported.
    EXPECT_EQ(dir_listing(dir), before) << what;
  }
  fs::remove_all(dir);
}

}  // namespace
