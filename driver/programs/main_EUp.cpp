// Batch Monte Carlo of the cold-neutron spin-rotation beamline: no arguments,
// 10,000,000 events, inputs from and outputs to the working directory.
#include <iostream>

#include "driver/run.h"

int main() {
  driver::run_config cfg;  // current directory, 10,000,000 events, local clock
  return driver::run_and_report(cfg, std::cerr);
}
