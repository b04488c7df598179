#include "ranlux/ranlux.h"

#include <algorithm>
#include <string>

#include "textout/textout.h"

namespace ranlux {

namespace {

constexpr int max_level = 4;
constexpr int ndskip[max_level + 1] = {0, 24, 73, 199, 365};
constexpr int default_seed = 314159265;
constexpr std::int64_t giga = 1000000000;
constexpr std::int32_t two24 = 1 << 24;

int prev(int k) { return k == 1 ? 24 : k - 1; }

// Numbers below 2^-12 get the word nine steps back (`pad`) as their lower 24
// bits, so no value is 0 and small values are not coarsely spaced.
inline float to_unit(std::int32_t u, std::int32_t pad) {
  if (u >= 4096) return static_cast<float>(u) * 0x1p-24f;
  const float r = static_cast<float>(u) * 0x1p-24f +
                  0x1p-24f * (static_cast<float>(pad) * 0x1p-24f);
  return r == 0.0f ? 0x1p-48f : r;
}

}  // namespace

ranlux_generator::ranlux_generator(textout::line_sink& console, skip_form form)
    : console_(&console), form_(form) {}

void ranlux_generator::set_level(int lux) {
  if (lux < 0) {
    luxlev_ = 3;
  } else if (lux <= max_level) {
    luxlev_ = lux;
  } else if (lux < 24 || lux > 2000) {
    luxlev_ = max_level;
    console_->put_line(" RANLUX ILLEGAL LUXURY RLUXGO: " + textout::fmt_i(lux, 7));
  } else {
    luxlev_ = lux;
    for (int l = 0; l <= max_level; ++l)
      if (lux == ndskip[l] + 24) luxlev_ = l;
  }
  if (luxlev_ <= max_level) {
    nskip_ = ndskip[luxlev_];
    console_->put_line(" RANLUX LUXURY LEVEL SET BY RLUXGO :" + textout::fmt_i(luxlev_, 2) +
                       "     P=" + textout::fmt_i(nskip_ + 24, 4));
  } else {
    nskip_ = luxlev_ - 24;
    console_->put_line(" RANLUX P-VALUE SET BY RLUXGO TO:" + textout::fmt_i(luxlev_, 5));
  }
}

// Seeding LCG s <- 40014 s mod 2147483563 in Schrage form (no overflow in
// 32 bits). The first output becomes the newest word x[1], the 24th the
// oldest x[24]; the carry starts set only when that oldest word is zero.
void ranlux_generator::seed(int jseed) {
  inseed_ = jseed;
  std::int32_t s = jseed;
  for (int i = 1; i <= 24; ++i) {
    const std::int32_t k = s / 53668;
    s = 40014 * (s - k * 53668) - k * 12211;
    if (s < 0) s += 2147483563;
    x_[i] = s % two24;
  }
  carry_ = x_[24] == 0 ? 1 : 0;
  i24_ = 24;
  j24_ = 10;
  in24_ = 0;
  kount_ = 0;
  mkount_ = 0;
  notyet_ = false;
}

// One subtract-with-borrow step x_n = x_{n-10} - x_{n-24} - c per count,
// results discarded.
void ranlux_generator::raw_steps(std::int64_t n) {
  for (std::int64_t k = 0; k < n; ++k) {
    std::int32_t d = x_[j24_] - x_[i24_] - carry_;
    carry_ = d < 0 ? 1 : 0;
    if (d < 0) d += two24;
    x_[i24_] = d;
    i24_ = prev(i24_);
    j24_ = prev(j24_);
  }
}

void ranlux_generator::add_count(std::int64_t n) {
  kount_ += n;
  if (kount_ >= giga) {
    mkount_ += kount_ / giga;
    kount_ %= giga;
  }
}

void ranlux_generator::restart(int ins, int k1, int k2) {
  const auto error = [&] {
    console_->put_line("  Error in RESTARTING with RLUXGO:");
    console_->put_line("  The values" + textout::fmt_i(ins, 11) + textout::fmt_i(k1, 11) +
                       textout::fmt_i(k2, 11) + " cannot occur at luxury level" +
                       textout::fmt_i(luxlev_, 5));
  };
  // Negative counters were never produced by RLUXAT: start the sequence
  // from its beginning rather than mid-block with a corrupted block length.
  if (k1 < 0 || k2 < 0) {
    error();
    return;
  }
  if (k1 == 0 && k2 == 0) return;
  const std::int64_t steps = k1 + std::int64_t{k2} * giga;
  if (form_ == skip_form::plain) raw_steps(steps);
  kount_ = k1;
  mkount_ = k2;
  // Position inside the p-step cycle; past the 24 delivered numbers the
  // sequence cannot have been saved.
  const std::int64_t p = nskip_ + 24;
  const std::int64_t pos = steps % p;
  if (pos > 23) {
    error();
    in24_ = 0;
  } else {
    in24_ = static_cast<int>(pos);
  }
  // The block holding the next number began in24 steps back.
  if (form_ == skip_form::lcg) start_blocks(steps - in24_);
}

void ranlux_generator::start_blocks(std::int64_t steps) {
  std::uint32_t w[24];
  for (int j = 0; j < 24; ++j) w[j] = static_cast<std::uint32_t>(x_[24 - j]);
  lcg576::number y = lcg576::pack(w);
  const lcg576::number z = lcg576::to_lcg(y, static_cast<std::uint32_t>(carry_));
  block_step_ = lcg576::steps_multiplier(nskip_ + 24);
  if (steps > 0) {
    load_block(lcg576::mul_mod(z, lcg576::steps_multiplier(steps)));
  } else {
    // The seed words themselves: a state not reached by raw steps need not
    // be the one its LCG value gives back.
    std::uint32_t c = static_cast<std::uint32_t>(carry_);
    fill_block(y, lcg576::next_24(y, c));
    next_block_ = lcg576::mul_mod(z, block_step_);
  }
}

void ranlux_generator::fill_block(const lcg576::number& y, const lcg576::number& x) {
  std::uint32_t u[24];
  lcg576::unpack(x, u);
  // All as u 2^-24 first, then the rare small ones (1 in 4096) padded with
  // the word nine raw steps back.
  std::uint32_t smallest = two24;
  for (int k = 0; k < 24; ++k) {
    block_[k] = static_cast<float>(static_cast<std::int32_t>(u[k])) * 0x1p-24f;
    smallest = std::min(smallest, u[k]);
  }
  if (smallest >= 4096) return;
  for (int k = 0; k < 24; ++k) {
    if (u[k] >= 4096) continue;
    const std::uint32_t pad = k < 9 ? lcg576::word(y, 15 + k) : u[k - 9];
    block_[k] = to_unit(static_cast<std::int32_t>(u[k]), static_cast<std::int32_t>(pad));
  }
}

// The 24 numbers of the block that starts at LCG value z, then the value of
// the next block start.
void ranlux_generator::load_block(const lcg576::number& z) {
  lcg576::number y, x;
  lcg576::block_at(z, y, x);
  fill_block(y, x);
  next_block_ = lcg576::mul_mod(z, block_step_);
}

void ranlux_generator::RLUXGO(int lux, int ins, int k1, int k2) {
  set_level(lux);
  int jseed = default_seed;
  if (ins < 0)
    console_->put_line(" Illegal initialization by RLUXGO, negative input seed");
  if (ins > 0) {
    jseed = ins;
    console_->put_line(" RANLUX INITIALIZED BY RLUXGO FROM SEEDS" + textout::fmt_i(jseed, 12) +
                       textout::fmt_i(k1, 12) + textout::fmt_i(k2, 12));
  } else {
    console_->put_line(" RANLUX INITIALIZED BY RLUXGO FROM DEFAULT SEED");
  }
  seed(jseed);
  if (form_ == skip_form::lcg) start_blocks(0);
  restart(ins, k1, k2);
}

void ranlux_generator::default_init() {
  console_->put_line(" RANLUX DEFAULT INITIALIZATION: " + textout::fmt_i(default_seed, 12));
  luxlev_ = 3;
  nskip_ = ndskip[3];
  console_->put_line(" RANLUX DEFAULT LUXURY LEVEL =  " + textout::fmt_i(luxlev_, 2) +
                     "      p =" + textout::fmt_i(nskip_ + 24, 4));
  seed(default_seed);
  if (form_ == skip_form::lcg) start_blocks(0);
}

void ranlux_generator::RANLUX(float* rvec, int lenv) {
  // The common call: a few numbers, all within the current block.
  if (form_ == skip_form::lcg && !notyet_ && lenv > 0 && lenv < 24 - in24_) {
    float* __restrict out = rvec;
    const float* __restrict in = block_ + in24_;
    for (int k = 0; k < lenv; ++k) out[k] = in[k];
    in24_ += lenv;
    add_count(lenv);
    return;
  }
  numbers(rvec, lenv);
}

void ranlux_generator::numbers(float* rvec, int lenv) {
  if (notyet_) default_init();
  if (lenv <= 0) return;
  if (form_ == skip_form::lcg) {
    int at = in24_;
    for (int i = 0;;) {
      const int n = std::min(lenv - i, 24 - at);
      float* __restrict out = rvec + i;
      const float* __restrict in = block_ + at;
      for (int k = 0; k < n; ++k) out[k] = in[k];
      i += n;
      at += n;
      if (at == 24) {
        at = 0;
        add_count(nskip_);
        load_block(next_block_);
      }
      if (i == lenv) break;
    }
    in24_ = at;
  } else {
    plain_numbers(rvec, lenv);
  }
  add_count(lenv);
}

void ranlux_generator::plain_numbers(float* rvec, int lenv) {
  for (int i = 0; i < lenv; ++i) {
    std::int32_t u = x_[j24_] - x_[i24_] - carry_;
    carry_ = u < 0 ? 1 : 0;
    if (u < 0) u += two24;
    x_[i24_] = u;
    i24_ = prev(i24_);
    j24_ = prev(j24_);
    rvec[i] = to_unit(u, x_[j24_]);  // x_{n-9}: j24 has already moved
    if (++in24_ == 24) {
      in24_ = 0;
      add_count(nskip_);
      raw_steps(nskip_);
    }
  }
}

void ranlux_generator::RLUXAT(int& lout, int& inout, int& k1, int& k2) const {
  lout = luxlev_;
  inout = inseed_;
  k1 = static_cast<int>(kount_);
  k2 = static_cast<int>(mkount_);
}

}  // namespace ranlux
