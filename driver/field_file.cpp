#include "driver/field_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/failure.h"
#include "physics/field.h"

namespace driver {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the number in buf (from_chars form, out of range) is too close to
// zero rather than too large: strtod tells the two apart by its result.
bool underflows(const std::string& buf) {
  return std::fabs(std::strtod(buf.c_str(), nullptr)) != HUGE_VAL;
}

// Message items are cut to this many characters.
constexpr std::size_t shown = 60;
std::string cut(std::string_view s) { return std::string(s.substr(0, shown)); }

// Where an exponent (E or D, an optional sign, digits) that begins at j
// ends; j itself when there is none.
std::size_t exponent_end(std::string_view line, std::size_t j) {
  const std::size_t n = line.size();
  if (!(j < n && (line[j] == 'e' || line[j] == 'E' || line[j] == 'd' || line[j] == 'D'))) return j;
  std::size_t k = j + 1;
  if (k < n && (line[k] == '+' || line[k] == '-')) ++k;
  const std::size_t first_digit = k;
  while (k < n && is_digit(line[k])) ++k;
  return k > first_digit ? k : j;
}

// The number a spreadsheet meant by `item` when it groups the thousands
// with `group` and marks the decimals with `decimal`: an optional sign, one
// to three digits (not beginning with 0), one or more groups of `group` and
// three digits, `decimal` and digits (at least one after a decimal comma),
// and nothing else: "10.006,2804", "1,548.5184". Empty for any other item;
// `groups` gets the number of groups.
std::string ungrouped(std::string_view item, char group, char decimal, int& groups) {
  const std::size_t n = item.size();
  std::string out;
  std::size_t i = 0;
  if (i < n && (item[i] == '+' || item[i] == '-')) out += item[i++];
  const std::size_t lead = i;
  while (i < n && is_digit(item[i])) out += item[i++];
  if (i == lead || i - lead > 3 || item[lead] == '0') return {};
  groups = 0;
  while (i + 3 < n && item[i] == group && is_digit(item[i + 1]) && is_digit(item[i + 2]) &&
         is_digit(item[i + 3])) {
    out.append(item.substr(i + 1, 3));
    i += 4;
    ++groups;
  }
  if (groups == 0 || i == n || item[i] != decimal) return {};
  out += '.';
  const std::size_t decimals = ++i;
  while (i < n && is_digit(item[i])) out += item[i++];
  if (i != n || (decimal == ',' && i == decimals)) return {};
  return out;
}

const char* const or_columns = ", or put a blank after the comma if it separates columns";

// The first item of a line and where its parts lie.
struct scanned {
  first_item what = first_item::not_a_number;
  double value = 0.0;
  std::size_t begin = 0;       // first character of the item
  std::size_t number_end = 0;  // glued_text: where the text after the number begins
  std::size_t item_end = 0;    // the next blank or the end of the line
  std::string comma_text;      // the comma forms: what the message says after the item
};

// The item whose number (from r.begin, without a decimal point or an
// exponent when `whole`, with `lead` the first of its digits) a comma and a
// digit follow at `comma`. True, with r.what and r.comma_text set, for a
// comma form; false when the comma begins a further column.
bool comma_form(std::string_view line, scanned& r, std::size_t comma, bool whole,
                std::size_t lead) {
  const std::size_t n = line.size();
  std::size_t j = comma + 1;
  while (j < n && is_digit(line[j])) ++j;
  const std::size_t after = j - comma - 1;  // digits after the comma
  const std::string_view number = line.substr(r.begin, comma - r.begin);
  // "100,0.5" is 100 and a further column; "100,548.5" groups thousands.
  if (j < n && line[j] == '.') {
    if (!(whole && after == 3)) return false;
    r.what = first_item::thousands_separator;
    r.comma_text = std::string(
                       "has a comma, three digits and a point after a whole number, as a "
                       "thousands separator; write the number without the comma") +
                   or_columns;
    return true;
  }
  const std::size_t k = exponent_end(line, j);
  // "23.7,1e-3" is 23.7 and a further column; "1,5485184000e+03" is the
  // scientific form of a decimal comma.
  if (k > j && !whole) return false;
  if (k == r.item_end) {
    r.what = first_item::decimal_comma;
    const std::string meant =
        std::string(number) + "." + std::string(line.substr(comma + 1, k - comma - 1));
    if (!whole) {
      r.comma_text = std::string(
                         "looks like a decimal comma after a number with a point or an "
                         "exponent; write one number with a decimal point") +
                     or_columns;
    } else if (k == j && after == 3 && comma - lead <= 3 && line[lead] != '0') {
      // "10,000": 10.000, or 10000 with its thousands grouped.
      r.comma_text =
          "looks like a decimal comma or a thousands separator; write " + cut(meant) + " or " +
          cut(std::string(number) + std::string(line.substr(comma + 1, after))) + or_columns;
    } else {
      r.comma_text = "looks like a decimal comma; write " + cut(meant) + or_columns;
    }
    return true;
  }
  r.what = first_item::unclear_comma;
  r.comma_text = "has digits after the comma of its first number " + cut(number) +
                 " that neither end the item nor form a number with a point or an exponent; "
                 "write the number with a decimal point and no comma" +
                 or_columns;
  return true;
}

scanned scan(std::string_view line) {
  scanned r;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && is_blank(line[i])) ++i;
  r.begin = i;
  r.item_end = i;
  while (r.item_end < n && !is_blank(line[r.item_end])) ++r.item_end;
  if (i == n) {
    r.what = first_item::none;
    return r;
  }

  // Copy the number into the form from_chars accepts: no '+' sign, 'e' for
  // the exponent letter.
  std::string buf;
  if (line[i] == '+' || line[i] == '-') {
    if (line[i] == '-') buf += '-';
    ++i;
  }
  const std::size_t lead = i;
  std::size_t digits = 0;
  while (i < n && is_digit(line[i])) buf += line[i++], ++digits;
  const bool point = i < n && line[i] == '.';
  if (point) {
    buf += line[i++];
    while (i < n && is_digit(line[i])) buf += line[i++], ++digits;
  }
  if (digits == 0) return r;  // not a number
  r.number_end = i;
  // An exponent letter without digits is text after the number.
  const std::size_t after = exponent_end(line, i);
  const bool exponent = after > i;
  if (exponent) {
    buf += 'e';
    for (std::size_t k = i + 1; k < after; ++k)
      if (line[k] != '+') buf += line[k];
    i = after;
    r.number_end = i;
  }
  if (i < n && !is_blank(line[i])) {
    // A comma or text after the number. A spreadsheet that groups the
    // thousands wrote "10.006,2804" or "1,548.5184": no number 10.006 or 1
    // with a further column.
    const std::string_view item = line.substr(r.begin, r.item_end - r.begin);
    int groups = 0;
    if (std::string meant = ungrouped(item, '.', ',', groups); !meant.empty()) {
      r.what = first_item::decimal_comma;
      r.comma_text = std::string("looks like a decimal comma with ") +
                     (groups > 1 ? "points" : "a point") + " grouping the thousands; write " +
                     cut(meant) + or_columns;
      return r;
    }
    if (std::string meant = ungrouped(item, ',', '.', groups); !meant.empty()) {
      r.what = first_item::thousands_separator;
      r.comma_text = std::string("looks like ") +
                     (groups > 1 ? "thousands separators" : "a thousands separator") + "; write " +
                     cut(meant) + or_columns;
      return r;
    }
    // "0,0062" is no number 0 with a further column: a spreadsheet wrote a
    // decimal comma.
    if (i + 1 < n && line[i] == ',' && is_digit(line[i + 1]) &&
        comma_form(line, r, i, !point && !exponent, lead))
      return r;
    if (line[i] != ',') {
      r.what = first_item::glued_text;
      return r;
    }
  }
  const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), r.value);
  if (res.ec == std::errc::result_out_of_range) {
    r.what = underflows(buf) ? first_item::too_small : first_item::too_large;
    return r;
  }
  if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) return r;
  r.what = first_item::number;
  return r;
}

// Closes the descriptor it holds.
struct descriptor {
  int fd = -1;
  ~descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<double> first_number(std::string_view line, first_item& what) {
  const scanned r = scan(line);
  what = r.what;
  if (r.what != first_item::number) return std::nullopt;
  return r.value;
}

physics::field_table read_field_table(const std::string& path, const std::string& name,
                                      field_table_lines* lines) {
  constexpr int npoints = physics::field_table::npoints;
  const std::string file = "field table file " + name;
  // Opened without blocking, so that a FIFO under the name cannot hold the
  // run at start-up; only a regular file is read.
  descriptor in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (in.fd < 0) throw run_failure(file + ": cannot open for reading: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(in.fd, &st) != 0)
    throw run_failure(file + ": cannot open for reading: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw run_failure(file + ": is a directory");
  if (!S_ISREG(st.st_mode)) throw run_failure(file + ": not a regular file");

  physics::field_table table;
  std::string line;
  long lineno = 0;
  std::vector<char> buf(max_line_length);
  std::size_t pos = 0, end = 0;
  bool at_end = false;
  // Whether a line holds a CR before its end: a file whose lines end in CR
  // alone (old Mac line ends) reads as one line.
  bool cr_inside = false;
  auto cr_within = [&] {
    const auto c = line.find('\r');
    return c != std::string::npos && c + 1 < line.size();
  };
  auto cr_said = [&](const std::string& what) {
    return file + ": its lines end in CR (old Mac line ends), so " + what +
           "; convert the line ends to LF";
  };
  // The next line without its line end; false at the end of the file. A
  // line is held only up to the bound, so a file without line ends costs
  // no more than that.
  auto next_line = [&]() -> bool {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos == end) {
        if (at_end) break;
        ssize_t n = 0;
        do n = ::read(in.fd, buf.data(), buf.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) {
          throw run_failure(file + ": read error after line " + std::to_string(lineno) + ": " +
                            std::strerror(errno));
        }
        if (n == 0) {
          at_end = true;
          break;
        }
        pos = 0;
        end = std::size_t(n);
      }
      any = true;
      const char* from = buf.data() + pos;
      const char* nl = static_cast<const char*>(std::memchr(from, '\n', end - pos));
      const std::size_t take = nl ? std::size_t(nl - from) : end - pos;
      if (line.size() + take > max_line_length) {
        const std::string what = "line " + std::to_string(lineno + 1) + " is longer than " +
                                 std::to_string(max_line_length) + " characters";
        line.append(from, max_line_length - line.size());
        throw run_failure(cr_within() ? cr_said(what) : file + ": " + what);
      }
      line.append(from, take);
      pos += take;
      if (nl) {
        ++pos;
        break;
      }
    }
    if (!any) return false;
    ++lineno;
    if (cr_within()) cr_inside = true;
    return true;
  };
  // The failure of a file that ends too soon.
  auto ended = [&](const std::string& what) {
    if (!cr_inside) return run_failure(file + ": " + what);
    return run_failure(
        cr_said("it reads as " + std::to_string(lineno) + (lineno == 1 ? " line" : " lines")));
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
  auto quoted = [&] { return "\"" + cut(line) + "\""; };

  // A table with more than npoints coordinates runs on over the separator
  // line into the integrals, still rising: the separator line is a number
  // above the last coordinate, and so is every value read after it.
  double separator_value = 0.0;
  bool runs_on = false;
  // A blank line right after the coordinates is taken as the separator
  // line, and the separator line itself then as the first integral.
  long blank_separator = 0;

  auto read_values = [&](section& s) {
    for (int k = 0; k < npoints; ++k) {
      for (;;) {
        const bool more = next_line();
        scanned r;
        if (more) r = scan(line);
        const first_item what = more ? r.what : first_item::none;
        if (what == first_item::number) {
          const double v = r.value;
          s.values[k] = v;
          s.lines[k] = lineno;
          if (runs_on && !(v > (k == 0 ? separator_value : s.values[k - 1]))) runs_on = false;
          break;
        }
        const std::string at = file + ": line " + std::to_string(lineno) + ": ";
        if (what == first_item::too_large || what == first_item::too_small) {
          const std::size_t to = line.find_first_of(" \t\r,", r.begin);
          const std::string item = line.substr(r.begin, to - r.begin);
          throw run_failure(at + "the number \"" + cut(item) + "\" " +
                            (what == first_item::too_large ? "is outside the range of a double"
                                                           : "is too close to zero for a double") +
                            " (" + s.name + " section, value " + std::to_string(k + 1) + ")");
        }
        const std::string item = line.substr(r.begin, r.item_end - r.begin);
        if (!r.comma_text.empty()) throw run_failure(at + "\"" + cut(item) + "\" " + r.comma_text);
        if (what == first_item::glued_text) {
          const std::string number = line.substr(r.begin, r.number_end - r.begin);
          const std::string text = line.substr(r.number_end, r.item_end - r.number_end);
          throw run_failure(at + "\"" + cut(item) + "\" is the number " + cut(number) +
                            " with the text \"" + cut(text) +
                            "\" glued to it; put a blank between them");
        }
        if (!more || what == first_item::not_a_number) {
          if (runs_on) {
            // The coordinates ran on: the separator line and what was read
            // after it belong to the first section.
            const long last = k > 0 ? s.lines[k - 1] : z.lines[npoints - 1] + 1;
            std::string t = needs + ", the " + z.name + " section has " +
                            std::to_string(npoints + 1 + k) + " (lines " +
                            std::to_string(z.lines[0]) + " to " + std::to_string(last) + ")";
            if (more) {
              t += ", then line " + std::to_string(lineno) + " does not begin with a number: " +
                   quoted();
            } else {
              t += ", and no " + std::string(b.name) + " section follows";
            }
            if (more) throw run_failure(file + ": " + t);
            throw ended(t);
          }
          if (!more)
            throw ended("ends after line " + std::to_string(lineno) + "; " + needs + ", " +
                        counted(s, k));
          if (&s == &b && k == 0 && blank_separator > 0) {
            throw run_failure(file + ": line " + std::to_string(lineno) +
                              " does not begin with a number: " + quoted() + "; line " +
                              std::to_string(blank_separator) +
                              " was blank and was taken as the line between the sections, so "
                              "this line was read for the first field integral");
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
  if (!next_line())  // separator line, unread
    throw ended("ends after line " + std::to_string(lineno) + "; " + needs + ", " + counted(b, 0));
  {
    first_item what = first_item::none;
    const auto v = first_number(line, what);
    runs_on = v && *v > table.zfield[npoints - 1];
    if (runs_on) separator_value = *v;
    if (what == first_item::none) blank_separator = lineno;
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
  // Integrals each in range whose products with the lookup's factor, or
  // whose interpolation, overflow would put infinities and NaNs into every
  // angle without any sign.
  if (const auto bad = physics::first_nonfinite_lookup(table)) {
    const int k = bad->k;
    if (bad->at_point) {
      throw run_failure(file + ": line " + std::to_string(b.lines[k]) +
                        ": this field integral times the factor 1.236 of the lookup is beyond "
                        "the range of a double (field-integral section, value " +
                        std::to_string(k + 1) + ")");
    }
    throw run_failure(file + ": line " + std::to_string(b.lines[k + 1]) +
                      ": the lookup between this field integral and the one before it is not "
                      "finite (field-integral section, values " +
                      std::to_string(k + 1) + " and " + std::to_string(k + 2) +
                      ", at the coordinates of lines " + std::to_string(z.lines[k]) + " and " +
                      std::to_string(z.lines[k + 1]) + ")");
  }
  if (lines) *lines = {z.lines, b.lines};
  return table;
}

}  // namespace driver
