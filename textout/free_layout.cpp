// Free-layout (list-directed) items and their line breaking.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "textout/textout.h"

namespace textout {
namespace {

constexpr std::size_t max_columns = 80;

// Layout of one free-layout real kind.
struct real_layout {
  int digits;           // significant digits that decide the form, d
  int field;            // whole field width
  int fixed_width;      // right-aligned width of the fixed form
  int exponent_digits;  // digits after the exponent sign
};
constexpr real_layout single_layout{7, 15, 11, 2};
constexpr real_layout double_layout{15, 24, 19, 3};

// Decimal digits of v (finite, non-zero) rounded correctly to `n`
// significant digits, with the decimal exponent of the first digit.
// glibc's printf rounds the exact binary value, so %e is the rounding.
struct decimal {
  char digits[40];
  int exponent;
};
decimal round_to(double v, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", n - 1, std::fabs(v));
  decimal r{};
  int k = 0;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') r.digits[k++] = *p;
  r.digits[k] = '\0';
  r.exponent = std::atoi(p + 1);
  return r;
}

std::string pad_right(std::string s, int width) {
  if (static_cast<int>(s.size()) < width) s.append(width - s.size(), ' ');
  return s;
}

std::string pad_left(std::string s, int width) {
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string free_real_field(double v, const real_layout& k) {
  if (std::isnan(v)) return pad_right(" NaN", k.field);
  if (std::isinf(v)) return pad_right(v < 0 ? " -Infinity" : " Infinity", k.field);

  const bool negative = std::signbit(v);
  std::string s = negative ? "-" : "";
  if (v != 0.0) {
    // The form is chosen on N, the value rounded to d digits: a value just
    // below 0.1 or 10^d that rounds up to it takes the other form.
    const decimal n = round_to(v, k.digits);
    if (n.exponent >= -1 && n.exponent < k.digits) {
      if (n.exponent < 0) {
        s += "0.";
        s += n.digits;
      } else {
        s.append(n.digits, n.exponent + 1);
        s += '.';
        s += n.digits + n.exponent + 1;
      }
      return pad_left(std::move(s), k.fixed_width) + std::string(k.field - k.fixed_width, ' ');
    }
  }
  // Exponent form: one digit, the point, d further digits; zero included.
  const decimal e = v != 0.0 ? round_to(v, k.digits + 1) : decimal{{}, 0};
  s += v != 0.0 ? e.digits[0] : '0';
  s += '.';
  s += v != 0.0 ? std::string(e.digits + 1) : std::string(k.digits, '0');
  char exp[16];
  std::snprintf(exp, sizeof exp, "E%c%0*d", e.exponent < 0 ? '-' : '+', k.exponent_digits,
                std::abs(e.exponent));
  s += exp;
  return pad_left(std::move(s), k.field);
}

}  // namespace

std::string free_int(std::int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%12d", static_cast<int>(v));
  return buf;
}

std::string free_real(float v) { return free_real_field(v, single_layout); }

std::string free_double(double v) { return free_real_field(v, double_layout); }

free_line& free_line::i(std::int32_t v) {
  items_.push_back({kind::number, free_int(v)});
  return *this;
}

free_line& free_line::l(bool v) {
  items_.push_back({kind::number, v ? " T" : " F"});
  return *this;
}

free_line& free_line::t(std::string_view s) {
  items_.push_back({kind::text, std::string(s)});
  return *this;
}

free_line& free_line::r(float v) {
  items_.push_back({kind::number, free_real(v)});
  return *this;
}

free_line& free_line::d(double v) {
  items_.push_back({kind::number, free_double(v)});
  return *this;
}

std::vector<std::string> free_line::lines() const {
  std::vector<std::string> out;
  std::string cur;
  bool has_items = false;  // the current line holds at least one item
  bool after_text = false;  // the last item on the current line is a text
  auto next_line = [&] {
    out.push_back(std::move(cur));
    cur.clear();
    has_items = false;
    after_text = false;
  };

  for (const item& it : items_) {
    if (it.k == kind::number) {
      if (has_items && cur.size() + it.s.size() > max_columns) next_line();
      cur += it.s;
      has_items = true;
      after_text = false;
      continue;
    }
    // A text gets one blank when it begins a line or follows a number; the
    // blank belongs to the item when deciding whether it still fits.
    std::size_t need = it.s.size() + (has_items && after_text ? 0 : 1);
    if (has_items && cur.size() + need > max_columns) {
      next_line();
      need = it.s.size() + 1;
    }
    if (need <= max_columns - cur.size()) {
      if (need > it.s.size()) cur += ' ';
      cur += it.s;
    } else {
      // Longer than a whole line: cut into pieces, each on a line of its
      // own that begins with the blank of a text at a line start.
      std::string_view rest = it.s;
      for (;;) {
        cur += ' ';
        const std::size_t take = std::min(rest.size(), max_columns - cur.size());
        cur += rest.substr(0, take);
        rest.remove_prefix(take);
        if (rest.empty()) break;
        next_line();
      }
    }
    has_items = true;
    after_text = true;
  }
  if (!has_items && out.empty()) cur = " ";  // a write with no items
  out.push_back(std::move(cur));
  return out;
}

}  // namespace textout
