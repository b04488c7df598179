// One histogram of the store, as the store and the file reader/writer share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hbook {

// What a fill reads and writes comes first, within one cache line.
struct alignas(64) histogram {
  std::int32_t id = 0;
  int dim = 1;               // 1 or 2
  std::int32_t entries = 0;  // -1 once converted to cumulative form
  // Status bit 5: loaded by HRGET and not converted by a draw since (a fill
  // keeps it). HRPUT writes it into the header bank's status word.
  bool from_file = false;
  // Kinds the store loads only to carry them to its file: their bins are not
  // counts over equal bins, so it neither fills them, draws from them nor
  // copies them.
  enum class kind : std::uint8_t { plain, profile, variable_bins };
  kind what = kind::plain;
  // The store holds the banks it was read with for it (store.h).
  bool banks_held = false;

  // x binning (single precision, as booked)
  std::int32_t nx = 0;
  float xmin = 0.0f;
  float xmax = 0.0f;
  // y binning (2-D only)
  std::int32_t ny = 0;
  float ymin = 0.0f;
  float ymax = 0.0f;

  // Contents, single precision, including underflow and overflow.
  // 1-D: contents[i], i = 0 (underflow) .. nx+1 (overflow).
  // 2-D: contents[j * (nx + 2) + i], i = 0..nx+1, j = 0..ny+1 (logical order,
  //      y rising; the file stores rows from the top down).
  std::vector<float> contents;
  // Per-bin errors, the bank of them when the histogram has one (empty
  // otherwise): the sum of squared weights of each bin inside the range.
  // 1-D: bin i at [i - 1]; 2-D: cell (i, j) at [(j - 1) * nx + (i - 1)],
  // y rising.
  std::vector<float> errors;

  // Header status bits (bit 1: 1-D, bit 2: 2-D, ...), as booked or as read.
  // Bit 9 (0x100, errors asked for) and the bank are independent: a 1-D
  // histogram given errors has both; a 2-D one may have the bank without
  // the bit, or the bit without a bank, and keeps either shape.
  std::int32_t kbits = 0;
  std::int32_t nbits = 32; // bits per channel (contents word 1); < 32 is packed
  float xfactor = 0.0f;    // nx / (xmax - xmin), header word 6 (not used for filling;
                           // bins_per_unit() of the axis, as booking stores it)
  float yfactor = 0.0f;    // ny / (ymax - ymin), 2-D header word 10
  std::string title;       // trailing blanks dropped at booking, leading kept

  // Further header/statistics words kept so a file round-trips unchanged.
  // A 2-D header keeps HMINIM's value in word 6 and HMAXIM's in word 10,
  // in place of the axis factors, when its minimum-set or maximum-set bit
  // says so (the factor then reads 0).
  float hmin = 0.0f, hmax = 0.0f, norm = 0.0f;  // 1-D header words 7..9
  float scale = 0.0f;                           // 2-D header word 11
  float sumw_abs = 0.0f, sumw2 = 0.0f;          // contents words 3, 4
  double sumwx = 0.0, sumwx2 = 0.0;             // contents words 5-6, 7-8
  // The store's search guide for the draw while the contents are still the
  // cumulative form it was made for (not part of the file).
  const std::uint16_t* draw_guide = nullptr;
  // What the banks it was read with occupy beyond structure_words(): the
  // banks this program does not write (the first entries, a function,
  // projections, ...), less what packed contents save. The store counts
  // them while it holds those banks for it; 0 otherwise.
  std::int32_t banks_extra_words = 0;

  float& cell(int i, int j) { return contents[static_cast<std::size_t>(j) * (nx + 2) + i]; }
  float cell(int i, int j) const { return contents[static_cast<std::size_t>(j) * (nx + 2) + i]; }
};

// Title length in whole 4-character words, as the header stores it.
inline std::int64_t title_words(const histogram& h) {
  return (static_cast<std::int64_t>(h.title.size()) + 3) / 4;
}

// An axis's stored factor nx / (xmax - xmin) as booking computes it: the
// quotient formed in double and rounded to single once. Files of other
// builds may hold a neighbouring float, or 0 (the reader allows both).
inline float bins_per_unit(std::int32_t n, float lo, float hi) {
  return static_cast<float>(static_cast<double>(n) /
                            (static_cast<double>(hi) - static_cast<double>(lo)));
}

// How messages name a kind the store only carries.
inline const char* kind_text(histogram::kind k) {
  return k == histogram::kind::profile ? "profile histogram" : "histogram with variable bin widths";
}

// Cells of the errors bank: the bins inside the range.
inline std::int64_t error_cells(const histogram& h) {
  return h.dim == 2 ? static_cast<std::int64_t>(h.nx) * h.ny : h.nx;
}

// Words the histogram occupies in the store (header word 2, NTOT): the data
// of the header and contents banks plus their bank overhead. Measured on
// files of the real library: 1-D nx + title words + 42, 2-D
// (nx+2)(ny+2) + title words + 42; an errors bank adds its cells and the
// 10 words of a bank without links.
inline std::int64_t structure_words(const histogram& h) {
  const std::int64_t errors = h.errors.empty() ? 0 : error_cells(h) + 10;
  if (h.dim == 2) {
    return (static_cast<std::int64_t>(h.nx) + 2) * (static_cast<std::int64_t>(h.ny) + 2) +
           title_words(h) + 42 + errors;
  }
  return static_cast<std::int64_t>(h.nx) + title_words(h) + 42 + errors;
}

// Words the store counts for a histogram: for one whose banks as read it
// holds, what those occupy, counted as structure_words() counts the banks
// this program writes (their words less 2); otherwise structure_words().
inline std::int64_t store_words(const histogram& h) { return structure_words(h) + h.banks_extra_words; }

}  // namespace hbook
