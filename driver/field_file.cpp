#include "driver/field_file.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "driver/failure.h"

namespace driver {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> first_number(std::string_view line, bool& bad) {
  bad = false;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && is_blank(line[i])) ++i;
  if (i == n) return std::nullopt;  // no item at all

  // Copy the number into a buffer in the form from_chars accepts: no '+'
  // sign, 'e' for the exponent letter.
  char buf[128];
  std::size_t len = 0;
  auto put = [&](char c) {
    if (len < sizeof buf) buf[len] = c;
    ++len;
  };
  if (line[i] == '+' || line[i] == '-') {
    if (line[i] == '-') put('-');
    ++i;
  }
  std::size_t digits = 0;
  while (i < n && is_digit(line[i])) put(line[i++]), ++digits;
  if (i < n && line[i] == '.') {
    put(line[i++]);
    while (i < n && is_digit(line[i])) put(line[i++]), ++digits;
  }
  if (digits == 0) {
    bad = true;
    return std::nullopt;
  }
  if (i < n && (line[i] == 'e' || line[i] == 'E' || line[i] == 'd' || line[i] == 'D')) {
    put('e');
    ++i;
    if (i < n && (line[i] == '+' || line[i] == '-')) {
      if (line[i] == '-') put('-');
      ++i;
    }
    std::size_t exp_digits = 0;
    while (i < n && is_digit(line[i])) put(line[i++]), ++exp_digits;
    if (exp_digits == 0) {
      bad = true;
      return std::nullopt;
    }
  }
  if (i < n && !is_blank(line[i]) && line[i] != ',') {
    bad = true;  // something glued to the number
    return std::nullopt;
  }
  if (len > sizeof buf) {
    bad = true;
    return std::nullopt;
  }
  double v = 0.0;
  const auto r = std::from_chars(buf, buf + len, v);
  if (r.ec != std::errc() || r.ptr != buf + len) {
    bad = true;  // out of the range of a double
    return std::nullopt;
  }
  return v;
}

physics::field_table read_field_table(const std::string& path, const std::string& name) {
  constexpr int npoints = physics::field_table::npoints;
  const std::string file = "field table file " + name;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw run_failure(file + ": is a directory");
  std::ifstream in(path);
  if (!in) throw run_failure(file + ": cannot open for reading: " + std::strerror(errno));

  physics::field_table table;
  std::array<long, npoints> zline{};  // line of each table coordinate
  std::string line;
  long lineno = 0;
  auto next_line = [&]() -> bool {
    if (!std::getline(in, line)) return false;
    ++lineno;
    return true;
  };
  auto ended = [&](const char* what, int index) {
    if (in.bad()) throw run_failure(file + ": read error after line " + std::to_string(lineno));
    throw run_failure(file + ": ends after line " + std::to_string(lineno) + ", before " + what +
                      " " + std::to_string(index) + " of " + std::to_string(npoints));
  };
  auto read_values = [&](std::array<double, npoints>& values, long* lines, const char* what) {
    for (int k = 0; k < npoints; ++k) {
      for (;;) {
        if (!next_line()) ended(what, k + 1);
        bool bad = false;
        const auto v = first_number(line, bad);
        if (v) {
          values[k] = *v;
          if (lines) lines[k] = lineno;
          break;
        }
        if (bad) {
          throw run_failure(file + ": line " + std::to_string(lineno) +
                            " does not begin with a number (" + what + " " +
                            std::to_string(k + 1) + "): \"" + line.substr(0, 60) + "\"");
        }
        // A line without any item: the same value comes from the next line.
      }
    }
  };

  if (!next_line()) ended("table coordinate", 1);  // header line, unread
  read_values(table.zfield, zline.data(), "table coordinate");
  if (!next_line()) ended("field integral", 1);  // separator line, unread
  read_values(table.bzint, nullptr, "field integral");

  // The lookup interpolates between neighbours: a table out of order would
  // give wrong field integrals without any sign.
  for (int k = 1; k < npoints; ++k) {
    if (!(table.zfield[k] > table.zfield[k - 1])) {
      throw run_failure(file + ": line " + std::to_string(zline[k]) +
                        ": table coordinates must rise strictly, but coordinate " +
                        std::to_string(k + 1) + " does not exceed the one before it");
    }
  }
  return table;
}

}  // namespace driver
