// The reference dumps beside the fixture files (the .txt files): what the
// library itself read back from each .hbook file, parsed into plain values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hbook/histogram.h"

namespace hbook::testing {

struct dumped_histogram {
  std::int32_t id = 0;
  int dim = 1;
  std::string title;     // trailing blanks dropped
  int title_words = -1;  // -1 when the dump does not say
  std::int32_t nx = 0, ny = 0;
  std::uint32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // IEEE bits
  std::int32_t entries = 0;
  std::map<std::pair<int, int>, std::uint32_t> cells;  // (i, j) -> bits; j = 0 in 1-D
  bool zero_unlisted = false;  // only non-zero cells are listed

  // The histogram as our store keeps it (booked, not from a file).
  histogram to_histogram() const;
};

std::string fixture_path(const std::string& name);  // in the reference folder
std::vector<std::uint8_t> read_bytes(const std::string& path);

// "# histogram" ... "# end histogram" blocks, in file order.
std::vector<dumped_histogram> read_dumps(const std::string& txt);
// Short listing lines: "[H] id nx xmin hex xmax hex entries [title]", each
// followed (manykeys) by "id bin value hex" lines.
std::vector<dumped_histogram> read_listing(const std::string& txt);

// Every histogram of a fixture file as its dump gives it, in file order.
std::vector<dumped_histogram> expected_contents(const std::string& fixture);

// The fill calls of a dump's first part, in order: (id, x bits, w bits).
// Lines before any "fills of id" header belong to `default_id`.
struct fill {
  std::int32_t id;
  float x, w;
};
std::vector<fill> read_fills(const std::string& txt, std::int32_t default_id = 0);

// Every value of `h` equal to the dump, to the bit (gtest failures).
void expect_matches_dump(const histogram& h, const dumped_histogram& e);

}  // namespace hbook::testing
