#include "ranlux/lcg576.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ranlux::lcg576 {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

// Add and subtract with carry: the adc/sbb chains where the machine has them.
#if defined(__x86_64__)
[[gnu::always_inline]] inline unsigned char add_c(unsigned char c, u64 a, u64 b, u64& out) {
  unsigned long long o;
  c = _addcarry_u64(c, a, b, &o);
  out = o;
  return c;
}
[[gnu::always_inline]] inline unsigned char sub_b(unsigned char c, u64 a, u64 b, u64& out) {
  unsigned long long o;
  c = _subborrow_u64(c, a, b, &o);
  out = o;
  return c;
}
#else
inline unsigned char add_c(unsigned char c, u64 a, u64 b, u64& out) {
  const u128 t = u128{a} + b + c;
  out = static_cast<u64>(t);
  return static_cast<unsigned char>(t >> 64);
}
inline unsigned char sub_b(unsigned char c, u64 a, u64 b, u64& out) {
  const u128 t = u128{a} - b - c;
  out = static_cast<u64>(t);
  return static_cast<unsigned char>((t >> 64) & 1);
}
#endif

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
[[gnu::always_inline]] inline void shift_down_336(const u64* v, u64* out) {
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) out[i] = (v[5 + i] >> 16) | (v[6 + i] << 48);
  out[3] = v[8] >> 16;
}

// r + top 2^576 (top small) to [0, m), with 2^576 = 2^240 - 1 (mod m).
number fold(const u64 r[9], u64 top) {
  number z;
  for (int i = 0; i < 9; ++i) z.limb[i] = r[i];
  // Add top (2^240 - 1) = top 2^240 - top, limb by limb; one more round
  // (almost never) when that carries out of 2^576.
  for (;;) {
    const u64 mask = 0 - static_cast<u64>(top != 0);
    const u64 v[4] = {0 - top, mask, mask, ((top << 48) - 1) & mask};
    unsigned char c = 0;
#pragma GCC unroll 9
    for (int i = 0; i < 9; ++i) c = add_c(c, z.limb[i], i < 4 ? v[i] : 0, z.limb[i]);
    if (c == 0) break;
    top = 1;
  }
  // z >= m needs the top five limbs all ones: rare, checked first.
  if (z.limb[8] == ~u64{0} && !less_than(z, modulus)) subtract(z, modulus);
  return z;
}

constexpr u64 low48 = (u64{1} << 48) - 1;
constexpr u64 low32 = (u64{1} << 32) - 1;

// a - b - borrow over n limbs (mod 2^64n); returns the borrow out.
template <int n>
[[gnu::always_inline]] inline unsigned char sub_limbs(u64* a, const u64* b, unsigned char borrow) {
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) borrow = sub_b(borrow, a[i], b[i], a[i]);
  return borrow;
}

}  // namespace

number mul_mod(const number& x, const number& y) {
  // Product by columns: each column's sum of 128-bit products in a
  // three-limb accumulator (c0, c1, c2), fully unrolled.
  u64 p[18];
  u64 c0 = 0, c1 = 0, c2 = 0;
#pragma GCC unroll 17
  for (int k = 0; k < 17; ++k) {
#pragma GCC unroll 9
    for (int i = 0; i < 9; ++i) {
      const int j = k - i;
      if (j < 0 || j > 8) continue;
#if defined(__x86_64__)
      u64 lo, hi;
      asm("mulq %3" : "=a"(lo), "=d"(hi) : "a"(x.limb[i]), "rm"(y.limb[j]));
      asm("addq %3, %0\n\tadcq %4, %1\n\tadcq $0, %2"
          : "+r"(c0), "+r"(c1), "+r"(c2)
          : "r"(lo), "r"(hi)
          : "cc");
#else
      const u128 t = u128{x.limb[i]} * y.limb[j];
      const unsigned char c = add_c(0, c0, static_cast<u64>(t), c0);
      c2 += add_c(c, c1, static_cast<u64>(t >> 64), c1);
#endif
    }
    p[k] = c0;
    c0 = c1;
    c1 = c2;
    c2 = 0;
  }
  p[17] = c0;

  // P = lo + hi 2^576 = lo - hi + hi 2^240 (mod m). Split hi = L + H 2^336:
  // hi 2^240 = L 2^240 + H 2^576 = (L + H) 2^240 - H. So
  //   P = lo + (L + H) 2^240 + 2m - (hi + H)   (2m keeps it positive)
  // below 2^579; its part above 2^576 folds once more the same way.
  const u64* lo = p;
  const u64* hi = p + 9;
  u64 h[4];
  shift_down_336(hi, h);
  u64 q[6];  // L + H, below 2^337
  unsigned char c = 0;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) c = add_c(c, hi[i], h[i], q[i]);
  c = add_c(c, hi[4], 0, q[4]);
  q[5] = (hi[5] & 0xffff) + c;
  // (L + H) 2^240: three limbs and 48 bits up.
  u64 s[10] = {0, 0, 0, q[0] << 48};
#pragma GCC unroll 5
  for (int k = 4; k < 9; ++k) s[k] = (q[k - 3] << 48) | (q[k - 4] >> 16);
  s[9] = q[5] >> 16;
  // + lo, + 2m = 2^577 - 2^241 + 2.
  constexpr u64 twice_m[10] = {2, 0, 0, 0xfffe000000000000u, ~u64{0}, ~u64{0},
                               ~u64{0}, ~u64{0}, ~u64{0}, 1};
  c = 0;
#pragma GCC unroll 9
  for (int i = 0; i < 9; ++i) c = add_c(c, s[i], lo[i], s[i]);
  s[9] += c;
  c = 0;
#pragma GCC unroll 10
  for (int i = 0; i < 10; ++i) c = add_c(c, s[i], twice_m[i], s[i]);
  // - (hi + H).
  u64 d[10];
  c = 0;
#pragma GCC unroll 9
  for (int i = 0; i < 9; ++i) c = add_c(c, hi[i], i < 4 ? h[i] : 0, d[i]);
  d[9] = c;
  c = 0;
#pragma GCC unroll 10
  for (int i = 0; i < 10; ++i) c = sub_b(c, s[i], d[i], s[i]);
  return fold(s, s[9]);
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

number pack(const std::uint32_t w[24]) {
  // Eight 24-bit words fill three limbs exactly.
  number y;
#pragma GCC unroll 3
  for (int g = 0; g < 3; ++g) {
    const std::uint32_t* v = w + 8 * g;
    u64* l = y.limb + 3 * g;
    l[0] = u64{v[0]} | u64{v[1]} << 24 | u64{v[2]} << 48;
    l[1] = u64{v[2]} >> 16 | u64{v[3]} << 8 | u64{v[4]} << 32 | u64{v[5]} << 56;
    l[2] = u64{v[5]} >> 8 | u64{v[6]} << 16 | u64{v[7]} << 40;
  }
  return y;
}

void unpack(const number& y, std::uint32_t w[24]) {
  if constexpr (std::endian::native == std::endian::little) {
    // Word k is bytes 3k..3k+2 of the limbs.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(y.limb);
#pragma GCC unroll 23
    for (int k = 0; k < 23; ++k) {
      std::uint32_t v;
      std::memcpy(&v, bytes + 3 * k, 4);
      w[k] = v & 0xffffff;
    }
    std::uint32_t v;
    std::memcpy(&v, bytes + 68, 4);
    w[23] = v >> 8;
  } else {
    for (int k = 0; k < 24; ++k) w[k] = word(y, k);
  }
}

number to_lcg(const number& y, std::uint32_t carry) {
  u64 h[4];
  shift_down_336(y.limb, h);
  // Z = Y - H + c: never negative, at most m.
  u64 r[9];
  unsigned char b = 0;
  for (int i = 0; i < 9; ++i) b = sub_b(b, y.limb[i], i < 4 ? h[i] : 0, r[i]);
  unsigned char c = add_c(0, r[0], carry, r[0]);
  for (int i = 1; i < 9; ++i) c = add_c(c, r[i], 0, r[i]);
  return fold(r, 0);
}

bool from_lcg(const number& z, number& y) {
  const u64* v = z.limb;
  u64 zh[4];
  shift_down_336(v, zh);
  // Zl + Zh over the low 336 bits decides whether H is Zh or Zh + 1; only
  // the carry into bit 336 matters.
  u64 sum;
  unsigned char c = 0;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) c = add_c(c, v[i], zh[i], sum);
  c = add_c(c, v[4], 0, sum);
  const u64 up = ((v[5] & 0xffff) + c) >> 16;  // 0 or 1
  // Y = Z + Zh + up.
  c = add_c(0, v[0], up, y.limb[0]);
#pragma GCC unroll 8
  for (int i = 1; i < 9; ++i) c = add_c(c, v[i], 0, y.limb[i]);
  c = 0;
#pragma GCC unroll 9
  for (int i = 0; i < 9; ++i) c = add_c(c, y.limb[i], i < 4 ? zh[i] : 0, y.limb[i]);
  // Low fourteen words L = Y mod 2^336: unsettled when L <= 1 or all ones.
  const u64* l = y.limb;
  const u64 l5 = l[5] & 0xffff;
  const u64 any_above_bit0 = (l[0] >> 1) | l[1] | l[2] | l[3] | l[4] | l5;
  const u64 all_ones = l[0] & l[1] & l[2] & l[3] & l[4] & (l5 | ~u64{0xffff});
  return any_above_bit0 != 0 && all_ones != ~u64{0};
}

// The 24 steps as three multi-word subtractions: numbers 0..9 are the
// newest ten words minus the oldest ten minus the carry, with the borrow
// running from word to word exactly as the carry does; numbers 10..19 are
// numbers 0..9 minus words 10..19, numbers 20..23 numbers 10..13 minus
// words 20..23.
number next_24(const number& y, std::uint32_t& carry) {
  const u64* v = y.limb;
  u64 x0[4];
  shift_down_336(v, x0);
  const u64 b0[4] = {v[0], v[1], v[2], v[3] & low48};
  sub_limbs<4>(x0, b0, static_cast<unsigned char>(carry));
  u64 c = (x0[3] >> 48) & 1;  // borrow out of 2^240
  x0[3] &= low48;

  u64 x1[4] = {x0[0], x0[1], x0[2], x0[3]};
  const u64 b1[4] = {v[3] >> 48 | v[4] << 16, v[4] >> 48 | v[5] << 16, v[5] >> 48 | v[6] << 16,
                     (v[6] >> 48 | v[7] << 16) & low48};
  sub_limbs<4>(x1, b1, static_cast<unsigned char>(c));
  c = (x1[3] >> 48) & 1;
  x1[3] &= low48;

  u64 x2[2] = {x1[0], x1[1] & low32};
  const u64 b2[2] = {v[7] >> 32 | v[8] << 32, v[8] >> 32};
  sub_limbs<2>(x2, b2, static_cast<unsigned char>(c));
  carry = static_cast<std::uint32_t>((x2[1] >> 32) & 1);
  x2[1] &= low32;

  number x;
  x.limb[0] = x0[0];
  x.limb[1] = x0[1];
  x.limb[2] = x0[2];
  x.limb[3] = x0[3] | x1[0] << 48;
  x.limb[4] = x1[0] >> 16 | x1[1] << 48;
  x.limb[5] = x1[1] >> 16 | x1[2] << 48;
  x.limb[6] = x1[2] >> 16 | x1[3] << 48;
  x.limb[7] = x1[3] >> 16 | x2[0] << 32;
  x.limb[8] = x2[0] >> 32 | x2[1] << 32;
  return x;
}

void block_at(const number& z, number& y, number& x) {
  std::uint32_t c = 0;
  if (!from_lcg(z, y)) {
    // The newest words are not settled by z alone: take any state 24 steps
    // earlier; its next 24 raw steps are the true words here, carry included.
    number earlier;
    from_lcg(mul_mod(z, back_24_multiplier()), earlier);
    y = next_24(earlier, c);
  }
  x = next_24(y, c);
}

}  // namespace ranlux::lcg576
