// A short run on the sample inputs at a fixed clock: its report file must
// match the stored reference byte for byte. When the output changes on
// purpose, regenerate the reference with LHE_UPDATE_REFERENCE=1 (see the
// README) and commit it with the change; the test never rewrites it by
// itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "run_fixture.h"
#include "sample_inputs/sample_inputs.h"

namespace {

using namespace driver_test;

// Enough events for every category of the report to take neutrons.
constexpr int reference_events = 100000;
const char* const reference_name = "reference_report.o";

bool update_requested() {
  const char* v = std::getenv("LHE_UPDATE_REFERENCE");
  return v && std::string(v) == "1";
}

// Line number (1-based) and texts of the first difference, for the message.
std::string first_difference(const std::string& got, const std::string& want) {
  std::istringstream g(got), w(want);
  std::string gl, wl;
  for (int n = 1;; ++n) {
    const bool gm = static_cast<bool>(std::getline(g, gl));
    const bool wm = static_cast<bool>(std::getline(w, wl));
    if (!gm && !wm) return "the files differ only in their line ends";
    if (gm != wm || gl != wl)
      return "line " + std::to_string(n) + ":\n  run:       [" + (gm ? gl : "<end>") +
             "]\n  reference: [" + (wm ? wl : "<end>") + "]";
  }
}

TEST(ReferenceRun, ReportFileMatchesTheStoredReference) {
  const fs::path dir = make_temp_dir();
  textout::memory_sink log;
  sample_inputs::write_sample_inputs(dir, log);
  // Start at 3 February, 09:05:07.123 (seed 4435), end at 10:20:30.456.
  textout::memory_sink console, unit17;
  textout::scoped_unit c(textout::scoped_unit::which::console, console);
  textout::scoped_unit u(textout::scoped_unit::which::unit17, unit17);
  driver::run_config cfg;
  cfg.working_directory = dir;
  cfg.nevents = reference_events;
  auto readings = std::make_shared<int>(0);
  cfg.clock = [readings] {
    return (*readings)++ == 0 ? at(2, 3, 9, 5, 7, 123) : at(2, 3, 10, 20, 30, 456);
  };
  std::ostringstream err;
  ASSERT_EQ(driver::run_and_report(cfg, err), 0) << err.str();
  const std::string report = read_bytes(dir / "xportWUp-0203-0905.o");
  fs::remove_all(dir);

  const fs::path reference = fs::path(LHE_TEST_DATA_DIR) / reference_name;
  if (update_requested()) {
    fs::create_directories(reference.parent_path());
    std::ofstream out(reference, std::ios::binary);
    out << report;
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << reference.string();
    GTEST_SKIP() << "reference written: " << reference.string();
  }
  ASSERT_TRUE(fs::exists(reference))
      << reference.string() << " is missing; run with LHE_UPDATE_REFERENCE=1 to create it";
  const std::string expected = read_bytes(reference);
  EXPECT_TRUE(report == expected) << "the report file differs from " << reference.string() << " at "
                                  << first_difference(report, expected)
                                  << "\nIf the change is intended, regenerate the reference with "
                                     "LHE_UPDATE_REFERENCE=1 and commit it.";
}

}  // namespace
