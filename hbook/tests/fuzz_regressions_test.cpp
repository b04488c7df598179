// Inputs the fuzzer found (tests/data/fuzz/): each must now be refused or
// read with messages, and what is read must survive the writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture_dumps.h"
#include "hbook/fuzz/check_file.h"

namespace hbook {
namespace {

TEST(FuzzRegressions, EveryFoundInputIsHandled) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(LHE_TEST_DATA_DIR) + "/fuzz")) {
    if (e.path().filename() == "README") continue;
    SCOPED_TRACE(e.path().filename().string());
    const auto bytes = testing::read_bytes(e.path().string());
    fuzz::check_file(bytes);
    ++n;
  }
  std::printf("%d inputs\n", n);
}

TEST(FuzzRegressions, FixturesPassTheFuzzCheck) {
  for (const std::string name : {"basic1d", "basic2d", "sqw-like", "manykeys", "after-hrndm1", "errors-bank/lam",
                                  "errors-bank/sqw", "errors-bank/run-store",
                                  "errors-bank-2d/hbar2-zt9-parab-xy", "errors-bank-2d/hbar2-run-store",
                                  "errors-bank-2d/hbarx2d-zt9-parab-xy", "errors-bank-2d/hbarx2d-run-store",
                                  "axis-factor/carried-auto-range", "axis-factor/auto-range"})
    fuzz::check_file(testing::read_bytes(testing::fixture_path(name + ".hbook")));
  for (const auto& e : std::filesystem::directory_iterator(testing::fixture_path("carried-kinds"))) {
    if (e.path().extension() != ".hbook") continue;
    SCOPED_TRACE(e.path().filename().string());
    fuzz::check_file(testing::read_bytes(e.path().string()));
  }
}

}  // namespace
}  // namespace hbook
