/*
 * Generates the synthetic input set: a text table of the field and five histogram files, each
 * built by booking histograms in a fresh store, filling them from the model functions, and
 * serializing them with a fixed date so the output bytes are reproducible. write_sample_inputs
 * first checks that none of the target files exist, then creates the hbooks directory and writes
 * Bz.dat followed by the histogram files. A write failure or a histogram that does not fit throws
 * sample_failure naming the file; files written before the failure stay in place.
 */
#include "sample_inputs/sample_inputs.h"

#include <cstdio>
#include <fstream>
#include <functional>

#include "hbook/rzfile.h"
#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "sample_inputs/models.h"
#include "textout/textout.h"

namespace sample_inputs {

namespace fs = std::filesystem;

namespace {

// Fills a one-dimensional histogram with f at its bin centres.
void fill_1d(hbook::store& s, int id, const char* title, int nx, float lo, float hi,
             const std::function<double(double)>& f) {
  s.HBOOK1(id, title, nx, lo, hi, 0.0f);
  // Bin width w and centre lo + (i - 0.5) w of 1-based bin i; for the spectrum, 250 bins over [0,
  // 25] give w = 0.1 and a first centre of 0.05.
  const double w = (double(hi) - double(lo)) / nx;
  for (int i = 1; i <= nx; ++i) {
    const double x = double(lo) + (i - 0.5) * w;
    s.HF1(id, static_cast<float>(x), static_cast<float>(f(x)));
  }
}

void write_bytes(const fs::path& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(data, static_cast<std::streamsize>(size));
  out.close();
  // The stream state is checked after close, so a failed open, write or final flush all throw.
  if (!out) throw sample_failure("sample inputs: could not write " + path.string());
}

// Books the histograms with the store and writes them in booking order with
// the fixed file date, so that the bytes do not depend on the clock.
void write_hbook_file(const fs::path& path, textout::line_sink& log,
                      const std::function<void(hbook::store&)>& book) {
  // A fresh generator per file, so no generator state carries over from one file to the next.
  ranlux::rndm_generator rndm;
  hbook::store s(log, rndm);
  s.HLIMIT(2000000);
  book(s);
  std::vector<const hbook::histogram*> hists;
  // The pointers refer into s, which must outlive write_file; the image is built before s goes out
  // of scope.
  for (std::int32_t id : s.ids()) hists.push_back(s.find(id));
  const hbook::rz::image img = hbook::rz::write_file(hists, file_date());
  // Only the first skipped histogram is named in the message.
  if (!img.skipped.empty()) {
    throw sample_failure("sample inputs: histogram " + std::to_string(img.skipped.front().first) +
                         " does not fit into " + path.string() + ": " + img.skipped.front().second);
  }
  write_bytes(path, reinterpret_cast<const char*>(img.bytes.data()), img.bytes.size());
}

void spectrum(hbook::store& s) {
  // 0.1 A bins up to 25 A: the run keeps 1 to 20 A and drops the rest.
  fill_1d(s, 99, "lamdist: cold guide spectrum (Ang)", 250, 0.0f, 25.0f,
          [](double lambda) { return 1.0e4 * guide_spectrum(lambda); });
}

void sqw(hbook::store& s) {
  fill_1d(s, 699, "qdist: momentum transfer q (1/Ang)", 100, 0.0f, 0.1f,
          [](double q) { return 1.0e4 * q_density(q); });
  // Slice 699 + k holds the q of bin k of the q distribution, [k-1, k) mrad/A
  // wide; slice 800 the upper edge q = 0.1 exactly.
  constexpr int nw = 400;
  constexpr float wlo = -0.5f, whi = 0.5f;
  for (int id = 700; id <= 800; ++id) {
    // Slice 700 takes q = 0.0005, the centre of the first 0.001-wide bin of the 100-bin q
    // distribution over [0, 0.1]; slice 799 takes 0.0995.
    const double q = id < 800 ? (id - 700 + 0.5) * 1.0e-3 : 0.1;
    char title[80];
    std::snprintf(title, sizeof title, "S(q,w) slice %d: q %.4f 1/Ang, w 1/psec", id, q);
    s.HBOOK1(id, title, nw, wlo, whi, 0.0f);
    // dw = 1 / 400 = 0.0025; each bin is filled at its midpoint with the integral of S(q, w) over
    // the whole bin, not a point sample.
    const double dw = (double(whi) - double(wlo)) / nw;
    for (int i = 1; i <= nw; ++i) {
      const double w1 = double(wlo) + (i - 1) * dw;
      const double w2 = w1 + dw;
      s.HF1(id, static_cast<float>(0.5 * (w1 + w2)),
            static_cast<float>(1.0e4 * sqw_interval(q, w1, w2)));
    }
  }
}

void gradients(hbook::store& s) {
  fill_1d(s, 151, "gradx: dBz/dx (mG/cm) vs x (cm), target 1", 100, -5.5f, 5.5f,
          [](double x) { return gradient_profile(x, 1); });
  fill_1d(s, 152, "gradx: dBz/dx (mG/cm) vs x (cm), target 2", 100, -5.5f, 5.5f,
          [](double x) { return gradient_profile(x, 2); });
}

void parabola(hbook::store& s) {
  constexpr int n = 44;
  constexpr float lo = -5.5f, hi = 5.5f;
  s.HBOOK2(161, "parabxy: Bz (mG) over x, y (cm)", n, lo, hi, n, lo, hi, 0.0f);
  // 44 bins over 11 cm give 0.25 cm cells; the inner loop runs over x, so the fill order is row by
  // row in y.
  const double w = (double(hi) - double(lo)) / n;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      const double x = double(lo) + (i - 0.5) * w, y = double(lo) + (j - 0.5) * w;
      s.HF2(161, static_cast<float>(x), static_cast<float>(y),
            static_cast<float>(parabolic_map(x, y)));
    }
  }
  fill_1d(s, 162, "parabxy: Bz (mG) along x (cm) at y = 0", n, lo, hi,
          [](double x) { return parabolic_map(x, 0.0); });
}

void polarizer(hbook::store& s) {
  fill_1d(s, 200, "psmhist: PSM transmission vs wavelength (Ang)", 200, 0.0f, 20.0f,
          psm_transmission);
}

}  // namespace

// Derived from the constant sample_date, so file contents never depend on the clock.
std::uint32_t file_date() { return hbook::rz::rz_date(sample_date); }

const std::vector<std::string>& sample_files() {
  // The same list drives the existence check before anything is written.
  static const std::vector<std::string> files = {
      "Bz.dat",           "hbooks/lam.hbook", "hbooks/sqw.hbook", "hbooks/gradx.hbook",
      "hbooks/zt9-parab-xy.hbook", "hbooks/psm.hbook",
  };
  return files;
}

std::string field_table_text() {
  std::string s =
      " Bz.dat (synthetic sample): table coordinate z (mm), 1101 points\n";
  char line[96];
  // 1101 table coordinates from 0 to 1100 mm in 1 mm steps; the second block gives the integral
  // and Bz at the same points, e.g. integral 0 and Bz 0.5 + 0.012 * 482.2 = 6.2864 mG at z = 0.
  for (int k = 0; k <= 1100; ++k) {
    std::snprintf(line, sizeof line, "%10.3f\n", double(k));
    s += line;
  }
  s += " running integral of Bz (mG mm), then Bz (mG) at the same z\n";
  for (int k = 0; k <= 1100; ++k) {
    std::snprintf(line, sizeof line, "%18.10e  %10.6f\n", field_integral(k), field(k));
    s += line;
  }
  return s;
}

void write_sample_inputs(const fs::path& dir, textout::line_sink& log) {
  for (const auto& f : sample_files()) {
    std::error_code ec;
    // With the error_code overload, a path whose status cannot be read counts as absent instead of
    // throwing.
    if (fs::exists(dir / f, ec))
      throw sample_failure("sample inputs: " + (dir / f).string() +
                           " exists already; nothing written (remove it or choose another "
                           "directory)");
  }
  std::error_code ec;
  // Also creates dir itself; directories that exist already are not an error.
  fs::create_directories(dir / "hbooks", ec);
  if (ec) throw sample_failure("sample inputs: cannot create " + (dir / "hbooks").string() + ": " + ec.message());

  {
    const std::string text = field_table_text();
    write_bytes(dir / "Bz.dat", text.data(), text.size());
  }
  write_hbook_file(dir / "hbooks/lam.hbook", log, spectrum);
  write_hbook_file(dir / "hbooks/sqw.hbook", log, sqw);
  write_hbook_file(dir / "hbooks/gradx.hbook", log, gradients);
  write_hbook_file(dir / "hbooks/zt9-parab-xy.hbook", log, parabola);
  write_hbook_file(dir / "hbooks/psm.hbook", log, polarizer);
}

}  // namespace sample_inputs
