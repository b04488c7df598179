// The subtract-with-borrow generator x_n = x_{n-10} - x_{n-24} - c (base
// b = 2^24) seen as a multiplicative LCG modulo m = b^24 - b^10 + 1.
//
// With the state at time n written oldest word first, Y = sum_j x_{n-24+j} b^j,
// its newest ten words H = Y div b^14 and the carry c_{n-1}, the value
//   Z_n = Y - H + c_{n-1}
// lies in [0, m], and the recurrence turns into the exact identity
//   b Z_{n+1} - Z_n = x_n m.
// Hence Z_{n+1} = Z_n b^-1 (mod m) and Z_{n+k} = a^k Z_n with a = b^-1 =
// m - (m-1)/b: k raw steps are one multiplication. The identity also shows
// that the whole future (x_n = (b Z_{n+1} - Z_n)/m, ...) depends on Z_n alone.
//
// Back from Z to words: Y - (Y div b^14) + c = Z has the solution with
// c = 0, Y = Z + Zh + [Zl + Zh >= b^14] (Zh, Zl: Z split at b^14). Several
// (Y, c) can share one Z; all give the same future, but a stored word matters
// in its own right when it pads a small number. Two solutions differ at most
// by one in their low fourteen words unless those words of Y are 0, 1 or
// b^14 - 1; outside these cases the newest ten words are the true ones.
//
// A state Y is kept packed: word j (24 bits) at bit 24 j of a 576-bit number.
#pragma once

#include <cstdint>

namespace ranlux::lcg576 {

// A 576-bit number, 64-bit limbs, least significant first.
struct number {
  std::uint64_t limb[9] = {};
  friend bool operator==(const number&, const number&) = default;
};

// x * y mod m, in [0, m). Inputs may be any values below 2^576.
number mul_mod(const number& x, const number& y);

// a^k mod m: multiplies an LCG value forward by k raw steps.
number steps_multiplier(std::uint64_t k);

// b^24 mod m = b^10 - 1: multiplies an LCG value back by 24 raw steps.
number back_24_multiplier();

// 24 words (oldest first, each below 2^24) packed, and back.
number pack(const std::uint32_t w[24]);
void unpack(const number& y, std::uint32_t w[24]);
inline std::uint32_t word(const number& y, int j) {
  const int bit = 24 * j, i = bit / 64, s = bit % 64;
  std::uint64_t v = y.limb[i] >> s;
  if (s > 40) v |= y.limb[i + 1] << (64 - s);
  return static_cast<std::uint32_t>(v & 0xffffff);
}

// Z of the packed state y with carry (0 or 1), reduced to [0, m).
number to_lcg(const number& y, std::uint32_t carry);

// The carry-0 packed state with value z (z < m). Returns false when its
// newest ten words cannot be trusted (the low fourteen are 0, 1 or all ones).
bool from_lcg(const number& z, number& y);

// The 24 raw numbers that follow state y with `carry`, packed (number k is
// word k); `carry` becomes the carry after them.
number next_24(const number& y, std::uint32_t& carry);

// The state that raw steps reach with value z (< m), packed in y with its
// newest ten words true, and the 24 numbers that follow, packed in x. The
// word nine raw steps before number k is word(y, 15 + k) for k < 9 and
// word(x, k - 9) after.
void block_at(const number& z, number& y, number& x);

}  // namespace ranlux::lcg576
