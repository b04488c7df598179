// Detector tallies of a detected neutron, by side and scattering category.
#pragma once

#include "driver/stage.h"

namespace driver {

// Run tallies of the detector (zero at the start of the run).
struct detector_tallies {};

// Adds the detected neutron to the tallies; the event ends after it.
void run_detector(run_context& ctx, run_state& st);

}  // namespace driver
