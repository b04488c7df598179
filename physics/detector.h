// Detector absorption table of the 3He detector.
#pragma once

#include <span>

namespace physics {

// Prints the table "3He Detector absorption" to the console: the share of a
// fixed model beam absorbed in each of four depth layers of the detector gas.
// The run's wavelength spectrum (wavelength [A] and count per bin) is handed
// over but not used: the table depends on constants only.
void NHE3(std::span<const double> alamspec, std::span<const double> nspec);

}  // namespace physics
