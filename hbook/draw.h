// The arithmetic of HRNDM1, shared by the store's draws and by callers that
// must know what a draw can give without drawing (and without taking a
// number from the store's generator).
#pragma once

#include <cstdint>

#include "hbook/histogram.h"

namespace hbook {

// Single-precision result of a quotient formed in double: the width of one
// of n equal bins from lo to hi.
inline float bin_width(float lo, float hi, std::int64_t n) {
  return static_cast<float>((static_cast<double>(hi) - static_cast<double>(lo)) /
                            static_cast<double>(n));
}

// Binary search of r among the cumulative values c[below+1 .. above-1]: an
// exact hit gives that bin, otherwise the largest bin whose value lies below
// r (`below` if none).
inline std::int32_t cumulative_bin(const float* c, std::int32_t below, std::int32_t above,
                                   float r) {
  while (above - below > 1) {
    const std::int32_t mid = (below + above) / 2;
    const bool lt = r < c[mid];
    const bool gt = r > c[mid];
    if (!lt && !gt) return mid;  // exact hit (or an unordered value)
    // Past the hit test exactly one of lt and gt holds. r is random, so a
    // branch here would mispredict half the time: select by mask instead
    // (the compiler turns the plain conditional into branches).
    const std::int32_t take_above = -static_cast<std::int32_t>(lt);
    above = (mid & take_above) | (above & ~take_above);
    below = (mid & ~take_above) | (below & take_above);
  }
  return below;
}

// The value drawn for r in bin k+1 of cumulative values c on bins of width
// xwid from xmin: linear inside the bin, evaluated in double and rounded
// once; the bin's lower edge when it holds nothing.
inline float value_in_bin(const float* c, std::int32_t k, float xmin, float xwid, float r) {
  const double ck = c[k];
  const double dy = static_cast<double>(c[k + 1]) - ck;
  const double w = xwid;
  double x;
  if (dy > 0.0) {
    x = (static_cast<double>(xmin) + ((static_cast<double>(r) - ck) * w) / dy) +
        w * static_cast<double>(k);
  } else {
    x = static_cast<double>(xmin) + w * static_cast<double>(k);
  }
  return static_cast<float>(x);
}

// In place, as the first draw converts them: cells 1..n become their running
// sum divided by the total, cell 0 becomes 0, cell n+1 stays. With a zero
// total the bins are first set to 1, so that draws are uniform over the
// range; returns whether that was so.
bool to_cumulative(float* c, std::int32_t n);

// The total that conversion divides by: c[1] + ... + c[n], summed as it
// sums them and rounded to single (0 for n < 1).
float cumulative_total(const float* c, std::int32_t n);

// What HRNDM1 gives for the uniform number r from the 1-D histogram h, whose
// contents are in cumulative form.
inline float draw_value(const histogram& h, float r) {
  const float* c = h.contents.data();
  const std::int32_t k = cumulative_bin(c, 0, h.nx + 1, r);
  return value_in_bin(c, k, h.xmin, bin_width(h.xmin, h.xmax, h.nx), r);
}

}  // namespace hbook
