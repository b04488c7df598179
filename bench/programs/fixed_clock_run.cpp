// A run of the program at a fixed clock, for speed work: the same seed and
// the same output every time, so a changed digit shows.
//   fixed_clock_run DIR [NEVENTS]   (DIR holds Bz.dat and hbooks/)
#include <iostream>
#include <optional>

#include "driver/command_line.h"
#include "driver/run.h"
#include "driver/standard_streams.h"

int main(int argc, char** argv) {
  // First, as main_EUp does.
  if (!driver::fill_closed_standard_streams(std::cerr)) return driver::status_stopped;
  std::optional<driver::run_config> cfg =
      driver::fixed_clock_arguments(driver::arguments_of(argc, argv));
  if (!cfg) {
    std::cerr << driver::fixed_clock_usage << '\n';
    return driver::status_usage;
  }
  // 3 February, 09:05:30.123: seed 5 * 30 * 123 + 30 + 123 = 18603.
  cfg->clock = [] { return driver::clock_reading{2026, 2, 3, 60, 9, 5, 30, 123}; };
  return driver::run_and_report(*cfg, std::cerr);
}
