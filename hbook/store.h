// The histogram store: booking, filling, drawing, copying, deleting, and
// loading/saving histogram files. Routine names follow the classic histogram
// package the input and output files belong to; semantics match it to the bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hbook/histogram.h"

namespace textout {
class line_sink;
}
namespace ranlux {
class rndm_generator;
}

namespace hbook {

class store {
 public:
  // Messages of the store go to `console`; HRNDM1 draws from `rndm`.
  store(textout::line_sink& console, ranlux::rndm_generator& rndm);

  void HLIMIT(std::int32_t nwords);

  void HBOOK1(std::int32_t id, std::string_view title, std::int32_t nx, float xmin, float xmax,
              float vmx);
  void HBOOK2(std::int32_t id, std::string_view title, std::int32_t nx, float xmin, float xmax,
              std::int32_t ny, float ymin, float ymax, float vmx);
  void HF1(std::int32_t id, float x, float w);
  void HF2(std::int32_t id, float x, float y, float w);
  float HRNDM1(std::int32_t id);
  void HCOPYR(std::int32_t id1, std::int32_t id2, std::string_view title, std::int32_t ibx1,
              std::int32_t ibx2, std::int32_t iby1, std::int32_t iby2, std::string_view chopt);
  void HDELET(std::int32_t id);

  // Files (exchange-mode RZ, 1024-word records). File names are used as given.
  void HRGET(std::int32_t id, std::string_view file, std::string_view chopt);
  void HRPUT(std::int32_t id, std::string_view file, std::string_view chopt);

  // Read-back for the driver and tests.
  const histogram* find(std::int32_t id) const;
  std::vector<std::int32_t> ids() const;  // in the store's order

 private:
  histogram* lookup(std::int32_t id);
  void insert(histogram h);  // used by HRGET

  textout::line_sink* console_;
  ranlux::rndm_generator* rndm_;
  std::int32_t limit_words_ = 0;
  std::vector<histogram> hists_;  // in order of creation
  // HRNDM1's cache of the last histogram drawn from (see the draw routine).
  std::int32_t idlast_ = 0, jdlast_ = 0;
};

}  // namespace hbook
