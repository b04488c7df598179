// Detector tallies of a detected neutron, by side and scattering category.
#pragma once

#include <array>

#include "driver/stage.h"

namespace driver {

// Run tallies of the detector (zero at the start of the run).
struct detector_tallies {
  // Wavelength spectrum of the detected neutrons, bins 1..1000 at index
  // 0..999: the wavelength [Angstrom] of the last neutron of each bin and the
  // count. Handed to the detector absorption table after the run.
  std::array<double, 1000> alamspec{};
  std::array<double, 1000> nspec{};
};

// Adds the detected neutron to the tallies; the event ends after it.
void run_detector(run_context& ctx, run_state& st);

}  // namespace driver
