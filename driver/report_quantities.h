// Report quantities of the detector tallies: spreads and standard errors,
// mean rotation angles with their errors, West-minus-East differences, the
// fractions of the detector hits and the weighted means of the energy loss
// and of the target-region path. Every expression is evaluated in the order
// the report defines it; nothing here tests a divisor, so an empty tally
// gives the infinities and NaNs of IEEE arithmetic.
#pragma once

#include "driver/detector.h"

namespace driver {

// Root of an error sum. The guarded root answers 0 for NaN; an error bar of
// 0 beside a value that is not a number would claim a precision the run never
// had, so an undefined error stays undefined. Negative sums keep the guarded
// answer (0 with its stream-17 warning).
double error_root(double sum);

// The two standard errors of a tally that a rotation block keeps for the
// PNC estimates: of avgsin and of avgpa.
struct tally_errors {
  double errs = 0.0;
  double errpa = 0.0;
};

// Weighted variances of pa * sin(0.001 thtot) and of pa.
double vars(const det_tally& t);
double varpa(const det_tally& t);

// RSQRT(sumw2) * RSQRT(var) / sumw for both variances.
tally_errors errors_of(const det_tally& t);

// Unweighted tally: the sample variance with n - 1, divided by n, under the
// square root. Only meaningful for n >= 2.
tally_errors errors_of(const alt_tally& a);

// Mean rotation angle of a tally from its averages and its two errors.
struct rotation_angle {
  double r = 0.0;    // sine of the mean angle: avgsin / avgpa
  double th = 0.0;   // 1000 asin(r) [mrad]
  double dr2 = 0.0;  // squared error of r
  double dth = 0.0;  // error of th [mrad]
};

rotation_angle rotation_of(double avgsin, double avgpa, const tally_errors& e);
inline rotation_angle rotation_of(const det_tally& t, const tally_errors& e) {
  return rotation_of(t.avgsin, t.avgpa, e);
}
inline rotation_angle rotation_of(const alt_tally& a, const tally_errors& e) {
  return rotation_of(a.avgsin, a.avgpa, e);
}

// A West-minus-East value with its error.
struct difference {
  double value = 0.0;
  double error = 0.0;
};

// th(W) - th(E) [mrad], with the errors of the two angles added in
// quadrature under one guarded square root.
difference west_minus_east(const rotation_angle& w, const rotation_angle& e);

// Fractions of the detector hits of each side that are target scatters (s)
// and crossover target scatters (x), with their errors.
struct hit_fractions {
  double fsw = 0.0, dfsw = 0.0;
  double fse = 0.0, dfse = 0.0;
  double fxw = 0.0, dfxw = 0.0;
  double fxe = 0.0, dfxe = 0.0;
};

// In the order fsw, dfsw, fse, dfse, fxw, dfxw, fxe, dfxe.
hit_fractions fractions_of(const detector_tallies& d);

// Weighted mean of a value v from the weight sums and S = sum w v,
// Q = sum w v^2.
struct weighted_mean {
  double sumw = 0.0;
  double sumw2 = 0.0;
  double mean = 0.0;  // S / sumw
  double var = 0.0;   // weighted variance of v
  double err = 0.0;   // error of the mean
};

weighted_mean mean_of(double sumw, double sumw2, double s, double q);
// Energy loss [meV] of a target-scatter tally or of all scattered neutrons.
weighted_mean eloss_mean(const det_tally& t);
weighted_mean eloss_mean(const eloss_tally& t);
// Target-region path [cm].
weighted_mean path_mean(const det_tally& t);

// mean(W) - mean(E), with the errors in quadrature under one guarded root.
difference west_minus_east(const weighted_mean& w, const weighted_mean& e);

}  // namespace driver
