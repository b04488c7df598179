// The 89 result histograms of the run (booked once after start-up) and the
// histogram output file at the end of the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "driver/stage.h"

namespace driver {

struct booking_row {
  std::int32_t id;
  const char* title;
  std::int32_t nx;
  float xlo, xhi;  // x range (as booked, single precision)
  std::int32_t ny = 0;  // 0 for a one-dimensional histogram
  float ylo = 0.0f, yhi = 0.0f;
  bool path_range = false;  // x range from the target-region length, set at booking
};

// The rows in booking order.
std::span<const booking_row> result_histogram_table();

// Books every row; the path-length histograms range from tarlength - 0.1 to
// tarlength + 0.5 cm, computed in single precision.
void book_result_histograms(run_context& ctx, const run_state& st);

// "h", the seed in as many digits as it has, ".hbook", blanks to 28.
std::string make_hbookname(std::int32_t ranNo);

// How the histogram output went.
struct histogram_output {
  std::string path;         // the file written, or the one meant when none was
  std::string not_written;  // why no file was written; empty when one was
};

// An input histogram that start-up did not load from a file that is there,
// so that the histogram file lacks it.
struct carried_loss {
  std::int32_t id = 0;
  std::string file;  // the input file, as the run names it
  std::string why;
};

// The histogram file that the seed `ranNo` names, in the working directory
// (before any numbered name beside an existing file).
std::string histogram_file_path(const run_context& ctx, std::int32_t ranNo);

// Names the output file (`hbookname`) from the seed and writes every
// histogram in the store to it. When the library takes a numbered name
// because the file exists, `hbookname` becomes that name (blanks to 28), so
// that the report names the file that holds the histograms.
void write_histogram_file(run_context& ctx, run_state& st);

}  // namespace driver
