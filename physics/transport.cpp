#include "physics/transport.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "textout/textout.h"

namespace physics::detail {

double rsqrt_negative(double argsqrt) {
  const auto line = textout::free_line().t(" argsqrt<0 ").d(argsqrt);
  textout::write(textout::unit17(), line);
  textout::write(textout::unit17(), line);
  return 0.0;
}

double remembered_pow(int slot, double x, double p) {
  struct entry {
    std::uint64_t kx = 0, kp = 0;
    double value = 0.0;
    bool filled = false;
  };
  static thread_local entry recent[4];
  entry& e = recent[slot & 3];
  const auto kx = std::bit_cast<std::uint64_t>(x);
  const auto kp = std::bit_cast<std::uint64_t>(p);
  if (e.filled && e.kx == kx && e.kp == kp) return e.value;
  e = {kx, kp, std::pow(x, p), true};
  return e.value;
}

}  // namespace physics::detail

