#include "driver/field_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "textout/textout.h"

namespace driver {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the number in buf (from_chars form, out of range) is too close to
// zero rather than too large: strtod tells the two apart by its result.
bool underflows(const std::string& buf) {
  return std::fabs(std::strtod(buf.c_str(), nullptr)) != HUGE_VAL;
}

// Message items are cut to this many bytes (never inside a UTF-8
// character) and shown with their control bytes escaped.
constexpr std::size_t shown = 60;
std::string cut(std::string_view s) {
  std::size_t n = std::min(s.size(), shown);
  while (n < s.size() && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return textout::escaped(s.substr(0, n));
}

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

// A mark that groups the digits of a number by thousands, and how messages
// name it, once and more than once.
struct grouping {
  std::string_view mark;
  const char* one;
  const char* several;
};
constexpr grouping by_point{".", "a point", "points"};
constexpr grouping by_comma{",", "a comma", "commas"};
constexpr grouping by_apostrophe{"'", "an apostrophe", "apostrophes"};
// The spaces that group digits in French and other locales, in UTF-8, and
// the no-break space of Latin-1 (a spreadsheet's text in a Windows code
// page).
constexpr grouping by_space[] = {
    {"\xc2\xa0", "a no-break space (U+00A0)", "no-break spaces (U+00A0)"},
    {"\xe2\x80\xaf", "a narrow no-break space (U+202F)", "narrow no-break spaces (U+202F)"},
    {"\xe2\x80\x89", "a thin space (U+2009)", "thin spaces (U+2009)"},
    {"\xa0", "a no-break space (byte A0 of Latin-1)", "no-break spaces (byte A0 of Latin-1)"},
};

// A number as a spreadsheet of some locale writes it.
struct grouped_number {
  std::string value;  // with a decimal point and without the grouping; empty: none
  int groups = 0;
  char decimal = 0;   // its decimal mark; 0 for a whole number
};

// `item` as a number that groups its thousands with g.mark: an optional
// sign, one to three digits (not beginning with 0), one or more groups of
// the mark and three digits, then one of `decimals` and digits (at least
// one after a decimal comma) or, where `whole`, nothing else: "10.006,2804",
// "1,548.5184", "1'548'518". An empty value for any other item.
grouped_number ungrouped(std::string_view item, const grouping& g, std::string_view decimals,
                         bool whole) {
  const std::size_t n = item.size();
  grouped_number r;
  std::string& out = r.value;
  std::size_t i = 0;
  if (i < n && (item[i] == '+' || item[i] == '-')) out += item[i++];
  const std::size_t lead = i;
  while (i < n && is_digit(item[i])) out += item[i++];
  if (i == lead || i - lead > 3 || item[lead] == '0') return {};
  const std::size_t m = g.mark.size();
  while (item.substr(i, m) == g.mark && i + m + 3 <= n && is_digit(item[i + m]) &&
         is_digit(item[i + m + 1]) && is_digit(item[i + m + 2])) {
    out.append(item.substr(i + m, 3));
    i += m + 3;
    ++r.groups;
  }
  if (r.groups == 0) return {};
  if (i == n) return whole ? r : grouped_number{};
  if (decimals.find(item[i]) == std::string_view::npos) return {};
  r.decimal = item[i];
  out += '.';
  const std::size_t first = ++i;
  while (i < n && is_digit(item[i])) out += item[i++];
  if (i != n || (r.decimal == ',' && i == first)) return {};
  return r;
}

// How a message names the grouping of `m`.
std::string grouped_by(const grouping& g, const grouped_number& m) {
  return std::string(m.groups > 1 ? g.several : g.one) + " grouping the thousands" +
         (m.decimal == ',' ? " and a decimal comma" : "");
}

// The further columns that what follows the first comma of an item would
// be: "a further column 5", "further columns 548 and 518".
std::string further(std::string_view rest) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t c = rest.find(',', from);
    parts.push_back(rest.substr(from, c - from));
    if (c == std::string_view::npos) break;
    from = c + 1;
  }
  if (parts.size() == 1) return "a further column " + cut(rest);
  const bool listed = parts.size() <= 4 && std::none_of(parts.begin(), parts.end(),
                                                        [](std::string_view p) { return p.empty(); });
  if (!listed) return "further columns " + cut(rest);
  std::string s = "further columns ";
  for (std::size_t k = 0; k < parts.size(); ++k)
    s += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + cut(parts[k]);
  return s;
}

// The item (a number, a comma at `comma` and what follows) read as the
// number before the comma with further columns after it: the reading of
// the format itself, which the reader takes only with a blank after the
// comma.
std::string as_columns(std::string_view item, std::size_t comma) {
  return cut(item.substr(0, comma)) + " with " + further(item.substr(comma + 1));
}
std::string blank_after(std::string_view item, std::size_t comma) {
  const bool more = item.find(',', comma + 1) != std::string_view::npos;
  return std::string("put a blank after the ") + (more ? "first comma" : "comma") + " to read " +
         cut(item.substr(0, comma));
}
std::string column_reading(std::string_view item, std::size_t comma) {
  return "reads as " + as_columns(item, comma) + "; " + blank_after(item, comma);
}
// The item read both so and as the number `meant`, written as `how` says.
std::string two_readings(std::string_view item, std::size_t comma, std::string_view meant,
                         const std::string& how) {
  return "reads as " + as_columns(item, comma) + ", or as " + cut(meant) + " with " + how + "; " +
         blank_after(item, comma) + ", or write " + cut(meant);
}
// The item read only as the number `meant`, written as `how` says.
std::string one_reading(std::string_view meant, const std::string& how) {
  return "reads as " + cut(meant) + " with " + how + "; write " + cut(meant);
}
// Text glued after a number that a reading of the item leaves over.
std::string and_glued(std::string_view text) {
  if (text.empty()) return "";
  if (text[0] == ',') return " and " + further(text.substr(1));
  return " and the text \"" + cut(text) + "\" glued to it";
}

// The first item of a line and where its parts lie.
struct scanned {
  first_item what = first_item::not_a_number;
  double value = 0.0;
  std::size_t begin = 0;       // first character of the item
  std::size_t number_end = 0;  // glued_text: where the text after the number begins
  std::size_t item_end = 0;    // the next blank or the end of the line
  std::string text;            // glued text and the comma forms: what the message says
                               // after the item
};

// The item whose number (from r.begin, without a decimal point or an
// exponent when `whole`, with `lead` the first of its digits) a comma and a
// digit follow at `comma`. True, with r.what and r.text set, for a comma
// form; false when the comma begins a further column.
bool comma_form(std::string_view line, scanned& r, std::size_t comma, bool whole,
                std::size_t lead) {
  const std::size_t n = line.size();
  std::size_t j = comma + 1;
  while (j < n && is_digit(line[j])) ++j;
  const std::size_t after = j - comma - 1;  // digits after the comma
  const std::string_view item = line.substr(r.begin, r.item_end - r.begin);
  const std::size_t at = comma - r.begin;  // the comma within the item
  const std::string number(line.substr(r.begin, at));
  // "100,0.5" is 100 and a further column; "100,548.5" groups thousands.
  if (j < n && line[j] == '.') {
    if (!(whole && after == 3)) return false;
    r.what = first_item::thousands_separator;
    std::size_t m = j + 1;
    while (m < n && is_digit(line[m])) ++m;
    m = exponent_end(line, m);
    const std::string meant = number + std::string(line.substr(comma + 1, m - comma - 1));
    r.text = two_readings(item, at, meant,
                          "a comma grouping the thousands" + and_glued(line.substr(m, r.item_end - m)));
    return true;
  }
  const std::size_t k = exponent_end(line, j);
  // "23.7,1e-3" is 23.7 and a further column; "1,5485184000e+03" is the
  // scientific form of a decimal comma.
  if (k > j && !whole) return false;
  // A decimal comma after a whole number: "0,0062", "1,5e3mm".
  const std::string meant = number + "." + std::string(line.substr(comma + 1, k - comma - 1));
  if (k == r.item_end) {
    r.what = first_item::decimal_comma;
    if (!whole) {
      // "23.7,5": no decimal comma after a point.
      r.text = column_reading(item, at);
    } else if (k == j && after == 3 && comma - lead <= 3 && line[lead] != '0') {
      // "10,000": 10 and a further column, 10.000, or 10000 with its
      // thousands grouped.
      const std::string thousands = number + std::string(line.substr(comma + 1, after));
      r.text = "reads as " + as_columns(item, at) + ", as " + cut(meant) +
               " with a decimal comma, or as " + cut(thousands) +
               " with a comma grouping the thousands; " + blank_after(item, at) + ", or write " +
               cut(meant) + " or " + cut(thousands);
    } else {
      r.text = two_readings(item, at, meant, "a decimal comma");
    }
    return true;
  }
  r.what = first_item::unclear_comma;
  if (!whole) {
    r.text = column_reading(item, at);
  } else if (line[k] == ';') {
    // "0,0000;6,2864": the usual CSV of a locale with decimal commas.
    r.text = "looks like semicolon-separated columns with decimal commas, the first column "
             "reading as " +
             cut(meant) + "; write points for the decimal commas and blanks for the semicolons";
  } else if (const grouped_number g = ungrouped(item, by_comma, "", true); !g.value.empty()) {
    r.text = two_readings(item, at, g.value, grouped_by(by_comma, g));  // "1,548,518"
  } else if (line[k] == ',') {
    r.text = column_reading(item, at);  // "5,10,15"
  } else {
    r.text = two_readings(item, at, meant,
                          "a decimal comma" + and_glued(line.substr(k, r.item_end - k)));  // "7,8mm"
  }
  return true;
}

// What the message says after a number with text glued to it, `point` and
// `exponent` telling whether the number has them.
std::string glued_text(std::string_view item, std::size_t number_length, bool point,
                       bool exponent) {
  const std::string_view number = item.substr(0, number_length);
  const std::string_view text = item.substr(number_length);
  // Digits grouped by thousands: "1.548.518", "1'548.5184", "1 548,5184".
  if (const grouped_number g = ungrouped(item, by_point, "", true); g.groups > 1)
    return one_reading(g.value, grouped_by(by_point, g));
  if (const grouped_number g = ungrouped(item, by_apostrophe, ".,", true); !g.value.empty())
    return one_reading(g.value, grouped_by(by_apostrophe, g));
  for (const grouping& by : by_space) {
    if (const grouped_number g = ungrouped(item, by, ".,", true); !g.value.empty())
      return one_reading(g.value, grouped_by(by, g));
  }
  // Fortran writes an exponent of three digits without its letter:
  // "0.6274400-104".
  if (point && !exponent && text.size() == 4 && (text[0] == '+' || text[0] == '-') &&
      is_digit(text[1]) && is_digit(text[2]) && is_digit(text[3])) {
    const std::string meant = std::string(number) + "E" + std::string(text);
    return "reads as " + cut(meant) +
           " with an exponent without its letter, as Fortran writes an exponent of three "
           "digits; write " +
           cut(meant);
  }
  // "1e", "1e+": an exponent without its digits.
  if (!exponent && (text[0] == 'e' || text[0] == 'E' || text[0] == 'd' || text[0] == 'D') &&
      (text.size() == 1 || (text.size() == 2 && (text[1] == '+' || text[1] == '-')))) {
    return "is the number " + cut(number) + " with \"" + cut(text) +
           "\" glued to it, an exponent without its digits; write the digits, or leave the "
           "exponent out";
  }
  // A mark and digits go on with the number ("1.0.0", "2024-01-05",
  // "12:30"): a blank would read a number the line does not show.
  bool goes_on = text.size() > 1 && std::string_view(".'+-:/_^*#=~|\\").find(text[0]) !=
                                        std::string_view::npos && is_digit(text[1]);
  for (const grouping& g : by_space) {
    if (text.substr(0, g.mark.size()) == g.mark && text.size() > g.mark.size() &&
        is_digit(text[g.mark.size()]))
      goes_on = true;
  }
  if (goes_on) {
    return "is the number " + cut(number) + " with \"" + cut(text) +
           "\" glued to it, more digits that leave unclear what number is meant; write the "
           "number it stands for";
  }
  // A unit or a word: "1548.5184mm".
  return "is the number " + cut(number) + " with the text \"" + cut(text) +
         "\" glued to it; put a blank between them";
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
    // thousands wrote "10.006,2804" or "1,548.5184": 10006.2804 or
    // 1548.5184, or a number 10.006 or 1 with a further column.
    const std::string_view item = line.substr(r.begin, r.item_end - r.begin);
    if (const grouped_number g = ungrouped(item, by_point, ",", false); !g.value.empty()) {
      r.what = first_item::decimal_comma;
      r.text = g.groups > 1 ? one_reading(g.value, grouped_by(by_point, g))  // "1.548.518,4"
                            : two_readings(item, item.find(','), g.value, grouped_by(by_point, g));
      return r;
    }
    if (const grouped_number g = ungrouped(item, by_comma, ".", false); !g.value.empty()) {
      r.what = first_item::thousands_separator;
      r.text = two_readings(item, item.find(','), g.value, grouped_by(by_comma, g));
      return r;
    }
    // "0,0062" may be a decimal comma rather than a number 0 with a further
    // column.
    if (i + 1 < n && line[i] == ',' && is_digit(line[i + 1]) &&
        comma_form(line, r, i, !point && !exponent, lead))
      return r;
    if (line[i] != ',') {
      r.what = first_item::glued_text;
      r.text = glued_text(item, r.number_end - r.begin, point, exponent);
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
  // The first line that holds a CR before its end (0: none): a file whose
  // lines end in CR alone (old Mac line ends) reads as one line, and a line
  // of a file whose line ends are mixed runs on over its CRs.
  long cr_line = 0;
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
      // Text has no NUL bytes; UTF-16 has one in every ASCII character.
      if (std::memchr(from, '\0', std::min(take, max_line_length - line.size()))) {
        throw run_failure(file + ": line " + std::to_string(lineno + 1) +
                          " holds a NUL byte: the file may be UTF-16 (a spreadsheet's \"Unicode "
                          "text\") or binary; save it as plain text");
      }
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
    if (cr_line == 0 && cr_within()) cr_line = lineno;
    return true;
  };
  // A failure after a line that ran on over a CR names that line.
  auto failure = [&](const std::string& what) {
    if (cr_line == 0) return run_failure(file + ": " + what);
    return run_failure(file + ": " + what + "; line " + std::to_string(cr_line) +
                       " holds a CR before its end (an old Mac line end), which does not end a "
                       "line here; convert the line ends to LF");
  };
  // The failure of a file that ends too soon.
  auto ended = [&](const std::string& what) {
    if (cr_line == 0) return run_failure(file + ": " + what);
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
  // The line as a message quotes it, without the CR of a CR LF line end.
  auto quoted = [&] {
    std::string_view l = line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return "\"" + cut(l) + "\"";
  };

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
        const std::string at = "line " + std::to_string(lineno) + ": ";
        if (what == first_item::too_large || what == first_item::too_small) {
          const std::size_t to = line.find_first_of(" \t\r,", r.begin);
          const std::string item = line.substr(r.begin, to - r.begin);
          throw failure(at + "the number \"" + cut(item) + "\" " +
                        (what == first_item::too_large ? "is outside the range of a double"
                                                       : "is too close to zero for a double") +
                        " (" + s.name + " section, value " + std::to_string(k + 1) + ")");
        }
        const std::string item = line.substr(r.begin, r.item_end - r.begin);
        if (!r.text.empty()) throw failure(at + "\"" + cut(item) + "\" " + r.text);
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
            if (more) throw failure(t);
            throw ended(t);
          }
          if (!more)
            throw ended("ends after line " + std::to_string(lineno) + "; " + needs + ", " +
                        counted(s, k));
          if (&s == &b && k == 0 && blank_separator > 0) {
            throw failure("line " + std::to_string(lineno) + " does not begin with a number: " +
                          quoted() + "; line " + std::to_string(blank_separator) +
                          " was blank and was taken as the line between the sections, so this "
                          "line was read for the first field integral");
          }
          throw failure("line " + std::to_string(lineno) + " does not begin with a number: " +
                        quoted() + "; " + needs + ", " + counted(s, k) + " before it");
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
      throw failure("line " + std::to_string(z.lines[k]) +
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
      throw failure("line " + std::to_string(b.lines[k]) +
                    ": this field integral times the factor 1.236 of the lookup is beyond the "
                    "range of a double (field-integral section, value " +
                    std::to_string(k + 1) + ")");
    }
    throw failure("line " + std::to_string(b.lines[k + 1]) +
                  ": the lookup between this field integral and the one before it is not finite "
                  "(field-integral section, values " +
                  std::to_string(k + 1) + " and " + std::to_string(k + 2) +
                  ", at the coordinates of lines " + std::to_string(z.lines[k]) + " and " +
                  std::to_string(z.lines[k + 1]) + ")");
  }
  if (lines) *lines = {z.lines, b.lines};
  return table;
}

}  // namespace driver
