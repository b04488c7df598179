// Detector tallies of a detected neutron, by side and scattering category.
// Sides: West is x >= 0 at the detector, East x < 0.
#pragma once

#include <array>
#include <cstdint>

#include "driver/stage.h"

namespace driver {

// Weighted rotation tally of one side and category. s = sin(0.001 thtot),
// pa the analysing power. A field that an instance does not update stays 0.
struct det_tally {
  double sumw = 0.0;     // sum of wgt
  double sumw2 = 0.0;    // sum of wgt^2
  double sumsin = 0.0;   // sum of wgt pa s
  double sumsin2 = 0.0;  // sum of wgt (pa s)^2
  double sumpa = 0.0;    // sum of wgt pa
  double sumpa2 = 0.0;   // sum of wgt pa^2
  double avgpa = 0.0;    // sumpa / sumw after the last addition
  double avgsin = 0.0;   // sumsin / sumw after the last addition
  double nunwt = 0.0;    // neutrons added, unweighted (scatter categories only)
  double sumwde = 0.0;   // sum of wgt dE, dE the energy loss [meV] (target scatters)
  double sumwde2 = 0.0;  // sum of wgt dE^2 [meV^2] (target scatters)
  double sumwpl = 0.0;   // sum of wgt pltar [cm] (target scatters and no scatter)
  double sumwpl2 = 0.0;  // sum of wgt pltar^2 [cm^2] (the same)
};

// Unweighted rotation tally of the neutrons the alternate weight accepts.
struct alt_tally {
  std::int32_t n = 0;    // neutrons added
  double sumsin = 0.0;   // sum of pa s
  double sumsin2 = 0.0;  // sum of (pa s)^2
  double sumpa = 0.0;    // sum of pa
  double sumpa2 = 0.0;   // sum of pa^2
  double avgsin = 0.0;   // sumsin / n after the last addition
  double avgpa = 0.0;    // sumpa / n after the last addition
};

// Weighted energy loss of all scattered neutrons of one side.
struct eloss_tally {
  double sumw = 0.0;     // sum of wgt
  double sumw2 = 0.0;    // sum of wgt^2
  double sumwde = 0.0;   // sum of wgt dE [meV]
  double sumwde2 = 0.0;  // sum of wgt dE^2 [meV^2]
};

// Run tallies of the detector (zero at the start of the run).
struct detector_tallies {
  // Rotation tallies: every neutron of a side (all), no scatter (ns), target
  // scatter in the liquid of the own side (s), crossover target scatter in
  // the liquid of the other side or of both (x), beamline scatter only (g).
  det_tally allW, allE;
  det_tally nsW, nsE;
  det_tally sW, sE;
  det_tally xW, xE;
  det_tally gW, gE;
  // Alternate tallies: every accepted neutron, every accepted scattered one.
  alt_tally altW, altE;
  alt_tally altsW, altsE;
  // Energy loss of every scattered neutron.
  eloss_tally scW, scE;

  // Weighted counters: each adds wgt when its condition holds.
  double wxovany = 0.0;     // detected on the other side of x = 0 than it started
  double wbounce1 = 0.0;    // bounce1 set
  double wbounce2 = 0.0;    // bounce2 set
  double wbounce3 = 0.0;    // bounce3 set
  double wendif1 = 0.0;     // endif1 set
  double wendif2 = 0.0;     // endif2 set
  double wtar1flg = 0.0;    // tar1flg set
  double wtar2flg = 0.0;    // tar2flg set
  double wendetne = 0.0;    // energy at the detector differs from the start energy
  double wbeamscflg = 0.0;  // beamscflg set
  double wdetscat = 0.0;    // scattered (any of beamscflg, tar1flg, tar2flg)
  double nxovtar = 0.0;     // entered both cell pairs on one side, detected on the other
  double wetow = 0.0;       // started at x < 0, detected at x > 0
  double wwtoe = 0.0;       // started at x > 0, detected at x < 0

  // Wavelength spectrum of the detected neutrons, bins 1..1000 at index
  // 0..999, bin k from 0.03 k to 0.03 (k+1) Angstrom: the wavelength
  // [Angstrom] of the last neutron of each bin and the count (unweighted).
  // Handed to the detector absorption table after the run.
  std::array<double, 1000> alamspec{};
  std::array<double, 1000> nspec{};
  // Detected neutrons whose wavelength has no bin (below 0.03 Angstrom or
  // not a number); they are left out of the spectrum.
  double nspec_outside = 0.0;
};

// Adds the detected neutron to the tallies; the event ends after it.
void run_detector(run_context& ctx, run_state& st);

}  // namespace driver
