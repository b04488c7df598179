// The banks of one object of a histogram file: decoding them into a
// histogram, and the object's words that the writer puts back, in the
// layout of the writer's memory. rzfile.cpp reads and writes the records,
// the directory and the keys around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hbook/histogram.h"
#include "hbook/rzfile.h"

namespace hbook::rz {

// Decodes the words of one object: NWTAB, NWBK, LENTRY, the relocation table
// and the bank material. A histogram keeps `words` as the banks it was read
// with (object::words). Throws format_error for a damaged object.
object decode_object(std::vector<std::uint32_t> words, std::int32_t id);

// Where the banks of one histogram sit in the writer's memory: from
// `bottom` up to `top`, the header bank at `header_address`.
struct placed {
  std::uint32_t header_address = 0;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
};

// Addresses as a fresh store of 2,000,000 words lays the banks out: the
// first histogram ends at the top, the next one below it. Any consistent
// scheme reads back the same; this one reproduces the library's files word
// for word.
inline constexpr std::uint32_t store_top = 0x1E716E;
inline constexpr std::uint32_t directory_link = 0x1E7591;  // the memory directory's link to the first histogram

// Below, `banks` are the words of the object that `h` was read with, when it
// goes out as read, or nullptr.

// Why `h` cannot go into a file; empty when it can.
std::string histogram_problem(const histogram& h, const std::vector<std::uint32_t>* banks);

// Places the banks of `h` just below `top` (from the top again when they
// do not fit above the floor).
placed place(const histogram& h, const std::vector<std::uint32_t>* banks, std::uint32_t top);

// The object's words of `h` placed at `at`, its header linked to `next`
// (the next histogram's header, 0 for the last) and `origin` (the link word
// that points to it): `banks` put back, every one at its width with its
// links moved to the new addresses, or else built from the fields of `h`.
std::vector<std::uint32_t> object_words_of(const histogram& h, const std::vector<std::uint32_t>* banks,
                                           const placed& at, std::uint32_t next, std::uint32_t origin);

}  // namespace hbook::rz
