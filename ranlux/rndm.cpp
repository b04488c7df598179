
#include "ranlux/ranlux.h"

namespace ranlux {

float rndm_generator::RNDM() {
  m_ = m_ * 69069u;  // wraps mod 2^32
  return value_of(m_ >> 8);
}

}  // namespace ranlux
