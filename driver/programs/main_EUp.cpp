// Batch Monte Carlo of the cold-neutron spin-rotation beamline: no arguments,
// 10,000,000 events, inputs from and outputs to the working directory.
#include <iostream>

#include "driver/command_line.h"
#include "driver/run.h"
#include "driver/standard_streams.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed descriptor 1 would become the
  // report file, and the console would write into it.
  if (!driver::fill_closed_standard_streams(std::cerr)) return driver::status_stopped;
  if (!driver::main_arguments_ok(driver::arguments_of(argc, argv))) {
    std::cerr << driver::main_usage << '\n';
    return driver::status_usage;
  }
  driver::run_config cfg;  // current directory, 10,000,000 events, local clock
  return driver::run_and_report(cfg, std::cerr);
}
