#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "physics/library_extras.h"
#include "physics/transport.h"
#include "textout/textout.h"

namespace physics {

namespace {
constexpr int nrows = 50;
constexpr int ncols = 8;

// Column 1 holds q [1/A]; columns 2 to 8 hold S at these temperatures [K].
constexpr float tgrid[ncols] = {0.0f, 1.38f, 1.67f, 2.2f, 2.5f, 3.0f, 3.5f, 4.24f};

[[noreturn]] void stop_on_file(const std::string& file, const std::string& what) {
  const std::string msg = file + ": " + what;
  textout::write(textout::console(), textout::free_line().t(msg));
  throw run_stopped("SOFQNW: " + msg);
}

// The table as free-layout numbers (blanks, tabs, commas or line ends
// between them), row by row; anything after the 400th number is ignored.
void read_table(const std::string& file, double (&tab)[nrows][ncols]) {
  std::ifstream in(file, std::ios::binary);
  if (!in) stop_on_file(file, std::string("cannot be opened for reading (") +
                                  std::strerror(errno) + ")");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) stop_on_file(file, "read error");

  auto is_sep = [](char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
  };
  std::size_t pos = 0;
  for (int n = 0; n < nrows * ncols; ++n) {
    while (pos < text.size() && is_sep(text[pos])) ++pos;
    if (pos == text.size()) {
      stop_on_file(file, "ends after " + std::to_string(n) + " of the " +
                             std::to_string(nrows * ncols) + " table values");
    }
    std::size_t end = pos;
    while (end < text.size() && !is_sep(text[end])) ++end;
    std::string item = text.substr(pos, end - pos);
    // Fortran-style exponents (1.5D-3) read like E.
    for (char& c : item) {
      if (c == 'd' || c == 'D') c = 'E';
    }
    char* stop = nullptr;
    const double v = std::strtod(item.c_str(), &stop);
    if (stop != item.c_str() + item.size()) {
      stop_on_file(file, "value " + std::to_string(n + 1) + " is not a number: \"" +
                             textout::escaped(text.substr(pos, end - pos)) + "\"");
    }
    tab[n / ncols][n % ncols] = v;
    pos = end;
  }
}
}  // namespace

void SOFQNW(const double& temp, const double& q, double& sofq, const std::string& file) {
  bool reported = false;
  if (temp < double(1.379f) || temp > double(4.241f)) {
    textout::write(textout::console(), textout::free_line().t("Temperature is out range"));
    reported = true;
  }

  static double tab[nrows][ncols];
  read_table(file, tab);  // at every call
  sofq = 0.0;

  // Temperature interval: columns k1, k2 (0-based) around temp.
  int k1 = -1;
  for (int k = 0; k < ncols - 1; ++k) {
    if (double(tgrid[k]) < temp && temp <= double(tgrid[k + 1])) k1 = k;
  }
  const bool at_4k24 = std::fabs(temp - double(4.24f)) <= double(0.0005f);
  if (k1 < 0 && !at_4k24) {
    // No tabulated temperatures around temp (not above 0 K, above the
    // 4.24 K column, or NaN): no S to give.
    if (!reported) {
      textout::write(textout::console(), textout::free_line().t("Temperature is out range"));
    }
    return;
  }
  const int k2 = k1 + 1;

  for (int i = 0; i < nrows - 1; ++i) {
    const double qi = tab[i][0];
    const double qn = tab[i + 1][0];
    // Only a pair within 0.1 of q qualifies; a NaN q is near no pair.
    if (!(std::fabs(q - qi) + std::fabs(q - qn) <= double(0.1f))) continue;
    if (at_4k24) {
      const double s1 = tab[i][7], s2 = tab[i + 1][7];
      sofq = s1 + (s2 - s1) / (qn - qi) * (q - qi);
    } else {
      const double t1 = tgrid[k1], t2 = tgrid[k2];
      const double si = tab[i][k1] + (tab[i][k2] - tab[i][k1]) / (t2 - t1) * (temp - t1);
      const double sn = tab[i + 1][k1] + (tab[i + 1][k2] - tab[i + 1][k1]) / (t2 - t1) * (temp - t1);
      sofq = si + (sn - si) / (qn - qi) * (q - qi);
    }
  }
}

}  // namespace physics
