// Random streams: the luxury subtract-with-borrow generator RANLUX (seeded
// with RLUXGO) and the simple multiplicative generator RNDM behind the
// histogram draws. Two independent streams, as in the original run.
#pragma once

#include <cstdint>

#include "ranlux/lcg576.h"

namespace textout {
class line_sink;
}

namespace ranlux {

// Any source of single-precision uniforms strictly inside (0,1). Physics
// routines draw through this, so tests can feed scripted numbers.
class uniform_source {
 public:
  virtual ~uniform_source() = default;
  virtual void RANLUX(float* rvec, int lenv) = 0;
};

// How the p - 24 raw steps thrown away after each block of 24 are made. Both
// give the same numbers bit for bit; `plain` steps one by one (the reference),
// `lcg` jumps a block at a time with one 576-bit multiplication.
enum class skip_form { plain, lcg };

// RANLUX, luxury levels 0..4 or a direct p (24..2000): 24 numbers are
// delivered, then p - 24 raw steps are thrown away. Initialisation messages
// go to `console` (unit 6 of the original).
class ranlux_generator final : public uniform_source {
 public:
  explicit ranlux_generator(textout::line_sink& console, skip_form form = skip_form::lcg);

  // lux: level 0..4, or p; ins: seed (<= 0: default); k1, k2: restart after
  // k1 + k2 * 10^9 raw steps, as saved by RLUXAT.
  void RLUXGO(int lux, int ins, int k1, int k2);
  void RANLUX(float* rvec, int lenv) override;

  // RLUXAT: level (or p), seed, and the counters K1, K2 of raw steps made.
  void RLUXAT(int& lout, int& inout, int& k1, int& k2) const;

 private:
  void set_level(int lux);
  void seed(int jseed);  // fills the 24 words from the seeding LCG
  void restart(int ins, int k1, int k2);
  [[gnu::noinline]] void default_init();  // first RANLUX without RLUXGO
  [[gnu::noinline]] void numbers(float* rvec, int lenv);  // RANLUX, general case
  [[gnu::noinline]] void plain_numbers(float* rvec, int lenv);
  void raw_steps(std::int64_t n);
  void add_count(std::int64_t n);
  void start_blocks(std::int64_t steps);  // lcg form: first block `steps` on
  void load_block(const lcg576::number& z);
  // block_ from the state y and the 24 numbers x after it (lcg576::block_at)
  void fill_block(const lcg576::number& y, const lcg576::number& x);

  textout::line_sink* console_;
  skip_form form_;
  // x[1..24], 24-bit integers. The next step writes x[i24_] and reads
  // x[j24_]; both pointers move down cyclically.
  std::int32_t x_[25] = {};
  std::int32_t carry_ = 0;  // 0 or 1 (units of 2^-24)
  int i24_ = 24;
  int j24_ = 10;
  int in24_ = 0;  // numbers delivered in the current block
  int luxlev_ = 3;
  int nskip_ = 199;
  int inseed_ = 0;
  // Raw steps made (delivered and skipped): kount_ + mkount_ * 10^9.
  std::int64_t kount_ = 0;
  std::int64_t mkount_ = 0;
  bool notyet_ = true;

  // lcg form: the current block of 24 numbers (ready to deliver) and the
  // LCG value at the start of the next block; a^p moves one block on.
  float block_[24] = {};
  lcg576::number next_block_;
  lcg576::number block_step_;
};

// KERNLIB RNDM: m <- 69069 m mod 2^32, value (m >> 8) / 2^24 (2^-25 for 0).
// Starts at 12345 in every process; never reseeded by the program.
class rndm_generator {
 public:
  float RNDM();
  // The number RNDM gives for the 24 bits t = m >> 8 (t < 2^24): every
  // value it can return is value_of(t) for some t.
  static constexpr float value_of(std::uint32_t t) {
    return t == 0 ? 0x1p-25f : static_cast<float>(t) * 0x1p-24f;  // exact: t < 2^24
  }
  std::uint32_t state() const { return m_; }
  void RDMIN(std::uint32_t m) { m_ = m; }

 private:
  std::uint32_t m_ = 12345u;
};

}  // namespace ranlux
