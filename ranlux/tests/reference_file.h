// Readers for the reference listings made by the real random libraries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ranlux_test {

inline std::uint32_t float_bits(float v) {
  std::uint32_t b;
  static_assert(sizeof b == sizeof v);
  __builtin_memcpy(&b, &v, sizeof b);
  return b;
}

struct numbered_value {
  long n;
  std::uint32_t bits;
};

// The RANLUX listing: console captures keyed by the test program's marker,
// numbered values keyed by the seed of their block ("long" for the single
// 200000-number call), the small numbers and their count.
struct ranlux_listing {
  std::map<std::string, std::vector<std::string>> console;
  std::map<int, std::vector<numbered_value>> sequence;  // by RLUXGO seed
  std::vector<numbered_value> first_call;  // RANLUX without RLUXGO
  std::vector<numbered_value> long_run;
  std::vector<numbered_value> small;
  long small_count = -1;
};

inline std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  return lines;
}

inline bool parse_numbered(const std::string& s, numbered_value& v) {
  long n;
  float dec;
  unsigned bits;
  if (std::sscanf(s.c_str(), " %ld %g 0x%x", &n, &dec, &bits) != 3) return false;
  v = {n, bits};
  return true;
}

inline ranlux_listing read_ranlux_listing(const std::string& path) {
  ranlux_listing r;
  std::vector<std::string>* console = nullptr;
  std::vector<numbered_value>* values = nullptr;
  const std::string marker = "|### test program: ";
  for (const std::string& s : read_lines(path)) {
    numbered_value v;
    int ins;
    if (s.rfind(marker, 0) == 0) {
      const std::string name = s.substr(marker.size(), s.size() - marker.size() - 1);
      console = &r.console[name];
      if (name.find("without any prior RLUXGO") != std::string::npos) values = &r.first_call;
    } else if (s.size() >= 2 && s.front() == '|' && s.back() == '|' && console) {
      console->push_back(s.substr(1, s.size() - 2));
    } else if (s.find("RVEC,200000") != std::string::npos) {
      values = &r.long_run;
    } else if (std::sscanf(s.c_str(), "# CALL RLUXGO(3,%d,0,0) then", &ins) == 1) {
      values = &r.sequence[ins];
    } else if (s.rfind("#   small number at n=", 0) == 0) {
      long n;
      float dec;
      unsigned bits;
      if (std::sscanf(s.c_str(), "#   small number at n=%ld %g 0x%x", &n, &dec, &bits) == 3)
        r.small.push_back({n, bits});
    } else if (s.rfind("# count of numbers below", 0) == 0) {
      r.small_count = std::stol(s.substr(s.rfind(':') + 1));
    } else if (s.rfind('#', 0) != 0 && values && parse_numbered(s, v)) {
      values->push_back(v);
    }
  }
  return r;
}

}  // namespace ranlux_test
