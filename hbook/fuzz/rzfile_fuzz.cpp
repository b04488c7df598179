// libFuzzer target for the histogram file reader (and the writer on what
// it reads). Built with -DLHE_BUILD_FUZZERS=ON and clang; seed it with the
// reference files: build/rzfile_fuzz corpus/ testdata/reference/*.hbook
#include <cstddef>
#include <cstdint>

#include "hbook/fuzz/check_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hbook::fuzz::check_file({data, size});
  return 0;
}
