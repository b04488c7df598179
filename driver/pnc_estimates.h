// The PNC-angle estimates: the parity-violating rotation from the mean
// angles of the unscattered, target-scattered and crossover-scattered
// neutrons of both sides, weighted by their fractions of the detector hits.
#pragma once

#include "driver/report_quantities.h"

namespace driver {

// Mean rotation angles and their errors [mrad] of the six tallies the
// estimates use.
struct stored_angles {
  double thnsw = 0.0, dthnsw = 0.0;
  double thnse = 0.0, dthnse = 0.0;
  double thsw = 0.0, dthsw = 0.0;
  double thse = 0.0, dthse = 0.0;
  double thxw = 0.0, dthxw = 0.0;
  double thxe = 0.0, dthxe = 0.0;
};

struct pnc_estimates {
  double tha = 0.0;  // mean of the two no-scatter angles, Theta-ns-avg [mrad]
  double g = 0.0;    // half the difference of the target-scatter fractions
  double h = 0.0;    // the same with the crossover fractions added

  double pncts = 0.0, dpncts = 0.0;        // from target scatter only [mrad]
  double pnctsxts = 0.0, dpnctsxts = 0.0;  // from target and crossover scatter [mrad]

  // The terms of the estimates, without their factor 0.5 [mrad], each with
  // its own error.
  difference ns_term_xts;  // (fse - fsw + fxe - fxw) * Theta-ns-avg
  difference ns_term_ts;   // (fse - fsw) * Theta-ns-avg
  difference ts_term;      // fsw * thsw - fse * thse
  difference xts_term;     // fxw * thxw - fxe * thxe
};

pnc_estimates estimate_pnc(const stored_angles& a, const hit_fractions& f);

}  // namespace driver
