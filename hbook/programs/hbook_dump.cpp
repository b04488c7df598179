// hbook_dump FILE [ID...]: without ids, lists the histograms of a histogram
// file and prints each in full; with ids, prints only those. In full: id,
// title, binning, entries and every bin including underflow and overflow,
// each value in decimal and as its IEEE-754 bits, in the layout of the
// reference dumps, followed by the bin's lower edge (x, and y for a 2-D
// cell) to 7 significant digits. Of a profile or a histogram with variable
// bin widths, which the program only carries, the header is printed and
// the bins are said not to be shown.
//
// Exit status: 0 when everything asked for was printed, 1 when the file
// cannot be read, is damaged, an id is missing or damaged, or standard
// output cannot be written (each with a line on standard error), 2 for a
// usage error.
#include <bit>
#include <cstdarg>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hbook/rzcache.h"
#include "hbook/rzfile.h"

namespace {

[[noreturn]] void output_failed(int err) {
  std::fprintf(stderr, "hbook_dump: cannot write to standard output: %s\n", std::strerror(err));
  std::_Exit(1);
}

// Everything goes out through here: a write that fails (a full device, a
// closed output) ends the program with a line on standard error, not with
// a listing cut short and status 0.
[[gnu::format(printf, 1, 2)]] void out(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = std::vprintf(format, args);
  const int err = errno;
  va_end(args);
  if (n < 0 || std::ferror(stdout)) output_failed(err);
}

void finish_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) output_failed(errno);
}

std::string value(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%16.8E 0x%08X", double(v), std::bit_cast<std::uint32_t>(v));
  return buf;
}

// Lower edge of bin i of n over [lo, hi): -inf for the underflow bin 0, hi
// for the overflow bin n+1.
std::string lower_edge(int i, int n, float lo, float hi) {
  double e;
  if (i == 0) {
    e = -HUGE_VAL;
  } else if (i > n) {
    e = hi;
  } else {
    e = double(lo) + (double(hi) - double(lo)) * double(i - 1) / double(n);
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%13.7g", e);
  return buf;
}

std::string padded_title(const std::string& t) {
  return t + std::string((4 - t.size() % 4) % 4, ' ');
}

void dump(const hbook::histogram& h) {
  out("# histogram%s\n", h.dim == 2 ? " (2-D)" : "");
  out("id %d\n", h.id);
  out("title [%s]\n", padded_title(h.title).c_str());
  out("nx %d\n", h.nx);
  out("xmin %s\n", value(h.xmin).c_str());
  out("xmax %s\n", value(h.xmax).c_str());
  if (h.dim == 2) {
    out("ny %d\n", h.ny);
    out("ymin %s\n", value(h.ymin).c_str());
    out("ymax %s\n", value(h.ymax).c_str());
  }
  out("entries %d\n", h.entries);
  if (h.what != hbook::histogram::kind::plain) {
    out("# bins not shown: %s (not supported)\n", hbook::kind_text(h.what));
  } else if (h.dim == 2) {
    out("# every cell: i j value, lower edges in x and y (j = 0..ny+1 outer, i = 0..nx+1 inner; "
        "0 = underflow, from -inf; nx+1, ny+1 = overflow, from xmax, ymax)\n");
    for (int j = 0; j <= h.ny + 1; ++j) {
      const std::string y = lower_edge(j, h.ny, h.ymin, h.ymax);
      for (int i = 0; i <= h.nx + 1; ++i)
        out("%5d %5d %s %s %s\n", i, j, value(h.cell(i, j)).c_str(),
            lower_edge(i, h.nx, h.xmin, h.xmax).c_str(), y.c_str());
    }
  } else {
    out("# bin value, lower edge (bin 0 = underflow, from -inf; nx+1 = overflow, from xmax)\n");
    for (int i = 0; i <= h.nx + 1; ++i)
      out("%6d %s %s\n", i, value(h.contents[std::size_t(i)]).c_str(),
          lower_edge(i, h.nx, h.xmin, h.xmax).c_str());
  }
  out("# end histogram\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hbook_dump FILE [ID...]\n");
    return 2;
  }
  const std::string path = argv[1];
  std::vector<std::int32_t> wanted;
  for (int a = 2; a < argc; ++a) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(argv[a], &end, 10);
    if (*argv[a] == '\0' || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
      std::fprintf(stderr, "hbook_dump: %s is not a histogram id\n", argv[a]);
      return 2;
    }
    wanted.push_back(std::int32_t(v));
  }

  // As the store reads it: a directory, FIFO or device is refused, not read.
  const hbook::file_read got = hbook::read_histogram_file(path);
  if (got.error != 0) {
    std::fprintf(stderr, "hbook_dump: cannot open %s: %s\n", path.c_str(), std::strerror(got.error));
    return 1;
  }
  if (!got.problem.empty()) {
    std::fprintf(stderr, "hbook_dump: %s: %s\n", path.c_str(), got.problem.c_str());
    return 1;
  }
  const std::vector<std::uint8_t>& bytes = got.bytes;
  int status = 0;
  try {
    const hbook::rz::file f(bytes);
    std::vector<hbook::rz::object> objects;
    for (const auto& k : f.keys()) objects.push_back(f.decode(k));
    using kind = hbook::rz::object::kind;

    if (wanted.empty()) {
      // The listing, then every histogram in full. A damaged object shows in
      // the listing and is said once on standard error: the first one, and
      // how many more there are.
      out("# %s: %zu keys, record length %u words\n", path.c_str(), f.keys().size(), f.record_length());
      out("# id dim nx [ny] entries [title]\n");
      std::size_t damaged = 0, first_damaged = 0;
      for (std::size_t n = 0; n < objects.size(); ++n) {
        const auto& o = objects[n];
        const std::int32_t id = f.keys()[n].id;
        if (o.k != kind::histogram) {
          if (o.k == kind::corrupt && damaged++ == 0) first_damaged = n;
          out("%8d %s: %s\n", id, o.k == kind::refused ? "not a histogram" : "damaged", o.message.c_str());
          continue;
        }
        const auto& h = o.h;
        if (h.dim == 2) {
          out("%8d 2 %6d %6d %10d [%s]\n", id, h.nx, h.ny, h.entries, h.title.c_str());
        } else if (h.what != hbook::histogram::kind::plain) {
          out("%8d 1 %6d %10d [%s] %s, bins not shown\n", id, h.nx, h.entries, h.title.c_str(),
              hbook::kind_text(h.what));
        } else {
          out("%8d 1 %6d %10d [%s]\n", id, h.nx, h.entries, h.title.c_str());
        }
      }
      for (const auto& o : objects)
        if (o.k == kind::histogram) dump(o.h);
      finish_output();
      if (damaged > 0) {
        std::fprintf(stderr, "hbook_dump: %s: id %d damaged: %s", path.c_str(), f.keys()[first_damaged].id,
                     objects[first_damaged].message.c_str());
        if (damaged > 1) std::fprintf(stderr, "; %zu more damaged, see the listing", damaged - 1);
        std::fprintf(stderr, "\n");
        status = 1;
      }
      return status;
    }

    // Only the histograms asked for, in the order of the file.
    auto wants = [&](std::int32_t id) {
      for (std::int32_t w : wanted)
        if (w == id) return true;
      return false;
    };
    for (std::size_t n = 0; n < objects.size(); ++n)
      if (objects[n].k == kind::histogram && wants(f.keys()[n].id)) dump(objects[n].h);
    finish_output();
    for (std::int32_t w : wanted) {
      bool found = false;
      for (std::size_t n = 0; n < objects.size(); ++n)
        if (f.keys()[n].id == w) {
          found = true;
          if (objects[n].k != kind::histogram) {
            std::fprintf(stderr, "hbook_dump: %s: id %d: %s\n", path.c_str(), w, objects[n].message.c_str());
            status = 1;
          }
        }
      if (!found) {
        std::fprintf(stderr, "hbook_dump: %s: no histogram %d\n", path.c_str(), w);
        status = 1;
      }
    }
  } catch (const hbook::rz::format_error& e) {
    std::fprintf(stderr, "hbook_dump: %s: %s\n", path.c_str(), e.what());
    return 1;
  }
  return status;
}
