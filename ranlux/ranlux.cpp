#include "ranlux/ranlux.h"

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

}  // namespace

ranlux_generator::ranlux_generator(textout::line_sink& console)
    : console_(&console) {}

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
    console_->put_line("  The values" + textout::fmt_i(ins, 11) + textout::fmt_i(k1, 11) + textout::fmt_i(k2, 11) +
                       " cannot occur at luxury level" + textout::fmt_i(luxlev_, 5));
  };
  // Negative counters were never produced by RLUXAT: start the sequence
  // from its beginning rather than mid-block with a corrupted block length.
  if (k1 < 0 || k2 < 0) {
    error();
    return;
  }
  if (k1 == 0 && k2 == 0) return;
  const std::int64_t steps = k1 + std::int64_t{k2} * giga;
  raw_steps(steps);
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
  restart(ins, k1, k2);
}

void ranlux_generator::RANLUX(float* rvec, int lenv) {
  if (notyet_) {
    console_->put_line(" RANLUX DEFAULT INITIALIZATION: " + textout::fmt_i(default_seed, 12));
    luxlev_ = 3;
    nskip_ = ndskip[3];
    console_->put_line(" RANLUX DEFAULT LUXURY LEVEL =  " + textout::fmt_i(luxlev_, 2) +
                       "      p =" + textout::fmt_i(nskip_ + 24, 4));
    seed(default_seed);
  }
  if (lenv <= 0) return;
  for (int i = 0; i < lenv; ++i) {
    std::int32_t u = x_[j24_] - x_[i24_] - carry_;
    carry_ = u < 0 ? 1 : 0;
    if (u < 0) u += two24;
    x_[i24_] = u;
    i24_ = prev(i24_);
    j24_ = prev(j24_);
    // Numbers below 2^-12 get the word nine steps back as their lower 24
    // bits, so no value is 0 and small values are not coarsely spaced.
    if (u < 4096) {
      float r = static_cast<float>(u) * 0x1p-24f +
                0x1p-24f * (static_cast<float>(x_[j24_]) * 0x1p-24f);
      rvec[i] = r == 0.0f ? 0x1p-48f : r;
    } else {
      rvec[i] = static_cast<float>(u) * 0x1p-24f;
    }
    if (++in24_ == 24) {
      in24_ = 0;
      add_count(nskip_);
      raw_steps(nskip_);
    }
  }
  add_count(lenv);
}

void ranlux_generator::RLUXAT(int& lout, int& inout, int& k1, int& k2) const {
  lout = luxlev_;
  inout = inseed_;
  k1 = static_cast<int>(kount_);
  k2 = static_cast<int>(mkount_);
}

}  // namespace ranlux
