// A run of the program at a fixed clock, for speed work: the same seed and
// the same output every time, so a changed digit shows.
//   fixed_clock_run DIR [NEVENTS]   (DIR holds Bz.dat and hbooks/)
#include <cstdlib>
#include <iostream>

#include "driver/run.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: fixed_clock_run DIR [NEVENTS]\n";
    return 2;
  }
  driver::run_config cfg;
  cfg.working_directory = argv[1];
  if (argc == 3) cfg.nevents = static_cast<std::int32_t>(std::atol(argv[2]));
  // 3 February, 09:05:30.123: seed 5 * 30 * 123 + 30 + 123 = 18603.
  cfg.clock = [] { return driver::clock_reading{2026, 2, 3, 60, 9, 5, 30, 123}; };
  return driver::run_and_report(cfg, std::cerr);
}
