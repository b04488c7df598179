/*
 * Evaluates the closed-form models that the sample writer samples: the beam-axis field and its
 * running integral, the cold-guide wavelength spectrum, the helium dynamic structure factor built
 * from Lorentzian line integrals, and simple shapes for the carried-through histograms. Each
 * function reads only constants and its own arguments, so calls may come in any order and always
 * give the same result for the same input.
 */
#include "sample_inputs/models.h"

#include <cmath>
#include <numbers>

namespace sample_inputs {

namespace {

constexpr double hbar = 0.6582122;     // [meV ps]
constexpr double boltzmann = 0.08617333;  // [meV/K]

// Integral of a unit Lorentzian of half-width `width` centred at `centre`
// over [a, b].
double lorentz_interval(double a, double b, double centre, double width) {
  // The arctangent difference is the Lorentzian's cumulative integral; for example a = centre -
  // width, b = centre + width gives (pi/4 + pi/4) / pi = 0.5.
  return (std::atan((b - centre) / width) - std::atan((a - centre) / width)) / std::numbers::pi;
}

}  // namespace

double field(double zt) { return field_offset + field_gradient * (field_centre - zt); }

double field_integral(double zt) {
  // Antiderivative of field() that is zero at zt = 0: b0 zt + g (zc zt - zt^2 / 2).
  return field_offset * zt + field_gradient * (field_centre * zt - 0.5 * zt * zt);
}

double guide_spectrum(double lambda) {
  // Non-positive wavelengths carry no flux, which also keeps lambda_t / lambda finite.
  if (lambda <= 0.0) return 0.0;
  // lambda_T = h / sqrt(2 m k T) = 9.0445 A / sqrt(kT [meV])
  const double lambda_t = 9.04457 / std::sqrt(boltzmann * moderator_temperature);
  const double maxwell = std::pow(lambda_t / lambda, 5) * std::exp(-std::pow(lambda_t / lambda, 2));
  const double guide = 1.0 - std::exp(-std::pow(lambda / guide_cutoff, 4));
  return maxwell * guide;
}

double sound_damping() {
  return 0.5 * (4.0 / 3.0 * kinematic_viscosity + (heat_capacity_ratio - 1.0) * thermal_diffusivity);
}

double q_density(double q) { return q > 0.0 ? q * static_structure : 0.0; }

double sqw_interval(double q, double w1, double w2) {
  const double gamma = heat_capacity_ratio;
  const double rayleigh_width = thermal_diffusivity * q * q;
  const double brillouin_width = sound_damping() * q * q;
  const double ws = sound_velocity * q;
  const double shape = (gamma - 1.0) / gamma * lorentz_interval(w1, w2, 0.0, rayleigh_width) +
                       0.5 / gamma *
                           (lorentz_interval(w1, w2, ws, brillouin_width) +
                            lorentz_interval(w1, w2, -ws, brillouin_width));
  const double kt = boltzmann * helium_temperature;
  // kT = 0.08617333 * 4.24 = 0.3654 meV; the exponent uses the midpoint of [w1, w2], so it is
  // constant across the interval.
  return shape * std::exp(hbar * 0.5 * (w1 + w2) / (2.0 * kt));
}

double gradient_profile(double x, int target) { return (target == 1 ? 0.02 : -0.02) * x; }

double parabolic_map(double x, double y) { return 0.5 + 0.01 * (x * x + y * y); }

double psm_transmission(double lambda) {
  // Zero for non-positive wavelengths, about 0.45 (1 - e^-1) = 0.284 at 2.5 A, approaching 0.45
  // for long wavelengths.
  return lambda > 0.0 ? 0.45 * (1.0 - std::exp(-std::pow(lambda / 2.5, 2))) : 0.0;
}

}  // namespace sample_inputs
