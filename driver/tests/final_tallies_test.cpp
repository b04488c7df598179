// The final tally block on both streams, and the fraction lines whose texts
// differ by one trailing blank.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/final_tallies.h"
#include "driver/run_state.h"
#include "textout/textout.h"

namespace {

using lines = std::vector<std::string>;

// Fills the tallies so that every fraction is exact: with 1000 detector hits, 250, 100 and 10
// bounced give 0.25, 0.1 and 0.01, 5 crossed after the targets gives 0.005, and 40 crossed
// anywhere gives 0.04.
std::unique_ptr<driver::run_state> counted_state() {
  auto st = std::make_unique<driver::run_state>();
  driver::detector_tallies& d = st->detector;
  d.wbounce1 = 250.0;
  d.wbounce2 = 100.0;
  d.wbounce3 = 10.0;
  d.nxovtar = 5.0;
  d.wxovany = 40.0;
  st->downstream.ndethits = 1000;
  st->upstream.nbxguide = {900, 80, 15, 4};
  st->upstream.nbyguide = {950, 40, 8, 1};
  st->upstream.nscguide = 12;
  st->upstream.nbxincoil = {700, 20, 2, 0};
  st->upstream.nbyincoil = {710, 12, 0, 0};
  st->upstream.nscincoil = 3;
  st->downstream.nbxoutcoil = {600, 6, 0, 0};
  st->downstream.nbyoutcoil = {605, 1, 0, 0};
  st->downstream.nscoutcoil = 1;
  return st;
}

// Everything after the count lines is the same on both streams except the fraction lines for two
// guides and for crossing after the targets, so these two are passed in and the rest is shared.
lines tables_and_fractions(const std::string& frac2, const std::string& frac4) {
  return {
      " ",
      "  num guide1 bounced x,y 0x:          900         950",
      "  num guide1 bounced x,y 1x:           80          40",
      "  num guide1 bounced x,y 2x:           15           8",
      "  num guide1 bounced x,y 3x:            4           1",
      "  num guide1 scatters                  12",
      " ",
      "  num incoil bounced x,y 0x:          700         710",
      "  num incoil bounced x,y 1x:           20          12",
      "  num incoil bounced x,y 2x:            2           0",
      "  num incoil bounced x,y 3x:            0           0",
      "  num incoil scatters                   3",
      " ",
      "  num outcoil bounced x,y 0x:          600         605",
      "  num outcoil bounced x,y 1x:            6           1",
      "  num outcoil bounced x,y 2x:            0           0",
      "  num outcoil bounced x,y 3x:            0           0",
      "  num outcoil scatters                   1",
      " ",
      "  Fraction of det hits that bounced   0.250000000000000     ",
      frac2,
      "  Fraction of det hits that bounced in 3 guides   1.000000000000000E-002",
      frac4,
      "  Frac. of det hits that crossed over anywhere   4.000000000000000E-002",
  };
}

// The head of six lines has the same text on both streams. Only the two fraction lines given to
// tables_and_fractions differ between the streams.
TEST(FinalTallies, SameNumbersOnBothStreamsTwoTextsDiffer) {
  auto st = counted_state();
  textout::memory_sink console, file;
  driver::write_final_tallies(console, file, *st);

  const lines head = {
      " ",
      "  Number that bounced    250.000000000000     ",
      "  Number that bounced in 2 guides    100.000000000000     ",
      "  Number that bounced in 3 guides    10.0000000000000     ",
      "  Number crossed over after target area WGT:    5.00000000000000     ",
      "   Total No. of cross-over neutrons:     4.0000E+01",
  };
  lines expected_console = head;
  // On the console the two-guide line has two blanks before its value, and the after-targets line
  // has three. The file copy below swaps these counts, so each pair differs by exactly one blank.
  const lines console_tail =
      tables_and_fractions("  Fraction of det hits that bounced in 2 guides  0.100000000000000     ",
                           "  Frac. of det hits that crossed after targets WGT   5.000000000000000E-003");
  expected_console.insert(expected_console.end(), console_tail.begin(), console_tail.end());
  lines expected_file = head;
  const lines file_tail =
      tables_and_fractions("  Fraction of det hits that bounced in 2 guides   0.100000000000000     ",
                           "  Frac. of det hits that crossed after targets WGT  5.000000000000000E-003");
  expected_file.insert(expected_file.end(), file_tail.begin(), file_tail.end());
  EXPECT_EQ(console.lines, expected_console);
  EXPECT_EQ(file.lines, expected_file);
}

// The order across the two streams: the cross-over line goes to the file
// first, every other line and each whole table to the console first.
class recorder final : public textout::line_sink {
 public:
  // Both sinks write into one shared log, and each line starts with the sink's tag. The log then
  // records how the lines of the two streams were interleaved.
  recorder(std::vector<std::string>& log, char tag) : log_(log), tag_(tag) {}
  void put_line(std::string_view line) override { log_.push_back(tag_ + std::string(line)); }

 private:
  std::vector<std::string>& log_;
  char tag_;
};

// Each pair of a tag in the expected string stands for one line written to both streams. A table
// shows as six C's followed by six F's.
TEST(FinalTallies, InterleavingOfTheTwoStreams) {
  auto st = counted_state();
  std::vector<std::string> log;
  recorder console(log, 'C'), file(log, 'F');
  driver::write_final_tallies(console, file, *st);
  std::string order;
  // Only the tag character is kept, so the test checks the order of the streams and not the text.
  for (const auto& l : log) order += l[0];
  EXPECT_EQ(order,
            "CF"            // blank lines
            "CFCFCFCF"      // count lines
            "FC"            // cross-over line
            "CCCCCCFFFFFF"  // guide table
            "CCCCCCFFFFFF"  // input coil
            "CCCCCCFFFFFF"  // output coil
            "CF"            // blank lines
            "CFCFCFCFCF");  // fractions
}

// With no detector hits, 250 / 0 gives Infinity for the fraction that bounced. Setting wbounce3 to
// zero makes the three-guide fraction 0 / 0, which is NaN.
TEST(FinalTallies, NoDetectorHitsGiveNonFiniteFractions) {
  auto st = counted_state();
  st->downstream.ndethits = 0;
  st->detector.wbounce3 = 0.0;
  textout::memory_sink console, file;
  driver::write_final_tallies(console, file, *st);
  // The six head lines and the 24 lines of tables and fractions make 30. This puts the fraction
  // that bounced at index 25 and the three-guide fraction at index 27.
  ASSERT_EQ(console.lines.size(), 30u);
  // A non-finite double stands at the left of its 24 columns.
  EXPECT_EQ(console.lines[25], "  Fraction of det hits that bounced  Infinity" + std::string(15, ' '));
  // NaN is padded with 20 blanks and Infinity with 15. Both therefore take 23 characters after the
  // blank that leads the value.
  EXPECT_EQ(console.lines[27], "  Fraction of det hits that bounced in 3 guides  NaN" + std::string(20, ' '));
}

}  // namespace
