// Reading the text files of the reference data: lines, the "0x" bit patterns
// of single-precision values, console captures between '|' marks.
#pragma once

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hbook_test {

inline std::vector<std::string> reference_lines(const std::string& name) {
  const std::string path = std::string(LHE_FIXTURES_DIR) + "/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open reference file " + path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline std::vector<std::string> tokens(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// The bit patterns written as 0xXXXXXXXX on the line, in order (a capture's
// closing '|' may follow the last one).
inline std::vector<std::uint32_t> hex_words(std::string_view line) {
  std::vector<std::uint32_t> out;
  for (const std::string& t : tokens(line)) {
    if (t.size() >= 10 && t[0] == '0' && t[1] == 'x') {
      out.push_back(static_cast<std::uint32_t>(std::stoul(t.substr(2), nullptr, 16)));
    }
  }
  return out;
}

inline float as_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }
inline std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }

inline bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Index of the first line at or after `from` that starts with `prefix`.
inline std::size_t find_line(const std::vector<std::string>& lines, std::string_view prefix,
                             std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (starts_with(lines[i], prefix)) return i;
  }
  throw std::runtime_error("reference line not found: " + std::string(prefix));
}

// The data lines (not starting with '#') from `from` up to the next comment.
inline std::vector<std::string> data_block(const std::vector<std::string>& lines,
                                           std::size_t from) {
  std::vector<std::string> out;
  std::size_t i = from;
  while (i < lines.size() && starts_with(lines[i], "#")) ++i;
  for (; i < lines.size() && !starts_with(lines[i], "#"); ++i) out.push_back(lines[i]);
  return out;
}

// Library console lines captured as |...| from `from` up to the next line
// that is not a capture, without the test program's own marker lines.
inline std::vector<std::string> console_block(const std::vector<std::string>& lines,
                                              std::size_t from) {
  std::vector<std::string> out;
  std::size_t i = from;
  while (i < lines.size() && !starts_with(lines[i], "|")) ++i;
  for (; i < lines.size() && starts_with(lines[i], "|"); ++i) {
    const std::string& l = lines[i];
    const std::string inner = l.substr(1, l.size() - 2);
    if (!starts_with(inner, "### test program:")) out.push_back(inner);
  }
  return out;
}

}  // namespace hbook_test
