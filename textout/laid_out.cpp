// Laid-out fields: Iw, Fw.d, Ew.d, Aw, nX.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "textout/textout.h"

namespace textout {
namespace {

void check_width(int w, int d, const char* what) {
  if (w < 1 || d < 0)
    throw std::invalid_argument(std::string("textout: bad field ") + what + " w=" +
                                std::to_string(w) + " d=" + std::to_string(d));
}

std::string fit(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

// NaN and the infinities, right-aligned as real fields show them: "Infinity"
// where it fits, else "Inf"; asterisks when not even that fits.
std::string non_finite(double v, int w) {
  if (std::isnan(v)) return fit("NaN", w);
  const bool neg = v < 0;
  const int sign = neg ? 1 : 0;
  if (w >= 8 + sign) return fit(neg ? "-Infinity" : "Infinity", w);
  return fit(neg ? "-Inf" : "Inf", w);
}

}  // namespace

std::string fmt_i(long long v, int w) {
  check_width(w, 0, "I");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", v);
  return fit(buf, w);
}

std::string fmt_f(double v, int w, int d) {
  check_width(w, d, "F");
  if (!std::isfinite(v)) return non_finite(v, w);
  // printf rounds the binary value correctly and keeps the sign of a value
  // that rounds to zero; '#' keeps the point when d = 0.
  char stack[64];
  const int n = std::snprintf(stack, sizeof stack, "%#.*f", d, v);
  std::string s;
  if (n < static_cast<int>(sizeof stack)) {
    s = stack;
  } else {
    s.resize(n + 1);
    std::snprintf(s.data(), s.size(), "%#.*f", d, v);
    s.resize(n);
  }
  // The zero before the point of a value below one is dropped when only
  // that makes the field fit.
  if (static_cast<int>(s.size()) == w + 1) {
    const std::size_t z = s[0] == '-' ? 1 : 0;
    if (s.compare(z, 2, "0.") == 0 && s.size() > z + 2) s.erase(z, 1);
  }
  return fit(s, w);
}

std::string fmt_e(double v, int w, int d) {
  check_width(w, d, "E");
  if (!std::isfinite(v)) return non_finite(v, w);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%#.*e", d, v);
  // buf is [-]D.DDDDe[+-]XX[X]; rewrite the exponent Fortran-style: E and two
  // digits up to 99, three digits without the E beyond that.
  std::string s(buf);
  const std::size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  s.resize(e);
  char ex[16];
  if (std::abs(exponent) <= 99)
    std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  else
    std::snprintf(ex, sizeof ex, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  s += ex;
  return fit(s, w);
}

std::string fmt_a(std::string_view s, int w) {
  check_width(w, 0, "A");
  if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, w));
  return std::string(w - s.size(), ' ') + std::string(s);
}

std::string fmt_x(int n) { return std::string(n > 0 ? n : 0, ' '); }

}  // namespace textout
