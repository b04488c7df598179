
#include "ranlux/ranlux.h"

namespace ranlux {

float rndm_generator::RNDM() {
  m_ = m_ * 69069u;  // wraps mod 2^32
  const std::uint32_t t = m_ >> 8;
  if (t == 0) return 0x1p-25f;
  return static_cast<float>(t) * 0x1p-24f;  // exact: t < 2^24
}

}  // namespace ranlux
