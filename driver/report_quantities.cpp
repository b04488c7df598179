/*
 * These are the report's statistics of the detector tallies. vars and varpa give weighted
 * variances, and errors_of scales them to standard errors. rotation_of turns averages and errors
 * into angles, and west_minus_east combines two angles or two means. fractions_of and mean_of work
 * straight from the tally sums.
 */
#include "driver/report_quantities.h"

#include <cmath>

#include "physics/transport.h"

namespace driver {

using physics::RSQRT;

// This is Q / W - (S / W)^2, computed as (Q - S^2 / W) / W.
double vars(const det_tally& t) { return (t.sumsin2 - t.sumsin * t.sumsin / t.sumw) / t.sumw; }

double varpa(const det_tally& t) { return (t.sumpa2 - t.sumpa * t.sumpa / t.sumw) / t.sumw; }

tally_errors errors_of(const det_tally& t) {
  tally_errors e;
  // This is the error of a weighted mean with effective count sumw^2 / sumw2. Example: 100 unit
  // weights give sumw = sumw2 = 100, and with var 4 the error is 10 * 2 / 100 = 0.2.
  e.errs = RSQRT(t.sumw2) * RSQRT(vars(t)) / t.sumw;
  e.errpa = RSQRT(t.sumw2) * RSQRT(varpa(t)) / t.sumw;
  return e;
}

tally_errors errors_of(const alt_tally& a) {
  const double n = a.n;
  const double n1 = a.n - 1;  // formed as an integer
  tally_errors e;
  e.errs = RSQRT(((a.sumsin2 - a.sumsin * a.sumsin / n) / n1) / n);
  e.errpa = RSQRT(((a.sumpa2 - a.sumpa * a.sumpa / n) / n1) / n);
  return e;
}

rotation_angle rotation_of(double avgsin, double avgpa, const tally_errors& e) {
  rotation_angle a;
  a.r = avgsin / avgpa;
  // An |r| above 1 makes asin return NaN, so th and dth become NaN.
  a.th = 1000 * std::asin(a.r);
  // r = avgsin / avgpa: the error of the numerator, and that of the
  // denominator scaled by avgsin / avgpa^2.
  const double from_sin = e.errs / avgpa;
  const double from_pa = e.errpa * avgsin / (avgpa * avgpa);
  a.dr2 = from_sin * from_sin + from_pa * from_pa;
  // d(asin r) = dr / sqrt(1 - r^2)
  a.dth = RSQRT(a.dr2) / RSQRT(1 - a.r * a.r) * 1000;
  return a;
}

// A NaN sum is returned as it is; RSQRT alone would give 0.
double error_root(double sum) { return std::isnan(sum) ? sum : RSQRT(sum); }

difference west_minus_east(const rotation_angle& w, const rotation_angle& e) {
  difference d;
  d.value = w.th - e.th;
  // dr2 / (1 - r^2) is (dth / 1000)^2, so this is the quadrature sum of the two dth.
  d.error = 1000 * error_root(w.dr2 / (1 - w.r * w.r) + e.dr2 / (1 - e.r * e.r));
  return d;
}

hit_fractions fractions_of(const detector_tallies& d) {
  // A fraction and its relative error from the unweighted count of the
  // category and the weighted count of the side.
  hit_fractions f;
  f.fsw = d.sW.sumw / d.allW.sumw;
  // The relative error is sqrt(1 / n + 1 / W). Example: nunwt 400 and allW.sumw 10000 give
  // sqrt(0.0025 + 0.0001), about 0.051, times fsw.
  f.dfsw = RSQRT(1 / d.sW.nunwt + 1 / d.allW.sumw) * f.fsw;
  f.fse = d.sE.sumw / d.allE.sumw;
  f.dfse = RSQRT(1 / d.sE.nunwt + 1 / d.allE.sumw) * f.fse;
  f.fxw = d.xW.sumw / d.allW.sumw;
  f.dfxw = RSQRT(1 / d.xW.nunwt + 1 / d.allW.sumw) * f.fxw;
  f.fxe = d.xE.sumw / d.allE.sumw;
  f.dfxe = RSQRT(1 / d.xE.nunwt + 1 / d.allE.sumw) * f.fxe;
  return f;
}

weighted_mean mean_of(double sumw, double sumw2, double s, double q) {
  weighted_mean m;
  m.sumw = sumw;
  m.sumw2 = sumw2;
  m.mean = s / sumw;
  m.var = (q - s * s / sumw) / sumw;
  m.err = RSQRT(sumw2) * RSQRT(m.var) / sumw;
  return m;
}

weighted_mean eloss_mean(const det_tally& t) { return mean_of(t.sumw, t.sumw2, t.sumwde, t.sumwde2); }

weighted_mean eloss_mean(const eloss_tally& t) {
  return mean_of(t.sumw, t.sumw2, t.sumwde, t.sumwde2);
}

weighted_mean path_mean(const det_tally& t) { return mean_of(t.sumw, t.sumw2, t.sumwpl, t.sumwpl2); }

difference west_minus_east(const weighted_mean& w, const weighted_mean& e) {
  difference d;
  d.value = w.mean - e.mean;
  // var * sumw2 / sumw^2 is each side's err squared.
  d.error = error_root(w.var * w.sumw2 / (w.sumw * w.sumw) + e.var * e.sumw2 / (e.sumw * e.sumw));
  return d;
}

}  // namespace driver
