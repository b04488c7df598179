/*
 * Holds the out-of-line halves of the guarded numerics: the negative square root report and the
 * filling of a remembered power slot.
 */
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

double remember_power(remembered_power& e, std::uint64_t kx, std::uint64_t kp, double x,
                      double p) {
  // Stores both argument bit patterns so that remembered_pow can reuse the slot.
  e = {kx, kp, std::pow(x, p), true};
  return e.value;
}

}  // namespace physics::detail

