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

double remembered_pow(double x, double p) {
  struct entry {
    std::uint64_t kx, kp;
    double value;
  };
  // One slot per material a neutron meets between collisions; replaced in turn.
  constexpr int slots = 4;
  static thread_local entry recent[slots];
  static thread_local int filled = 0, next = 0;
  const auto kx = std::bit_cast<std::uint64_t>(x);
  const auto kp = std::bit_cast<std::uint64_t>(p);
  for (int i = 0; i < filled; ++i) {
    if (recent[i].kx == kx && recent[i].kp == kp) return recent[i].value;
  }
  const double value = std::pow(x, p);
  recent[next] = {kx, kp, value};
  next = (next + 1) % slots;
  if (filled < slots) ++filled;
  return value;
}

}  // namespace physics::detail
