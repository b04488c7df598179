// hbook_dump FILE [ID...]: lists the histograms of a histogram file and
// prints each (or only the ids given) in full: id, title, binning, entries
// and every bin including underflow and overflow, each value in decimal and
// as its IEEE-754 bits, in the layout of the reference dumps, followed by
// the bin's lower edge (x, and y for a 2-D cell) to 7 significant digits.
//
// Exit status: 0 when everything asked for was printed, 1 when the file
// cannot be read or an id is missing or damaged, 2 for a usage error.
#include <bit>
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
  std::printf("# histogram%s\n", h.dim == 2 ? " (2-D)" : "");
  std::printf("id %d\n", h.id);
  std::printf("title [%s]\n", padded_title(h.title).c_str());
  std::printf("nx %d\n", h.nx);
  std::printf("xmin %s\n", value(h.xmin).c_str());
  std::printf("xmax %s\n", value(h.xmax).c_str());
  if (h.dim == 2) {
    std::printf("ny %d\n", h.ny);
    std::printf("ymin %s\n", value(h.ymin).c_str());
    std::printf("ymax %s\n", value(h.ymax).c_str());
  }
  std::printf("entries %d\n", h.entries);
  if (h.dim == 2) {
    std::printf("# every cell: i j value, lower edges in x and y (j = 0..ny+1 outer, i = 0..nx+1 inner; "
                "0 = underflow, from -inf; nx+1, ny+1 = overflow, from xmax, ymax)\n");
    for (int j = 0; j <= h.ny + 1; ++j) {
      const std::string y = lower_edge(j, h.ny, h.ymin, h.ymax);
      for (int i = 0; i <= h.nx + 1; ++i)
        std::printf("%5d %5d %s %s %s\n", i, j, value(h.cell(i, j)).c_str(),
                    lower_edge(i, h.nx, h.xmin, h.xmax).c_str(), y.c_str());
    }
  } else {
    std::printf("# bin value, lower edge (bin 0 = underflow, from -inf; nx+1 = overflow, from xmax)\n");
    for (int i = 0; i <= h.nx + 1; ++i)
      std::printf("%6d %s %s\n", i, value(h.contents[std::size_t(i)]).c_str(),
                  lower_edge(i, h.nx, h.xmin, h.xmax).c_str());
  }
  std::printf("# end histogram\n");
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

    std::printf("# %s: %zu keys, record length %u words\n", path.c_str(), f.keys().size(), f.record_length());
    std::printf("# id dim nx [ny] entries [title]\n");
    for (std::size_t n = 0; n < objects.size(); ++n) {
      const auto& o = objects[n];
      const std::int32_t id = f.keys()[n].id;
      if (o.k != hbook::rz::object::kind::histogram) {
        if (o.k == hbook::rz::object::kind::corrupt && wanted.empty()) status = 1;
        std::printf("%8d %s: %s\n", id, o.k == hbook::rz::object::kind::refused ? "not a histogram" : "damaged",
                    o.message.c_str());
        continue;
      }
      const auto& h = o.h;
      if (h.dim == 2) {
        std::printf("%8d 2 %6d %6d %10d [%s]\n", id, h.nx, h.ny, h.entries, h.title.c_str());
      } else {
        std::printf("%8d 1 %6d %10d [%s]\n", id, h.nx, h.entries, h.title.c_str());
      }
    }
    auto wants = [&](std::int32_t id) {
      if (wanted.empty()) return true;
      for (std::int32_t w : wanted)
        if (w == id) return true;
      return false;
    };
    for (std::size_t n = 0; n < objects.size(); ++n)
      if (objects[n].k == hbook::rz::object::kind::histogram && wants(f.keys()[n].id)) dump(objects[n].h);
    for (std::int32_t w : wanted) {
      bool found = false;
      for (std::size_t n = 0; n < objects.size(); ++n)
        if (f.keys()[n].id == w) {
          found = true;
          if (objects[n].k != hbook::rz::object::kind::histogram) {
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
