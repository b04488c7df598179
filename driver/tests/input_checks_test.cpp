// The start-up checks of the histograms a run draws from: every refusal
// through a short run, and the S(q,w) slice numbers that the kinematics
// pre-draw can address from a q distribution.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <regex>
#include <set>

#include "driver/input_checks.h"
#include "driver/result_histograms.h"
#include "driver/run_state.h"
#include "driver/startup.h"
#include "driver/event_loop.h"
#include "driver/target_region.h"
#include "hbook/tests/rz_image.h"
#include "run_fixture.h"
#include "sample_inputs/sample_inputs.h"

namespace driver {
void PrintTo(const id_range& r, std::ostream* os) { *os << r.first << "-" << r.last; }
}  // namespace driver

namespace {

using namespace driver_test;

const driver::clock_reading start = at(2, 3, 9, 5, 7, 123);  // seed 4435
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// The q distribution of the fixtures: 100 bins from 0 to 0.1 1/A, every one
// filled, so that the slices 700 to 799 are addressed (the upper edge 0.1
// itself is not reached with these contents).
void book_qdist(hbook::store& s) {
  s.HBOOK1(699, "q distribution", 100, 0.0f, 0.1f, 0.0f);
  for (int b = 1; b <= 100; ++b) s.HF1(699, (b - 0.5f) * 0.001f, 1.0e6f * b * b * std::exp(-b / 20.0f));
}

// One S(q,w) slice of 20 bins of w; `bin` set to `value` when given.
void book_slice(hbook::store& s, int id, int bin = 0, float value = 0.0f) {
  s.HBOOK1(id, "slice", 20, -0.5f, 0.5f, 0.0f);
  for (int b = 1; b <= 20; ++b) s.HF1(id, -0.5f + (b - 0.5f) * 0.05f, b == bin ? value : 1.0f + b);
}

// hbooks/sqw.hbook with the fixture q distribution and slices 700 to 799,
// changed by `change` (called after the booking).
void write_sqw(const fs::path& dir, const std::function<void(hbook::store&)>& change = nullptr) {
  fs::remove(dir / "hbooks/sqw.hbook");
  write_hbook(dir / "hbooks/sqw.hbook", [&](hbook::store& s) {
    book_qdist(s);
    for (int id = 700; id <= 799; ++id) book_slice(s, id);
    if (change) change(s);
  });
}

void write_lam(const fs::path& dir, const std::function<void(hbook::store&)>& book) {
  fs::remove(dir / "hbooks/lam.hbook");
  write_hbook(dir / "hbooks/lam.hbook", book);
}

// The spectrum of the fixtures with bin 3 set to `v`.
void spectrum_with_bin3(hbook::store& s, float v) {
  book_spectrum(s);
  s.HF1(99, 2.5f, v - 10.0f);
}

// A q distribution of 100 bins from lo to hi, every bin 1.
void flat_qdist(hbook::store& s, float lo, float hi) {
  if (s.find(699) != nullptr) s.HDELET(699);
  s.HBOOK1(699, "q distribution", 100, lo, hi, 0.0f);
  for (int b = 1; b <= 100; ++b) s.HF1(699, lo + (b - 0.5f) * (hi - lo) / 100.0f, 1.0f);
}

// A q distribution of one bin from 0 to `hi`, a 699 whose axis reaches far
// beyond the slices.
void one_bin_qdist(hbook::store& s, float hi) {
  if (s.find(699) != nullptr) s.HDELET(699);
  s.HBOOK1(699, "q distribution", 1, 0.0f, hi, 0.0f);
  s.HF1(699, hi / 2.0f, 1.0f);
}

// Two bins of x from -x, the second with 2^-19 of the weight: its 32
// numbers draw q = k x / 32 (k = 1..32), a slice each, those up to about
// 2.147e6 1/A with a slice number.
void sparse_qdist(hbook::store& s, float x) {
  if (s.find(699) != nullptr) s.HDELET(699);
  s.HBOOK1(699, "q distribution", 2, -x, x, 0.0f);
  s.HF1(699, -x / 2, 1.0f);
  s.HF1(699, x / 2, 0x1p-19f);
}

// A store of the run's size holding the q distribution that `book` books.
struct qdist_store {
  textout::memory_sink console;
  ranlux::rndm_generator rndm;
  hbook::store s{console, rndm};
  explicit qdist_store(const std::function<void(hbook::store&)>& book) {
    s.HLIMIT(2000000);
    book(s);
  }
};

// The axis limits of 1-D histogram `id`, with the factor booking stores
// for them (as a file of the library written with those limits holds).
void set_axis(const fs::path& p, std::int32_t id, float xmin, float xmax) {
  const auto nx = std::int32_t(bank_word(p, id, "HID1", 2));
  set_bank_word(p, id, "HID1", 3, std::bit_cast<std::uint32_t>(xmin));
  set_bank_word(p, id, "HID1", 4, std::bit_cast<std::uint32_t>(xmax));
  set_bank_word(p, id, "HID1", 5, std::bit_cast<std::uint32_t>(hbook::bins_per_unit(nx, xmin, xmax)));
}

// Makes histogram `id` of the file `p` a packed one of 20 bins, 16 bits a
// channel, bin b holding b. It must have been booked with 9 bins: its 11
// contents words are then the words the 22 packed channels take.
void pack_20_bins(const fs::path& p, std::int32_t id) {
  set_bank_word(p, id, "HID1", 2, 20);
  set_axis(p, id, std::bit_cast<float>(bank_word(p, id, "HID1", 3)), std::bit_cast<float>(bank_word(p, id, "HID1", 4)));
  set_bank_word(p, id, "HCO1", 0, 16);
  for (std::uint32_t w = 0; w < 11; ++w) {
    const std::uint32_t lo = 2 * w, hi = 2 * w + 1;  // channels 0 and 21 (under-, overflow) empty
    set_bank_word(p, id, "HCO1", 8 + w, (lo <= 20 ? lo : 0) | (hi <= 20 ? hi : 0) << 16);
  }
}

// The library's file `fixture` (under the fixtures) at `to`, with its key
// `id` numbered `as`: a kind that only the library writes, under the
// number a run draws from.
void copy_renumbered(const std::string& fixture, std::int32_t id, std::int32_t as, const fs::path& to) {
  const std::string text = read_bytes(fs::path(LHE_FIXTURES_DIR) / fixture);
  hbook::testing::bytes b(text.begin(), text.end());
  const hbook::rz::file f(b);
  const std::uint32_t lk = f.directory()[27 - 1];
  for (std::uint32_t k = 0; k < f.keys().size(); ++k)
    if (f.keys()[k].id == id) hbook::testing::set_word(b, hbook::testing::dir_index(f, lk + 3 * k + 1), std::uint32_t(as));
  fs::remove(to);
  write_text(to, std::string(b.begin(), b.end()));
}

struct refusal {
  const char* what;
  std::function<void(const fs::path&)> inputs;  // changes the sound fixture inputs
  std::vector<std::string> said;                // in the message, the file named first
  std::string whole = {};  // if given, the whole message, "DIR" for the run's directory
};

TEST(InputChecks, EveryRefusalStopsTheRunAtStartUp) {
  const refusal rows[] = {
      {"no spectrum file", [](const fs::path& d) { fs::remove(d / "hbooks/lam.hbook"); },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, cannot be loaded from",
        ": the file does not exist"}},
      {"spectrum file is a directory",
       [](const fs::path& d) {
         fs::remove(d / "hbooks/lam.hbook");
         fs::create_directory(d / "hbooks/lam.hbook");
       },
       {"hbooks/lam.hbook", "histogram 99", "the file cannot be read (Is a directory)"}},
      {"no 99 in the file",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) { s.HBOOK1(98, "other", 10, 0.0f, 1.0f, 0.0f); });
       },
       {"hbooks/lam.hbook", "histogram 99", "the file holds no histogram 99"}},
      {"99 only in a subdirectory",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) { s.HBOOK1(98, "other", 10, 0.0f, 1.0f, 0.0f); });
         const std::string text = read_bytes(d / "hbooks/lam.hbook");
         hbook::testing::bytes b(text.begin(), text.end());
         hbook::testing::add_subdirectory(b, "spectra", 5);
         hbook::testing::add_subdirectory(b, "old", 9);
         write_text(d / "hbooks/lam.hbook", std::string(b.begin(), b.end()));
       },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, cannot be loaded from",
        ": the file's top directory holds no histogram 99, and the run reads no subdirectory "
        "(the file has SPECTRA, OLD); run stopped"}},
      {"99 damaged in the file",
       [](const fs::path& d) { set_bank_word(d / "hbooks/lam.hbook", 99, "HID1", 2, 0); },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, cannot be loaded from",
        ": it is damaged in the file ("}},
      {"99 packed in the file",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) { s.HBOOK1(99, "spectrum", 9, 0.0f, 25.0f, 0.0f); });
         pack_20_bins(d / "hbooks/lam.hbook", 99);
       },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, in",
        " has packed contents, which cannot be drawn from; run stopped"}},
      {"99 axis from NaN",
       [](const fs::path& d) { set_axis(d / "hbooks/lam.hbook", 99, nan_value, 25.0f); },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, in",
        " has an unusable axis: 25 bins from nan to 25 (a draw needs finite edges in rising "
        "order and a bin width above 0 that single precision holds); run stopped"}},
      {"99 axis to infinity",
       [](const fs::path& d) { set_axis(d / "hbooks/lam.hbook", 99, 0.0f, inf_value); },
       {"hbooks/lam.hbook", "histogram 99", " has an unusable axis: 25 bins from 0 to inf ("}},
      {"99 axis of no width",
       [](const fs::path& d) { set_axis(d / "hbooks/lam.hbook", 99, 5.0f, 5.0f); },
       {"hbooks/lam.hbook", "histogram 99", " has an unusable axis: 25 bins from 5 to 5 ("}},
      {"99 a bin wider than single precision holds",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) {
           s.HBOOK1(99, "spectrum", 1, -3.0e38f, 3.0e38f, 0.0f);
           s.HF1(99, 0.0f, 1.0f);
         });
       },
       {"hbooks/lam.hbook", "histogram 99", " has an unusable axis: 1 bin from -3e+38 to 3e+38 ("}},
      {"99 holds only wavelengths above 20 A",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) {
           s.HBOOK1(99, "spectrum", 250, 0.0f, 25.0f, 0.0f);
           s.HF1(99, 24.95f, 100.0f);
         });
       },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, in",
        " gives no wavelength that the run keeps: its non-empty bins cover 24.9 to 25 A, and "
        "the run keeps 1 to 20 A; run stopped"}},
      {"99 holds only wavelengths below 1 A",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) {
           s.HBOOK1(99, "spectrum", 25, -25.0f, 0.0f, 0.0f);
           for (int b = 1; b <= 25; ++b) s.HF1(99, b - 25.5f, 1.0f);
         });
       },
       {"hbooks/lam.hbook", "histogram 99",
        " gives no wavelength that the run keeps: its non-empty bins cover -25 to 0 A, and the "
        "run keeps 1 to 20 A; run stopped"}},
      // Kinds the store loads only to carry them.
      {"99 a profile",
       [](const fs::path& d) { copy_renumbered("carried-kinds/prof0.hbook", 161, 99, d / "hbooks/lam.hbook"); },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, in",
        " is a profile histogram, which cannot be drawn from; run stopped"}},
      {"99 with variable bin widths",
       [](const fs::path& d) { copy_renumbered("carried-kinds/vb.hbook", 161, 99, d / "hbooks/lam.hbook"); },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, in",
        " is a histogram with variable bin widths, which cannot be drawn from; run stopped"}},
      {"99 two-dimensional after HMINIM and HMAXIM",
       [](const fs::path& d) { copy_renumbered("carried-kinds/maxmin.hbook", 161, 99, d / "hbooks/lam.hbook"); },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, in", "is not one-dimensional; run stopped"}},
      {"99 two-dimensional",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) {
           s.HBOOK2(99, "spectrum", 5, 0.0f, 25.0f, 5, 0.0f, 1.0f, 0.0f);
           s.HF2(99, 3.0f, 0.5f, 1.0f);
         });
       },
       {"hbooks/lam.hbook", "histogram 99, the wavelength spectrum, in", "is not one-dimensional"}},
      {"99 negative bin",
       [](const fs::path& d) { write_lam(d, [](hbook::store& s) { spectrum_with_bin3(s, -1.0f); }); },
       {"hbooks/lam.hbook", "histogram 99", "has a negative bin: bin 3 holds -1"}},
      {"99 NaN bin",
       [](const fs::path& d) { write_lam(d, [](hbook::store& s) { spectrum_with_bin3(s, nan_value); }); },
       {"hbooks/lam.hbook", "histogram 99", "has a bin that is not a finite number: bin 3 holds nan"}},
      {"99 infinite bin",
       [](const fs::path& d) { write_lam(d, [](hbook::store& s) { spectrum_with_bin3(s, inf_value); }); },
       {"hbooks/lam.hbook", "histogram 99", "has a bin that is not a finite number: bin 3 holds inf"}},
      {"99 all zero",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) { s.HBOOK1(99, "spectrum", 25, 0.0f, 25.0f, 0.0f); });
       },
       {"hbooks/lam.hbook", "histogram 99", "has no positive sum: bins 1 to 25 sum to 0"}},
      {"99 sum beyond single precision",
       [](const fs::path& d) {
         write_lam(d, [](hbook::store& s) {
           s.HBOOK1(99, "spectrum", 25, 0.0f, 25.0f, 0.0f);
           for (int b = 1; b <= 25; ++b) s.HF1(99, b - 0.5f, 3.0e38f);
         });
       },
       {"hbooks/lam.hbook", "histogram 99",
        "has no finite sum: bins 1 to 25 sum to more than single precision holds"}},
      {"no S(q,w) file", [](const fs::path& d) { fs::remove(d / "hbooks/sqw.hbook"); },
       {"hbooks/sqw.hbook",
        "histogram 699, the q distribution of the liquid-helium kinematics, cannot be loaded from",
        ": the file does not exist"}},
      {"no 699 in the file",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HDELET(699); }); },
       {"hbooks/sqw.hbook", "histogram 699", "the file holds no histogram 699"}},
      {"699 a profile",
       [](const fs::path& d) {
         set_bank_word(d / "hbooks/sqw.hbook", 699, "HID1", 0, 1 | 1 << 7);  // a profile
       },
       {"hbooks/sqw.hbook", "histogram 699, the q distribution of the liquid-helium kinematics, in",
        " is a profile histogram, which cannot be drawn from; run stopped"}},
      {"699 axis reversed",
       [](const fs::path& d) { set_axis(d / "hbooks/sqw.hbook", 699, 0.1f, 0.0f); },
       {"hbooks/sqw.hbook", "histogram 699",
        " has an unusable axis: 100 bins from 0.1 to 0 (a draw needs finite edges in rising "
        "order and a bin width above 0 that single precision holds); run stopped"}},
      {"699 axis to infinity",
       [](const fs::path& d) { set_axis(d / "hbooks/sqw.hbook", 699, 0.0f, inf_value); },
       {"hbooks/sqw.hbook", "histogram 699", " has an unusable axis: 100 bins from 0 to inf ("}},
      {"699 two-dimensional",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(699);
           s.HBOOK2(699, "q", 100, 0.0f, 0.1f, 2, 0.0f, 1.0f, 0.0f);
           s.HF2(699, 0.05f, 0.5f, 1.0f);
         });
       },
       {"hbooks/sqw.hbook", "histogram 699", "is not one-dimensional"}},
      {"699 negative bin",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HF1(699, 0.0405f, -1.0e12f); }); },
       {"hbooks/sqw.hbook", "histogram 699", "has a negative bin: bin 41 holds"}},
      {"699 NaN bin",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HF1(699, 0.0405f, nan_value); }); },
       {"hbooks/sqw.hbook", "histogram 699", "not a finite number: bin 41 holds nan"}},
      {"699 infinite bin",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HF1(699, 0.0995f, -inf_value); }); },
       {"hbooks/sqw.hbook", "histogram 699", "not a finite number: bin 100 holds -inf"}},
      {"699 all zero",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(699);
           s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
         });
       },
       {"hbooks/sqw.hbook"},
       "main_EUp: histogram 699, the q distribution of the liquid-helium kinematics, in "
       "DIR/hbooks/sqw.hbook has no positive sum: bins 1 to 100 sum to 0; run stopped\n"},
      {"699 empty in the bins the draw copies",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(699);
           s.HBOOK1(699, "q", 200, 0.0f, 0.2f, 0.0f);
           s.HF1(699, 0.15f, 1.0f);
         });
       },
       {"hbooks/sqw.hbook", "histogram 699",
        "has no positive sum: bins 1 to 100 sum to 0, and the draw uses no other bins"}},
      {"699 gives no positive q",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { flat_qdist(s, -0.1f, 0.0f); }); },
       {"hbooks/sqw.hbook"},
       "main_EUp: histogram 699, the q distribution of the liquid-helium kinematics, in "
       "DIR/hbooks/sqw.hbook gives no q above 0; the run draws q <= 0 again, so no pre-draw "
       "would find a q; run stopped\n"},
      // Bins of 1e4 from q = 3e6: the copy of bin 0 alone starts at 2.99e6.
      {"699 gives q above 0 only beyond the slice numbers",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { flat_qdist(s, 3.0e6f, 4.0e6f); }); },
       {"hbooks/sqw.hbook"},
       "main_EUp: histogram 699, the q distribution of the liquid-helium kinematics, in "
       "DIR/hbooks/sqw.hbook gives no q that has an S(q,w) slice: the run draws q <= 0 again, "
       "and every q above 0 it gives is too large for a slice number (INT(1000 q + 700) beyond "
       "2147483647); run stopped\n"},
      {"slices missing",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(715);
           for (int id = 790; id <= 799; ++id) s.HDELET(id);
         });
       },
       {"hbooks/sqw.hbook", "S(q,w) slices of",
        "that a q drawn from histogram 699 can address (700-799) are missing or cannot be drawn "
        "from: missing 715, 790-799; run stopped"}},
      {"slices only in a subdirectory",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           for (int id = 700; id <= 799; ++id) s.HDELET(id);
         });
         const std::string text = read_bytes(d / "hbooks/sqw.hbook");
         hbook::testing::bytes b(text.begin(), text.end());
         hbook::testing::add_subdirectory(b, "slices", 5);
         write_text(d / "hbooks/sqw.hbook", std::string(b.begin(), b.end()));
       },
       {"hbooks/sqw.hbook",
        "(700-799) are missing or cannot be drawn from: missing 700-799 in the file's top "
        "directory, and the run reads no subdirectory (the file has SLICES); run stopped"}},
      {"only the last slice addressed missing",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { s.HDELET(799); }); },
       {"hbooks/sqw.hbook", "(700-799) are missing or cannot be drawn from: missing 799; run "
                            "stopped"}},
      {"a slice that is packed",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(742);
           s.HBOOK1(742, "slice", 9, -0.5f, 0.5f, 0.0f);
         });
         pack_20_bins(d / "hbooks/sqw.hbook", 742);
       },
       {"hbooks/sqw.hbook", "(700-799)", ": with packed contents 742; run stopped"}},
      {"a slice whose sum overflows",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(760);
           s.HBOOK1(760, "slice", 20, -0.5f, 0.5f, 0.0f);
           for (int b = 1; b <= 20; ++b) s.HF1(760, -0.5f + (b - 0.5f) * 0.05f, 3.0e38f);
         });
       },
       {"hbooks/sqw.hbook", "(700-799)",
        ": whose sum overflows single precision 760; run stopped"}},
      {"slices on unusable axes",
       [](const fs::path& d) {
         set_axis(d / "hbooks/sqw.hbook", 720, -0.5f, inf_value);
         set_axis(d / "hbooks/sqw.hbook", 721, nan_value, 0.5f);
         set_axis(d / "hbooks/sqw.hbook", 750, 0.5f, -0.5f);
       },
       {"hbooks/sqw.hbook", "(700-799)", ": with an unusable axis 720-721, 750; run stopped"}},
      {"every slice to infinity",
       [](const fs::path& d) {
         for (int id = 700; id <= 799; ++id) set_axis(d / "hbooks/sqw.hbook", id, -0.5f, inf_value);
       },
       {"hbooks/sqw.hbook", "(700-799)", ": with an unusable axis 700-799; run stopped"}},
      {"slices that are a profile, of variable bin widths, a 2-D with projections",
       [](const fs::path& d) {
         copy_renumbered("carried-kinds/prof0.hbook", 161, 742, d / "prof.hbook");
         copy_renumbered("carried-kinds/vb.hbook", 161, 743, d / "vb.hbook");
         copy_renumbered("carried-kinds/prox.hbook", 161, 744, d / "prox.hbook");
         write_sqw(d, [&](hbook::store& s) {
           for (std::int32_t id : {742, 743, 744}) s.HDELET(id);
           s.HRGET(742, (d / "prof.hbook").string(), "");
           s.HRGET(743, (d / "vb.hbook").string(), "");
           s.HRGET(744, (d / "prox.hbook").string(), "");
         });
       },
       {"hbooks/sqw.hbook", "(700-799)",
        ": profiles or with variable bin widths 742-743; not one-dimensional 744; run stopped"}},
      {"a two-dimensional slice",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(742);
           s.HBOOK2(742, "slice", 20, -0.5f, 0.5f, 2, 0.0f, 1.0f, 0.0f);
           s.HF2(742, 0.0f, 0.5f, 1.0f);
         });
       },
       {"hbooks/sqw.hbook", "(700-799)", ": not one-dimensional 742; run stopped"}},
      {"slices that cannot be drawn from",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(743);
           s.HDELET(744);
           s.HDELET(745);
           s.HDELET(746);
           book_slice(s, 743, 5, -1.0f);
           book_slice(s, 744, 20, nan_value);
           book_slice(s, 745, 1, inf_value);
           s.HBOOK1(746, "slice", 20, -0.5f, 0.5f, 0.0f);
         });
       },
       {"hbooks/sqw.hbook", "(700-799)",
        ": with a negative bin 743; with a bin that is not a finite number 744-745; "
        "with no positive sum 746; run stopped"}},
      {"slices numbered like result histograms",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           flat_qdist(s, 0.0f, 0.4f);
           for (int id = 800; id <= 1100; ++id) book_slice(s, id);
         });
       },
       {"hbooks/sqw.hbook", "(700-1100)",
        ": numbered like a result histogram 1001-1002, 1005, 1012; run stopped"}},
      // Result numbers are named as such alone, missing or not.
      {"slices numbered like result histograms, not in the file",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           flat_qdist(s, 0.0f, 0.4f);
           for (int id = 800; id <= 999; ++id) book_slice(s, id);
         });
       },
       {"hbooks/sqw.hbook", "(700-1100)",
        ": missing 1000, 1003-1004, 1006-1011, 1013-1100; numbered like a result histogram "
        "1001-1002, 1005, 1012; run stopped"}},
      // The last bin ends at 0.3015: the last q lies in slice 1001.
      {"a reach ending at the first result number",
       [](const fs::path& d) {
         write_sqw(d, [](hbook::store& s) {
           flat_qdist(s, 0.0f, 0.3015f);
           for (int id = 800; id <= 1000; ++id) book_slice(s, id);
         });
       },
       {"hbooks/sqw.hbook", "(700-1001)", ": numbered like a result histogram 1001; run stopped"}},
      // A list names six ranges at most, then counts the rest: q = k 320000
      // (k = 1..6) and q = k 280000 (k = 1..7) have slices, none in the file.
      {"six slices addressed, all missing",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { sparse_qdist(s, 1.024e7f); }); },
       {"hbooks/sqw.hbook"},
       "main_EUp: S(q,w) slices of DIR/hbooks/sqw.hbook that a q drawn from histogram 699 can "
       "address (320000700, 640000700, 960000700, 1280000700, 1600000700, 1920000700) are missing "
       "or cannot be drawn from: missing 320000700, 640000700, 960000700, 1280000700, 1600000700, "
       "1920000700; run stopped\n"},
      {"seven slices addressed, all missing",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { sparse_qdist(s, 8.96e6f); }); },
       {"hbooks/sqw.hbook"},
       "main_EUp: S(q,w) slices of DIR/hbooks/sqw.hbook that a q drawn from histogram 699 can "
       "address (280000700, 560000700, 840000700, 1120000700, 1400000700, 1680000700 and 1 more "
       "range) are missing or cannot be drawn from: missing 280000700, 560000700, 840000700, "
       "1120000700, 1400000700, 1680000700 and 1 more range; run stopped\n"},
      // Axes that reach far beyond the slices: the search stops at the 1101
      // smallest slice numbers addressed (the file holds 101 histograms).
      // Bins of the copies: bin 0 from -X to 0, empty; bin 1 from 0 to X,
      // every q > 0 of the draws, q = single(u 2^-24 X) (2^-25 X for u = 0).
      // With X = 1e4 they lie less than a slice apart: every slice from 700.
      {"699 on an axis to 1e4 1/A",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { one_bin_qdist(s, 1.0e4f); }); },
       {"hbooks/sqw.hbook"},
       "main_EUp: S(q,w) slices of DIR/hbooks/sqw.hbook that a q drawn from histogram 699 can "
       "address (700-1800, and further slices above 1800, not checked) are missing or cannot be "
       "drawn from: missing 800-1000, 1003-1004, 1006-1011, 1013-1800; numbered like a result "
       "histogram 1001-1002, 1005, 1012; run stopped\n"},
      // With X = 1e6 about 60 slices apart: 729 (u = 0), 759, 819, ...; u = 39
      // gives 3024, a result number, and u = 1100 the last one kept.
      {"699 on an axis to 1e6 1/A",
       [](const fs::path& d) { write_sqw(d, [](hbook::store& s) { one_bin_qdist(s, 1.0e6f); }); },
       {"hbooks/sqw.hbook"},
       "main_EUp: S(q,w) slices of DIR/hbooks/sqw.hbook that a q drawn from histogram 699 can "
       "address (729, 759, 819, 878, 938, 998 and 1095 more ranges up to 66265, and further "
       "slices above 66265, not checked) are missing or cannot be drawn from: missing 819, 878, "
       "938, 998, 1057, 1117 and 1092 more ranges; numbered like a result histogram 3024; run "
       "stopped\n"},
  };

  for (const refusal& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path dir = make_temp_dir();
    write_inputs(dir);
    write_sqw(dir);
    row.inputs(dir);
    const auto before = dir_listing(dir);
    const run_result r = run_in(dir, 3, start);
    EXPECT_EQ(r.status, 1);
    const std::string& file = row.said.front();
    EXPECT_EQ(r.error.rfind("main_EUp: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(file), std::string::npos) << r.error;
    for (const std::string& s : row.said) EXPECT_NE(r.error.find(s), std::string::npos) << r.error;
    if (!row.whole.empty()) {
      EXPECT_EQ(r.error, std::regex_replace(row.whole, std::regex("DIR"), dir.string()));
    }
    EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 1) << r.error;
    EXPECT_TRUE(r.error.ends_with("; run stopped\n")) << r.error;

    // Stopped before the report file: nothing on the console, no file left.
    EXPECT_EQ(r.console, std::vector<std::string>{});
    EXPECT_EQ(dir_listing(dir), before);
    fs::remove_all(dir);
  }
}

// A search that keeps only the smallest numbers finds those of the whole
// reach (the two bins of the table of slices below, the axes to 1e4 and
// 1e6 1/A of the refusals above), and says whether there are more; on an
// axis to 1e4 1/A it keeps its time and memory to that count, where the
// whole reach, slices 700 to 10000700 from 101 copies, would take minutes
// and gigabytes.
TEST(InputChecks, SearchOfTheSmallestSliceNumbers) {
  using driver::id_range;
  struct row {
    const char* what;
    std::function<void(hbook::store&)> book;
    std::int64_t most;
    std::vector<id_range> ids;
    bool more;
  };
  const auto two_bins = [](hbook::store& s) {
    s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
    s.HF1(699, 0.0095f, 1.0f);
    s.HF1(699, 0.0895f, 1.0f);
  };
  const row rows[] = {
      {"fewer than there are", two_bins, 12, {{700, 710}, {745, 745}}, true},
      {"all but one", two_bins, 18, {{700, 710}, {745, 750}, {789, 789}}, true},
      {"exactly as many", two_bins, 19, {{700, 710}, {745, 750}, {789, 790}}, false},
      {"more than there are", two_bins, 20, {{700, 710}, {745, 750}, {789, 790}}, false},
      {"one", two_bins, 1, {{700, 700}}, true},
      {"an axis to 1e4 1/A", [](hbook::store& s) { one_bin_qdist(s, 1.0e4f); }, 1101,
       {{700, 1800}}, true},
      {"an axis to 1e6 1/A", [](hbook::store& s) { one_bin_qdist(s, 1.0e6f); }, 4,
       {{729, 729}, {759, 759}, {819, 819}, {878, 878}}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    qdist_store q(r.book);
    const driver::slice_reach reach = driver::predraw_slice_ids(q.s, r.most);
    EXPECT_EQ(reach.ids, r.ids);
    EXPECT_EQ(reach.more, r.more);
  }
}

// The search keeps its time to the count it keeps, however far the axis
// reaches: on the axes to 1e4 and 1e6 1/A of the refusals above, where the
// whole reach would take minutes, start-up refuses the slices within a few
// seconds of CPU time. Run in a child under that limit, a search that no
// longer cuts is ended by SIGXCPU (or, taking gigabytes, by its memory
// limit) and fails the test instead of slowing it.
TEST(InputChecks, SearchOnAnAxisFarBeyondTheSlicesEndsWithinACpuLimit) {
  constexpr rlim_t cpu_seconds = 10;
  constexpr rlim_t memory_bytes = rlim_t(4) << 30;
  for (const float x : {1.0e4f, 1.0e6f}) {
    SCOPED_TRACE(x);
    const fs::path dir = make_temp_dir();
    write_inputs(dir);
    write_sqw(dir, [x](hbook::store& s) { one_bin_qdist(s, x); });
    const run_result r = run_in_child([&] {
      hang_guard();
      std::signal(SIGXCPU, SIG_DFL);
      sigset_t xcpu;
      ::sigemptyset(&xcpu);
      ::sigaddset(&xcpu, SIGXCPU);
      ::sigprocmask(SIG_UNBLOCK, &xcpu, nullptr);
      const rlimit cpu{cpu_seconds, cpu_seconds + 1}, memory{memory_bytes, memory_bytes};
      if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_AS, &memory) != 0) {
        run_result failed;
        failed.status = 100;
        failed.error = "setrlimit failed";
        return failed;
      }
      return run_in(dir, 3, start);
    });
    EXPECT_EQ(r.status, 1) << "-1: the child was ended by a signal";
    EXPECT_EQ(r.error.rfind("main_EUp: S(q,w) slices of " + (dir / "hbooks/sqw.hbook").string() +
                                " that a q drawn from histogram 699 can address (",
                            0),
              0u)
        << r.error;
    fs::remove_all(dir);
  }
}

// Sound inputs pass the checks and the run goes on to its end: those of the
// fixtures and of the sample set, and inputs on the edge of a refusal.
TEST(InputChecks, SoundInputsPass) {
  struct sound {
    const char* what;
    std::function<void(const fs::path&)> inputs;
  };
  const sound rows[] = {
      {"fixture inputs", [](const fs::path& d) { write_inputs(d); }},
      {"sample inputs",
       [](const fs::path& d) {
         textout::memory_sink log;
         sample_inputs::write_sample_inputs(d, log);
       }},
      // A copy takes bins 0 to 100 at most: what lies beyond is not drawn.
      {"699 with a NaN bin beyond those a copy takes",
       [](const fs::path& d) {
         write_inputs(d);
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(699);
           s.HBOOK1(699, "q", 200, 0.0f, 0.2f, 0.0f);
           for (int b = 1; b <= 100; ++b) s.HF1(699, (b - 0.5f) * 0.001f, 1.0f + b);
           s.HF1(699, 0.1495f, nan_value);
           book_slice(s, 800);  // the last bin reaches q = 0.1 by rounding
         });
       }},
      // One bin from 20 to 21 A: the numbers up to 2^-20 draw 20 A exactly
      // (20 + r rounds to 20), the one wavelength of it the run keeps.
      {"a spectrum whose only kept wavelength is 20 A",
       [](const fs::path& d) {
         write_inputs(d);
         write_lam(d, [](hbook::store& s) {
           s.HBOOK1(99, "spectrum", 1, 20.0f, 21.0f, 0.0f);
           s.HF1(99, 20.5f, 1.0f);
         });
       }},
      // Its draws reach q = 0.1 by rounding: slices 799 and 800.
      {"699 with only the last bin a copy takes",
       [](const fs::path& d) {
         write_inputs(d);
         write_sqw(d, [](hbook::store& s) {
           s.HDELET(699);
           s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
           s.HF1(699, 0.0995f, 1.0f);
           book_slice(s, 800);
         });
       }},
  };
  for (const sound& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path dir = make_temp_dir();
    row.inputs(dir);
    const run_result r = run_in(dir, 2000, start);
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(fs::exists(dir / "h4435.hbook"));
    fs::remove_all(dir);
  }
}

// Slices on a w axis of 20 to 30 1/ps (a unit slip): no neutron of the
// spectrum finds a final energy with a scattering angle. The run stops at
// the tenth neutron dropped, each of them having written at most a few
// lines, and the report file says why; no histogram file is written.
TEST(InputChecks, SlicesNoNeutronCanUseStopTheRunEarly) {
  const fs::path dir = make_temp_dir();
  write_inputs(dir);
  write_sqw(dir);
  for (int id = 700; id <= 799; ++id) set_axis(dir / "hbooks/sqw.hbook", id, 20.0f, 30.0f);
  const run_result r = run_in(dir, 100000, start);
  EXPECT_EQ(r.status, 1);
  const std::string lead =
      "main_EUp: run stopped: 10 of the 10 neutrons that entered a liquid half found no allowed "
      "(q, w) in 10000 redraws each from the S(q,w) slices of " +
      (dir / "hbooks/sqw.hbook").string() + " (entry energies ";
  EXPECT_EQ(r.error.substr(0, lead.size()), lead);
  EXPECT_TRUE(r.error.ends_with(" meV)\n")) << r.error;
  int drops = 0, negatives = 0;
  for (const std::string& l : r.console) {
    drops += l.rfind("  1st tar, no q,w allowed", 0) == 0 || l.rfind("  2nd tar, no q,w allowed", 0) == 0;
    negatives += l.rfind("  1st tar, ep1<0 ", 0) == 0 || l.rfind("  2nd tar, ep2<0 ", 0) == 0;
  }
  EXPECT_EQ(drops, 10);
  EXPECT_LE(negatives, 10 * (driver::predraw_ep_lines + 1));
  const auto report = read_lines(dir / "xportWUp-0203-0905.o");
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), " run stopped: " + r.error.substr(23, r.error.size() - 24));
  EXPECT_FALSE(fs::exists(dir / "h4435.hbook"));
  fs::remove_all(dir);
}

// Slices of 0.05 1/A and above on a w axis of 20 to 30 1/ps: no neutron is
// dropped, since lower q serve, but nearly every pre-draw draws such slices
// first. The lines on them stop at the run's bound, and the run ends with
// one line that counts the rest, on the console and on standard error; its
// results and status stay as they are.
TEST(InputChecks, SlicesOnAWrongAxisWriteABoundedConsole) {
  const fs::path dir = make_temp_dir();
  write_inputs(dir);
  write_sqw(dir);
  for (int id = 750; id <= 799; ++id) set_axis(dir / "hbooks/sqw.hbook", id, 20.0f, 30.0f);
  const run_result r = run_in(dir, 20000, start);
  EXPECT_EQ(r.status, 0);
  std::int64_t lines = 0;
  for (const std::string& l : r.console) {
    lines += l.rfind("  1st tar, ep1<0 ", 0) == 0 || l.rfind("  2nd tar, ep2<0 ", 0) == 0;
    EXPECT_EQ(l.find("no q,w allowed"), std::string::npos) << l;
  }
  EXPECT_EQ(lines, driver::predraw_run_lines);
  const std::regex end(
      "kinematics pre-draw: ([0-9]+) of ([0-9]+) pre-draws drew a negative final energy, "
      "([0-9]+) times in all, from slices (7[0-9][0-9])-799; ([0-9]+) lines on them were "
      "left out after the first 1000");
  std::smatch m;
  const std::string err_line = r.error.substr(0, r.error.size() - 1);
  ASSERT_EQ(r.error.substr(0, 10), "main_EUp: ") << r.error;
  ASSERT_TRUE(std::regex_match(err_line.begin() + 10, err_line.end(), m, end)) << r.error;
  EXPECT_LE(std::stoll(m[4]), 750);  // sound slices too, for neutrons of low energy
  EXPECT_GT(std::stoll(m[3]), std::stoll(m[5]));
  EXPECT_LE(std::stoll(m[1]), std::stoll(m[2]));
  ASSERT_FALSE(r.console.empty());
  EXPECT_EQ(r.console.back(), " " + err_line.substr(10));
  EXPECT_TRUE(fs::exists(dir / "h4435.hbook"));
  fs::remove_all(dir);
}

// A run that its event loop stops after the lines on negative final
// energies reached their bound still ends its console with the line that
// counts the rest, and says it on standard error before why it stopped.
// Slice 750 (q of 0.050 to 0.051 1/A, the only q of 699) draws w of about
// 9.7 1/ps (a loss of 6.4 meV) four times in five, else a gain of 0.2 meV.
// Neutrons of 3.6 to 3.7 A find a gain after a few losses that leave them a
// negative final energy; one in a hundred is of 10 A, for which neither
// closes a triangle with q: the tenth of those stops the run.
TEST(InputChecks, RunStoppedInItsEventLoopEndsWithTheLineOnLinesLeftOut) {
  const fs::path dir = make_temp_dir();
  write_inputs(dir);
  write_lam(dir, [](hbook::store& s) {
    s.HBOOK1(99, "spectrum", 200, 0.0f, 20.0f, 0.0f);
    s.HF1(99, 3.65f, 99.0f);
    s.HF1(99, 10.05f, 1.0f);
  });
  fs::remove(dir / "hbooks/sqw.hbook");
  write_hbook(dir / "hbooks/sqw.hbook", [](hbook::store& s) {
    s.HBOOK1(699, "q distribution", 100, 0.0f, 0.1f, 0.0f);
    s.HF1(699, 0.0505f, 1.0f);
    // The slices that a copy of 699 ending below its filled bin can address
    // too (it is drawn from uniformly).
    for (int id = 700; id <= 751; ++id) {
      s.HBOOK1(id, "slice", 250, -0.32f, 9.68f, 0.0f);
      s.HF1(id, -0.3f, 1.0f);
      s.HF1(id, 9.66f, 4.0f);
    }
  });
  const run_result r = run_in(dir, 100000, start);
  EXPECT_EQ(r.status, 1);
  std::int64_t lines = 0;
  for (const std::string& l : r.console)
    lines += l.rfind("  1st tar, ep1<0 ", 0) == 0 || l.rfind("  2nd tar, ep2<0 ", 0) == 0;
  EXPECT_EQ(lines, driver::predraw_run_lines);

  const std::regex said(
      "main_EUp: (kinematics pre-draw: [0-9]+ of ([0-9]+) pre-draws drew a negative final energy, "
      "[0-9]+ times in all, from slices 750; [0-9]+ lines on them were left out after the first "
      "1000)\n"
      "main_EUp: run stopped: 10 of the ([0-9]+) neutrons that entered a liquid half found no "
      "allowed \\(q, w\\) in 10000 redraws each from the S\\(q,w\\) slices of [^\n]*\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.error, m, said)) << r.error;
  EXPECT_EQ(m[2], m[3]);  // the same pre-draws counted
  ASSERT_FALSE(r.console.empty());
  EXPECT_EQ(r.console.back(), " " + m[1].str());
  const auto report = read_lines(dir / "xportWUp-0203-0905.o");
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back().rfind(" run stopped: 10 of the ", 0), 0u) << report.back();
  EXPECT_FALSE(fs::exists(dir / "h4435.hbook"));
  fs::remove_all(dir);
}

// The run draws its slices from the S(q,w) file as it was checked: one
// replaced in the middle of the run, here by a file without slices, changes
// nothing.
TEST(InputChecks, TheRunDrawsFromTheFilesAsChecked) {
  const fs::path dir = make_temp_dir();
  write_inputs(dir);
  const auto run_with = [&](bool replace) {
    textout::memory_sink console, unit17;
    textout::scoped_unit c(textout::scoped_unit::which::console, console);
    textout::scoped_unit u(textout::scoped_unit::which::unit17, unit17);
    auto ctx = std::make_unique<driver::run_context>(config_in(dir, 3000, start));
    auto st = std::make_unique<driver::run_state>();
    driver::run_startup(*ctx, *st);
    if (replace) {
      write_sqw(dir, [](hbook::store& s) {
        for (int id = 700; id <= 799; ++id) s.HDELET(id);
      });
      ctx->input_files->expire();  // as after a file written by the run
    }
    driver::book_result_histograms(*ctx, *st);
    driver::run_events(*ctx, *st);
    ctx.reset();
    fs::remove(dir / "xportWUp-0203-0905.o");
    return std::make_pair(console.lines, st->targets.wuptarin);
  };
  const auto [kept, entered_kept] = run_with(false);
  const auto [replaced, entered_replaced] = run_with(true);
  EXPECT_GT(entered_kept, 100.0);
  EXPECT_EQ(entered_replaced, entered_kept);
  EXPECT_EQ(replaced, kept);
  fs::remove_all(dir);
}

// The slices of the q > 0 a pre-draw can draw from each copy of the q
// distribution, a copy that holds nothing drawn from uniformly over its
// bins. The expected numbers were found by drawing through the store's
// HRNDM1, for every copy (bins 0 to 0..100), with every number the histogram
// generator gives (u 2^-24 and 2^-25), once by hand: 1.7e9 draws an input,
// each copy's first draw after a draw from another histogram, as in a run.
TEST(InputChecks, SlicesThePreDrawCanAddress) {
  using driver::id_range;
  struct reach_case {
    const char* what;
    std::function<void(hbook::store&)> book;
    std::vector<id_range> ids;
  };
  const auto sample_qdist = [](hbook::store& s) {
    const fs::path dir = make_temp_dir();
    textout::memory_sink log;
    sample_inputs::write_sample_inputs(dir, log);
    s.HRGET(699, (dir / "hbooks/sqw.hbook").string(), "");
    fs::remove_all(dir);
  };
  // 699 booked again with bin b set to value(b, its contents).
  const auto rebook = [](hbook::store& s, const std::function<float(int, float)>& value) {
    const hbook::histogram q = *s.find(699);
    s.HDELET(699);
    s.HBOOK1(699, "q", q.nx, q.xmin, q.xmax, 0.0f);
    for (int b = 1; b <= q.nx; ++b) {
      const float x = q.xmin + (b - 0.5f) * (q.xmax - q.xmin) / q.nx;
      s.HF1(699, x, value(b, q.contents[std::size_t(b)]));
    }
  };
  // The sample q distribution with only the bins `keep` takes.
  const auto sample_bins = [&](const std::function<bool(int)>& keep) {
    return [=](hbook::store& s) {
      sample_qdist(s);
      rebook(s, [&](int b, float v) { return keep(b) ? v : 0.0f; });
    };
  };
  // Bins 11 to 90 emptied, and with `ones` every other bin set to 1.
  const auto empty_bins_11_to_90 = [&](hbook::store& s, bool ones) {
    rebook(s, [&](int b, float v) { return b >= 11 && b <= 90 ? 0.0f : ones ? 1.0f : v; });
  };
  const reach_case cases[] = {
      // Bins 0.001 wide from 0: bin b addresses slice 699 + b, and its upper
      // edge 700 + b only where a draw can round to it.
      {"the real library's q distribution",
       [](hbook::store& s) { s.HRGET(699, std::string(LHE_FIXTURES_DIR) + "/sqw-like.hbook", ""); },
       {{700, 799}}},
      {"the sample q distribution: its last bin reaches q = 0.1", sample_qdist, {{700, 800}}},
      // Half the weight in bin 10, half in bin 90. The number 1/2 equals the
      // cumulative value of bins 10 to 89: the search stops at one of them,
      // which one depending on the copy's length, and the draw gives the
      // lower edge of the next (slices 710 and 745 to 750). The upper edge
      // of bin 90 is reached by rounding (790). The copies of bins 0 to 9 or
      // fewer hold nothing: drawn from uniformly, from -0.001 to 0.009 at
      // most (700 to 708).
      {"two bins, 1/2 each",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
         s.HF1(699, 0.0095f, 1.0f);
         s.HF1(699, 0.0895f, 1.0f);
       },
       {{700, 710}, {745, 750}, {789, 790}}},
      // Five bins: the cumulative values are numbers of the generator, and a
      // draw of exactly such a number stops in the run of empty bins behind
      // it, which for the many copies covers the whole gap up to bin 34. The
      // empty copies of up to bin 16 give 700 to 715.
      {"five bins",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
         for (const auto& [b, w] : {std::pair{17, 32.0f}, {18, 1.0f}, {20, 8.0f}, {34, 4.0f}, {62, 16.0f}})
           s.HF1(699, (b - 0.5f) * 0.001f, w);
       },
       {{700, 750}, {761, 762}}},
      // The sample q distribution with bins 11 to 90 emptied: one or two
      // numbers of the generator stop inside the empty run at the copies of
      // 91 to 100 bins.
      {"the sample q distribution without bins 11 to 90",
       [&](hbook::store& s) {
         sample_qdist(s);
         empty_bins_11_to_90(s, false);
       },
       {{700, 709}, {745, 745}, {747, 747}, {749, 749}, {790, 800}}},
      {"the same with every other bin 1",
       [&](hbook::store& s) {
         sample_qdist(s);
         empty_bins_11_to_90(s, true);
       },
       {{700, 709}, {745, 750}, {790, 800}}},
      // q <= 0 is drawn again: only the upper half has slices.
      {"across q = 0", [](hbook::store& s) { flat_qdist(s, -0.05f, 0.05f); }, {{700, 750}}},
      // Bin 5 of 0.01 straddles q = 0; the last q drawn lies just below
      // 0.045 (a draw never reaches the upper edge of the last bin here).
      {"a wide bin across q = 0",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 9, -0.045f, 0.045f, 0.0f);
         for (int b = 1; b <= 9; ++b) s.HF1(699, -0.05f + 0.01f * b, 1.0f);
       },
       {{700, 744}}},
      // Nothing below bin 80: the copies of up to bin 79 are drawn from
      // uniformly, up to q = 0.079 (700 to 778).
      {"empty below bin 80",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 100, 0.0f, 0.1f, 0.0f);
         for (int b = 80; b <= 100; ++b) s.HF1(699, (b - 0.5f) * 0.001f, 1.0f);
       },
       {{700, 800}}},
      // Bins 0.01 wide, bin b from 2 on holding b * 6e-8 of the weight: a
      // few numbers each, whose q lie more than a slice apart. Bin 3 holds
      // three at every copy, q = 0.02249999903, 0.02499999851, 0.02749999985
      // (722, 724, 727), and 723, 725 and 726 are not drawn.
      {"wide bins of a few numbers each",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 10, 0.0f, 0.1f, 0.0f);
         s.HF1(699, 0.005f, 1.0f);
         for (int b = 2; b <= 10; ++b) s.HF1(699, (b - 0.5f) * 0.01f, b * 6e-8f);
       },
       {{700, 709}, {714, 714}, {719, 719}, {722, 722}, {724, 724}, {727, 727}, {729, 729},
        {732, 732}, {734, 735}, {737, 737}, {739, 739}, {742, 742}, {744, 744}, {747, 747},
        {749, 749}, {751, 751}, {753, 754}, {756, 756}, {758, 759}, {761, 764}, {766, 774},
        {776, 779}, {781, 798}}},
      // Copies that hold nothing are drawn from uniformly over their bins:
      // below bin 100 every copy of the sample q distribution without its
      // other bins, and those of the low entry energies without bins 1 to 20
      // or with bin 50 alone.
      {"the sample q distribution with bin 100 alone",
       sample_bins([](int b) { return b == 100; }), {{700, 800}}},
      {"the sample q distribution without bins 1 to 20",
       sample_bins([](int b) { return b > 20; }), {{700, 800}}},
      {"the sample q distribution with bin 50 alone",
       sample_bins([](int b) { return b == 50; }), {{700, 750}}},
      // Bins of 2^-9 from -1/8: bin 64 ends at q = 0 exactly and holds half
      // the weight, bin 70 (711 to 713) the other half. The number 1/2 stops
      // the search in the empty bins between, and the draw gives a lower
      // edge: q = 0 for the copies of bins 0 to 73 and 0 to 85, drawn again
      // (no slice 700), 1 to 5 times 2^-9 for others (701 to 709).
      {"weight below q = 0 and nothing just above it",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 128, -0.125f, 0.125f, 0.0f);
         s.HF1(699, -0.001f, 1.0f);
         s.HF1(699, 0.013f, 1.0f);
       },
       {{701, 701}, {703, 703}, {705, 705}, {707, 707}, {709, 709}, {711, 713}}},
      // An axis from q = 0.05, bins 0.001 wide: the copy of bin 0 alone holds
      // nothing and is drawn from flat one bin width below the axis, from
      // 0.049, so that it reaches slice 749, below the 750 to 850 of the rest.
      {"an axis above q = 0", [](hbook::store& s) { flat_qdist(s, 0.05f, 0.15f); }, {{749, 850}}},
      // Two bins of 4e6 from -4e6, the second with 2^-19 of the weight: 32
      // numbers, q = k 125000 (k = 1..32), of which those of k = 18 on lie
      // beyond the slice numbers (above about 2.147e6) and have none.
      {"q beyond the slice numbers",
       [](hbook::store& s) {
         s.HBOOK1(699, "q", 2, -4.0e6f, 4.0e6f, 0.0f);
         s.HF1(699, -2.0e6f, 1.0f);
         s.HF1(699, 2.0e6f, 0x1p-19f);
       },
       {{125000700, 125000700}, {250000700, 250000700}, {375000700, 375000700},
        {500000700, 500000700}, {625000700, 625000700}, {750000700, 750000700},
        {875000700, 875000700}, {1000000700, 1000000700}, {1125000700, 1125000700},
        {1250000700, 1250000700}, {1375000700, 1375000700}, {1500000700, 1500000700},
        {1625000700, 1625000700}, {1750000700, 1750000700}, {1875000700, 1875000700},
        {2000000700, 2000000700}, {2125000700, 2125000700}}},
  };
  for (const reach_case& c : cases) {
    SCOPED_TRACE(c.what);
    qdist_store q(c.book);
    ASSERT_NE(q.s.find(699), nullptr);
    const std::vector<std::int32_t> before = q.s.ids();
    const driver::slice_reach reach = driver::predraw_slice_ids(q.s);
    EXPECT_EQ(reach.ids, c.ids);
    EXPECT_FALSE(reach.more);
    EXPECT_TRUE(reach.positive_q);
    EXPECT_EQ(q.s.ids(), before);  // the copies are gone again
    EXPECT_EQ(q.rndm.state(), ranlux::rndm_generator().state());  // no number drawn
    EXPECT_TRUE(q.console.lines.empty());
  }
}

}  // namespace
