// What the reader must do with any bytes at all: refuse them with a
// format_error or decode every key into a histogram or a message, without
// touching memory it does not own. Every histogram it returns must go out
// through the writer and come back unchanged: as the banks it was read
// with, and built from its fields.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "hbook/rzfile.h"

namespace hbook::fuzz {

inline bool same(const histogram& a, const histogram& b) {
  if (a.id != b.id || a.dim != b.dim || a.what != b.what || a.kbits != b.kbits || a.title != b.title || a.nx != b.nx ||
      a.ny != b.ny || a.entries != b.entries || a.contents.size() != b.contents.size() ||
      a.errors.size() != b.errors.size())
    return false;
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  for (std::size_t k = 0; k < a.contents.size(); ++k)
    if (bits(a.contents[k]) != bits(b.contents[k])) return false;
  for (std::size_t k = 0; k < a.errors.size(); ++k)
    if (bits(a.errors[k]) != bits(b.errors[k])) return false;
  return bits(a.xmin) == bits(b.xmin) && bits(a.xmax) == bits(b.xmax) && bits(a.ymin) == bits(b.ymin) &&
         bits(a.ymax) == bits(b.ymax) && bits(a.xfactor) == bits(b.xfactor) && bits(a.yfactor) == bits(b.yfactor) &&
         bits(a.hmin) == bits(b.hmin) && bits(a.hmax) == bits(b.hmax);
}

// Returns normally or aborts (a fault the fuzzer reports).
inline void check_file(std::span<const std::uint8_t> data) {
  std::vector<histogram> read;
  std::vector<std::shared_ptr<const std::vector<std::uint32_t>>> words;
  try {
    const rz::file f(data);
    for (const rz::key_entry& k : f.keys()) {
      rz::object o = f.decode(k);
      if (o.k == rz::object::kind::histogram) {
        read.push_back(std::move(o.h));
        words.push_back(o.words);
        if (!words.back()) std::abort();
      } else if (o.message.empty()) {
        std::abort();  // a refusal must say why
      }
    }
  } catch (const rz::format_error& e) {
    if (!*e.what()) std::abort();
    return;
  }
  std::vector<const histogram*> ptrs;
  std::vector<const std::vector<std::uint32_t>*> banks;
  for (std::size_t k = 0; k < read.size(); ++k) {
    ptrs.push_back(&read[k]);
    banks.push_back(words[k].get());
  }
  for (const bool as_read : {true, false}) {
    const rz::image img = as_read ? rz::write_file(ptrs, 0, banks) : rz::write_file(ptrs, 0);
    const rz::file back(img.bytes);
    std::size_t n = 0;
    for (const histogram& h : read) {
      bool skipped = false;
      for (const auto& s : img.skipped) skipped = skipped || s.first == h.id;
      if (skipped) continue;  // (ids may repeat; a skipped one is not checked)
      if (n >= back.keys().size()) std::abort();
      const rz::object o = back.decode(back.keys()[n++]);
      if (o.k != rz::object::kind::histogram) std::abort();
      if (!same(o.h, h)) std::abort();
    }
    if (n != back.keys().size()) std::abort();
  }
}

}  // namespace hbook::fuzz
