// Writes a complete, synthetic input set for a run: "Bz.dat" and the five
// histogram files under "hbooks/". The same bytes every time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace textout {
class line_sink;
}

namespace sample_inputs {

class sample_failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The date the histogram files carry (1 January 2026, 00:00 UTC), in
// seconds since 1970, and as the files' packed date word.
inline constexpr long long sample_date = 1767225600;
std::uint32_t file_date();

// The files written, relative to the target directory, in order.
const std::vector<std::string>& sample_files();

// The text of "Bz.dat".
std::string field_table_text();

// Writes every sample file into `dir` (created if needed). Refuses, before
// writing anything, when one of the files exists already: it may be a
// user's own data. Messages of the histogram library go to `log`. Throws
// sample_failure naming the file.
void write_sample_inputs(const std::filesystem::path& dir, textout::line_sink& log);

}  // namespace sample_inputs
