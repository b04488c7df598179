/*
 * NHE3 prints a fixed 3He detector-absorption table; the test hands it a nonzero spectrum entry
 * and still expects the same eight lines.
 */
#include <gtest/gtest.h>

#include <array>

#include "physics/detector.h"
#include "physics/tests/capture.h"

TEST(DetectorAbsorption, PrintsTheFixedTable) {
  std::array<double, 1000> alamspec{}, nspec{};
  nspec[100] = 5.0;  // the run's spectrum does not enter the table
  physics::testing::captured_units con;
  // Both arrays hold 1000 doubles; only the console output is compared.
  physics::NHE3(alamspec, nspec);
  const std::vector<std::string> expected = {
      " ",
      " 3He Detector absorption",
      "    j  z-position(cm)   current??   abs.ratio  ",
      "    1      2.38           22.69       1.00",
      "    2      6.20           24.29       1.07",
      "    3     13.81           26.46       1.17",
      "    4     25.25           16.36       0.72",
      "          Total Current   89.80",
  };
  EXPECT_EQ(con.console.lines, expected);
}
