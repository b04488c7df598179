/*
 * estimate_pnc turns the mean angles of the six tallies and the hit fractions from fractions_of
 * into the two PNC estimates, their errors and their four separate terms. The fractions weight the
 * angles, and each error is a quadrature sum under error_root, so a NaN sum from an empty tally
 * stays NaN.
 */
#include "driver/pnc_estimates.h"

#include "driver/report_quantities.h"

namespace driver {

namespace {
double sq(double x) { return x * x; }
}  // namespace

pnc_estimates estimate_pnc(const stored_angles& a, const hit_fractions& f) {
  pnc_estimates p;
  p.tha = (a.thnsw + a.thnse) * 0.5;
  // Example: fse = 0.3, fsw = 0.2, fxe = 0.05 and fxw = 0.03 give g = 0.05 and h = (0.1 + 0.05 -
  // 0.03) * 0.5 = 0.06.
  p.g = (f.fse - f.fsw) * 0.5;
  p.h = (((f.fse - f.fsw) + f.fxe) - f.fxw) * 0.5;

  // The no-scatter angle weighted by the fraction difference corrects for
  // the unequal share of scattered neutrons on the two sides.
  p.pncts = ((a.thnsw + a.thnse) * p.g + f.fsw * a.thsw - f.fse * a.thse) * 0.5;
  // Each fraction error is scaled by the derivative of the bracket: g holds -fsw / 2, so d/dfsw of
  // (thnsw + thnse) g + fsw thsw is thsw - tha, squared here as (tha - thsw). The outer 0.5 is the
  // estimate's own factor.
  p.dpncts = error_root(sq((p.tha - a.thsw) * f.dfsw) + sq((p.tha - a.thse) * f.dfse) +
                   sq(p.g * a.dthnse) + sq(p.g * a.dthnsw) + sq(f.fsw * a.dthsw) +
                   sq(f.fse * a.dthse)) *
             0.5;

  p.pnctsxts = ((a.thnsw + a.thnse) * p.h + f.fsw * a.thsw - f.fse * a.thse + f.fxw * a.thxw -
                f.fxe * a.thxe) *
               0.5;
  // The crossover fraction terms carry the crossover angles alone, not
  // their difference with Theta-ns-avg.
  p.dpnctsxts = error_root(sq((p.tha - a.thsw) * f.dfsw) + sq((p.tha - a.thse) * f.dfse) +
                      sq(p.h * a.dthnse) + sq(p.h * a.dthnsw) + sq(f.fsw * a.dthsw) +
                      sq(f.fse * a.dthse) + sq(f.fxw * a.dthxw) + sq(f.fxe * a.dthxe) +
                      sq(a.thxw * f.dfxw) + sq(a.thxe * f.dfxe)) *
                0.5;

  // The terms omit the 0.5, so pncts = (ns_term_ts + ts_term) * 0.5 and pnctsxts = (ns_term_xts +
  // ts_term + xts_term) * 0.5.
  p.ns_term_xts.value = (a.thnsw + a.thnse) * p.h;
  p.ns_term_xts.error =
      error_root((sq(f.dfse) + sq(f.dfsw) + sq(f.dfxw) + sq(f.dfxe)) * sq(p.tha) +
            sq(p.h) * (sq(a.dthnsw) + sq(a.dthnse)));
  p.ns_term_ts.value = (a.thnsw + a.thnse) * p.g;
  p.ns_term_ts.error =
      error_root((sq(f.dfse) + sq(f.dfsw)) * sq(p.tha) + sq(p.g) * (sq(a.dthnsw) + sq(a.dthnse)));
  p.ts_term.value = f.fsw * a.thsw - f.fse * a.thse;
  p.ts_term.error = error_root(sq(f.fsw * a.dthsw) + sq(f.dfsw * a.thsw) + sq(f.dfse * a.thse) +
                          sq(f.fse * a.dthse));
  p.xts_term.value = f.fxw * a.thxw - f.fxe * a.thxe;
  p.xts_term.error = error_root(sq(f.fxw * a.dthxw) + sq(f.dfxw * a.thxw) + sq(f.dfxe * a.thxe) +
                           sq(f.fxe * a.dthxe));
  return p;
}

}  // namespace driver
