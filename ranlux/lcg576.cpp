#include "ranlux/lcg576.h"

namespace ranlux::lcg576 {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// m = 2^576 - 2^240 + 1 (2^240 is bit 48 of limb 3).
constexpr number modulus = {{1, 0, 0, 0xffff000000000000u, ~u64{0}, ~u64{0}, ~u64{0},
                             ~u64{0}, ~u64{0}}};
// a = b^-1 mod m = m - (m-1)/b = 2^576 - 2^552 - 2^240 + 2^216 + 1.
constexpr number inverse_base = {{1, 0, 0, 0xffff000001000000u, ~u64{0}, ~u64{0}, ~u64{0},
                                  ~u64{0}, 0xfffffeffffffffffu}};

bool less_than(const number& x, const number& y) {
  for (int i = 8; i >= 0; --i)
    if (x.limb[i] != y.limb[i]) return x.limb[i] < y.limb[i];
  return false;
}

void subtract(number& x, const number& y) {
  u64 borrow = 0;
  for (int i = 0; i < 9; ++i) {
    const u128 d = u128{x.limb[i]} - y.limb[i] - borrow;
    x.limb[i] = static_cast<u64>(d);
    borrow = static_cast<u64>(d >> 64) & 1;
  }
}

// v >> 336 of a 9-limb value into limbs 0..3 (336 = 5 limbs + 16 bits).
void shift_down_336(const u64* v, u64* out) {
  for (int i = 0; i < 3; ++i) out[i] = (v[5 + i] >> 16) | (v[6 + i] << 48);
  out[3] = v[8] >> 16;
}

// Fold a value r + top * 2^576 (top small, signed) to [0, m), using
// 2^576 = 2^240 - 1 (mod m).
number fold(u64 r[9], i128 top) {
  while (top != 0) {
    i128 acc = 0;
    for (int i = 0; i < 9; ++i) {
      acc += r[i];
      if (i == 0) acc -= top;
      if (i == 3) acc += top * (i128{1} << 48);
      r[i] = static_cast<u64>(acc);
      acc >>= 64;
    }
    top = acc;
  }
  number z;
  for (int i = 0; i < 9; ++i) z.limb[i] = r[i];
  if (!less_than(z, modulus)) subtract(z, modulus);
  return z;
}

}  // namespace

number mul_mod(const number& x, const number& y) {
  // Schoolbook product, 18 limbs.
  u64 p[18] = {};
  for (int i = 0; i < 9; ++i) {
    u64 carry = 0;
    const u64 xi = x.limb[i];
    for (int j = 0; j < 9; ++j) {
      const u128 t = u128{xi} * y.limb[j] + p[i + j] + carry;
      p[i + j] = static_cast<u64>(t);
      carry = static_cast<u64>(t >> 64);
    }
    p[i + 9] = carry;
  }
  // P = lo + hi 2^576 = lo + hi 2^240 - hi. Split hi 2^240 again at 2^576:
  // t_lo = (hi 2^240) mod 2^576, t_hi = hi >> 336, t_hi 2^576 = t_hi 2^240 - t_hi.
  const u64* lo = p;
  const u64* hi = p + 9;
  u64 t_lo[9] = {0, 0, 0, hi[0] << 48};
  for (int k = 4; k < 9; ++k) t_lo[k] = (hi[k - 3] << 48) | (hi[k - 4] >> 16);
  u64 t_hi[4];
  shift_down_336(hi, t_hi);
  u64 t_hi_up[9] = {0, 0, 0, t_hi[0] << 48};  // t_hi 2^240, below 2^480
  for (int k = 4; k < 7; ++k) t_hi_up[k] = (t_hi[k - 3] << 48) | (t_hi[k - 4] >> 16);
  t_hi_up[7] = t_hi[3] >> 16;
  t_hi_up[8] = 0;

  u64 r[9];
  i128 acc = 0;
  for (int i = 0; i < 9; ++i) {
    acc += i128{lo[i]} + t_lo[i] + t_hi_up[i];
    acc -= hi[i];
    if (i < 4) acc -= t_hi[i];
    r[i] = static_cast<u64>(acc);
    acc >>= 64;
  }
  return fold(r, acc);
}

number steps_multiplier(std::uint64_t k) {
  number result;
  result.limb[0] = 1;
  number base = inverse_base;
  for (; k != 0; k >>= 1) {
    if (k & 1) result = mul_mod(result, base);
    base = mul_mod(base, base);
  }
  return result;
}

number back_24_multiplier() {
  // b^24 = b^10 - 1 = 2^240 - 1 (mod m).
  number z;
  z.limb[0] = z.limb[1] = z.limb[2] = ~u64{0};
  z.limb[3] = (u64{1} << 48) - 1;
  return z;
}

number to_lcg(const std::uint32_t w[24], std::uint32_t carry) {
  // Eight 24-bit words fill three limbs exactly.
  u64 y[9];
  for (int g = 0; g < 3; ++g) {
    const std::uint32_t* v = w + 8 * g;
    y[3 * g] = u64{v[0]} | u64{v[1]} << 24 | u64{v[2]} << 48;
    y[3 * g + 1] = u64{v[2]} >> 16 | u64{v[3]} << 8 | u64{v[4]} << 32 | u64{v[5]} << 56;
    y[3 * g + 2] = u64{v[5]} >> 8 | u64{v[6]} << 16 | u64{v[7]} << 40;
  }
  u64 h[4];
  shift_down_336(y, h);
  // Z = Y - H + c: never negative, at most m.
  u64 r[9];
  i128 acc = carry;
  for (int i = 0; i < 9; ++i) {
    acc += y[i];
    if (i < 4) acc -= h[i];
    r[i] = static_cast<u64>(acc);
    acc >>= 64;
  }
  return fold(r, acc);
}

bool from_lcg(const number& z, std::uint32_t w[24]) {
  const u64* v = z.limb;
  u64 zh[4];
  shift_down_336(v, zh);
  // Zl + Zh over the low 336 bits decides whether H is Zh or Zh + 1.
  u64 s[6];
  u64 carry = 0;
  for (int i = 0; i < 6; ++i) {
    const u64 zl = i < 5 ? v[i] : (v[5] & 0xffff);
    const u128 t = u128{zl} + (i < 4 ? zh[i] : 0) + carry;
    s[i] = static_cast<u64>(t);
    carry = static_cast<u64>(t >> 64);
  }
  const u64 up = s[5] >> 16;  // 0 or 1
  // Y = Z + Zh + up.
  u64 y[9];
  u128 t = up;
  for (int i = 0; i < 9; ++i) {
    t += u128{v[i]} + (i < 4 ? zh[i] : 0);
    y[i] = static_cast<u64>(t);
    t >>= 64;
  }
  // Low fourteen words L = Y mod 2^336.
  bool all_zero_above_bit0 = (y[0] >> 1) == 0, all_ones = y[0] == ~u64{0};
  for (int i = 1; i < 5; ++i) {
    all_zero_above_bit0 = all_zero_above_bit0 && y[i] == 0;
    all_ones = all_ones && y[i] == ~u64{0};
  }
  all_zero_above_bit0 = all_zero_above_bit0 && (y[5] & 0xffff) == 0;
  all_ones = all_ones && (y[5] & 0xffff) == 0xffff;

  for (int g = 0; g < 3; ++g) {
    const u64* l = y + 3 * g;
    std::uint32_t* o = w + 8 * g;
    constexpr u64 mask = 0xffffff;
    o[0] = static_cast<std::uint32_t>(l[0] & mask);
    o[1] = static_cast<std::uint32_t>((l[0] >> 24) & mask);
    o[2] = static_cast<std::uint32_t>((l[0] >> 48 | l[1] << 16) & mask);
    o[3] = static_cast<std::uint32_t>((l[1] >> 8) & mask);
    o[4] = static_cast<std::uint32_t>((l[1] >> 32) & mask);
    o[5] = static_cast<std::uint32_t>((l[1] >> 56 | l[2] << 8) & mask);
    o[6] = static_cast<std::uint32_t>((l[2] >> 16) & mask);
    o[7] = static_cast<std::uint32_t>(l[2] >> 40);
  }
  return !(all_zero_above_bit0 || all_ones);
}

std::uint32_t steps_24(std::uint32_t w[48], std::uint32_t c) {
  std::int32_t borrow = static_cast<std::int32_t>(c);
  for (int k = 0; k < 24; ++k) {
    std::int32_t d =
        static_cast<std::int32_t>(w[14 + k]) - static_cast<std::int32_t>(w[k]) - borrow;
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += 1 << 24;
    w[24 + k] = static_cast<std::uint32_t>(d);
  }
  return static_cast<std::uint32_t>(borrow);
}

void block_words(const number& z, std::uint32_t w[48]) {
  std::uint32_t c = 0;
  if (!from_lcg(z, w)) {
    // The newest words are not settled by z alone: take any state 24 steps
    // earlier; its next 24 raw steps are the true words here, carry included.
    from_lcg(mul_mod(z, back_24_multiplier()), w);
    c = steps_24(w, 0);
    for (int k = 0; k < 24; ++k) w[k] = w[24 + k];
  }
  steps_24(w, c);
}

}  // namespace ranlux::lcg576
