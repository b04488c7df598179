#include "driver/field_file.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/failure.h"

namespace driver {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the number in buf (from_chars form, out of range) is too close to
// zero rather than too large: strtod tells the two apart by its result.
bool underflows(const char* buf, std::size_t len) {
  std::string s(buf, len);
  return std::fabs(std::strtod(s.c_str(), nullptr)) != HUGE_VAL;
}

}  // namespace

std::optional<double> first_number(std::string_view line, first_item& what) {
  what = first_item::not_a_number;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && is_blank(line[i])) ++i;
  if (i == n) {
    what = first_item::none;
    return std::nullopt;
  }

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
  if (digits == 0) return std::nullopt;
  if (i < n && (line[i] == 'e' || line[i] == 'E' || line[i] == 'd' || line[i] == 'D')) {
    put('e');
    ++i;
    if (i < n && (line[i] == '+' || line[i] == '-')) {
      if (line[i] == '-') put('-');
      ++i;
    }
    std::size_t exp_digits = 0;
    while (i < n && is_digit(line[i])) put(line[i++]), ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i < n && !is_blank(line[i]) && line[i] != ',') return std::nullopt;  // text glued on
  if (len > sizeof buf) return std::nullopt;
  double v = 0.0;
  const auto r = std::from_chars(buf, buf + len, v);
  if (r.ec == std::errc::result_out_of_range) {
    what = underflows(buf, len) ? first_item::too_small : first_item::too_large;
    return std::nullopt;
  }
  if (r.ec != std::errc() || r.ptr != buf + len) return std::nullopt;
  what = first_item::number;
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
  std::string line;
  long lineno = 0;
  auto next_line = [&]() -> bool {
    if (std::getline(in, line)) {
      ++lineno;
      return true;
    }
    if (in.bad()) throw run_failure(file + ": read error after line " + std::to_string(lineno));
    return false;
  };
  const std::string needs = "each section needs " + std::to_string(npoints) + " numbers";

  // One section of npoints values, each the first number of its line;
  // `lines` gets the line of each value.
  struct section {
    const char* name;
    std::array<double, npoints>& values;
    std::array<long, npoints> lines{};
  };
  section z{"table-coordinate", table.zfield};
  section b{"field-integral", table.bzint};

  // A short section: how many numbers it has, on which lines.
  auto counted = [&](const section& s, int count) {
    std::string t = "the " + std::string(s.name) + " section has " + std::to_string(count);
    if (count > 0) {
      t += " (lines " + std::to_string(s.lines[0]) + " to " + std::to_string(s.lines[count - 1]) +
           ")";
    }
    return t;
  };
  auto quoted = [&] { return "\"" + line.substr(0, 60) + "\""; };

  // A table with more than npoints coordinates runs on over the separator
  // line into the integrals, still rising: the separator line is a number
  // above the last coordinate, and so is every value read after it.
  double separator_value = 0.0;
  bool runs_on = false;

  auto read_values = [&](section& s) {
    for (int k = 0; k < npoints; ++k) {
      for (;;) {
        const bool more = next_line();
        first_item what = first_item::none;
        const auto v = more ? first_number(line, what) : std::nullopt;
        if (v) {
          s.values[k] = *v;
          s.lines[k] = lineno;
          if (runs_on && !(*v > (k == 0 ? separator_value : s.values[k - 1]))) runs_on = false;
          break;
        }
        if (what == first_item::too_large || what == first_item::too_small) {
          const std::size_t from = line.find_first_not_of(" \t\r");
          const std::string item = line.substr(from, line.find_first_of(" \t\r,", from) - from);
          throw run_failure(file + ": line " + std::to_string(lineno) + ": the number \"" +
                            item.substr(0, 60) + "\" " +
                            (what == first_item::too_large ? "is outside the range of a double"
                                                           : "is too close to zero for a double") +
                            " (" + s.name + " section, value " + std::to_string(k + 1) + ")");
        }
        if (!more || what == first_item::not_a_number) {
          if (runs_on) {
            // The coordinates ran on: the separator line and what was read
            // after it belong to the first section.
            const long last = k > 0 ? s.lines[k - 1] : z.lines[npoints - 1] + 1;
            std::string t = file + ": " + needs + ", the " + z.name + " section has " +
                            std::to_string(npoints + 1 + k) + " (lines " +
                            std::to_string(z.lines[0]) + " to " + std::to_string(last) + ")";
            if (more) {
              t += ", then line " + std::to_string(lineno) + " does not begin with a number: " +
                   quoted();
            } else {
              t += ", and no " + std::string(b.name) + " section follows";
            }
            throw run_failure(t);
          }
          if (!more) {
            throw run_failure(file + ": ends after line " + std::to_string(lineno) + "; " + needs +
                              ", " + counted(s, k));
          }
          throw run_failure(file + ": line " + std::to_string(lineno) +
                            " does not begin with a number: " + quoted() + "; " + needs + ", " +
                            counted(s, k) + " before it");
        }
        // A line without any item: the same value comes from the next line.
      }
    }
  };

  if (!next_line()) throw run_failure(file + ": is empty");  // header line, unread
  read_values(z);
  if (!next_line()) {  // separator line, unread
    throw run_failure(file + ": ends after line " + std::to_string(lineno) + "; " + needs + ", " +
                      counted(b, 0));
  }
  {
    first_item what = first_item::none;
    const auto v = first_number(line, what);
    runs_on = v && *v > table.zfield[npoints - 1];
    if (runs_on) separator_value = *v;
  }
  read_values(b);

  // The lookup interpolates between neighbours: a table out of order would
  // give wrong field integrals without any sign.
  for (int k = 1; k < npoints; ++k) {
    if (!(table.zfield[k] > table.zfield[k - 1])) {
      throw run_failure(file + ": line " + std::to_string(z.lines[k]) +
                        ": table coordinates must rise strictly, but coordinate " +
                        std::to_string(k + 1) + " does not exceed the one before it");
    }
  }
  return table;
}

}  // namespace driver
