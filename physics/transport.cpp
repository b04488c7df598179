#include "physics/transport.h"

#include "textout/textout.h"

namespace physics::detail {

double rsqrt_negative(double argsqrt) {
  const auto line = textout::free_line().t(" argsqrt<0 ").d(argsqrt);
  textout::write(textout::unit17(), line);
  textout::write(textout::unit17(), line);
  return 0.0;
}

}  // namespace physics::detail
