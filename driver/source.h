// Neutron source: wavelength draw, start point and start angles at the start
// plane (the PSM exit), and the start-plane tallies and histograms.
#pragma once

#include "driver/stage.h"

namespace driver {

// Run tallies of the start plane (zero at the start of the run).
struct source_tallies {
  double npsm = 0.0;      // neutrons reaching the start plane
  double fluxpsm = 0.0;   // flux over the 11 cm x 11 cm square [1/(cm^2 neutron)]
  double fluxpsmc = 0.0;  // flux in the central disc of radius 0.625 cm
  double capfpsm = 0.0;   // capture flux: sum of 5/sqrt(E[meV])
};

// A drawn wavelength [Angstrom] is kept when it lies in [1, 20].
inline bool wavelength_kept(float lamda) { return !(lamda < 1.0f) && !(lamda > 20.0f); }

// Kinetic energy [meV] of a neutron of wavelength `lamda` [Angstrom].
inline double start_energy(float lamda) {
  // (h / lambda)^2 / 2m = (4.1357 / lambda)^2 * 4.7828 = 81.804 / lambda^2
  const double hl = 4.135665730796 / double(lamda);
  return hl * hl * 4.782822774383658;
}

// Draws the neutron of the current event into the entry state. Returns false
// when the neutron is dropped (wavelength outside 1 to 20 Angstrom).
bool run_source(run_context& ctx, run_state& st);

}  // namespace driver
