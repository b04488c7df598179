// The synthetic physics behind the sample input files. Every function is a
// plain formula of documented constants; the writer samples them on the
// files' grids.
#pragma once

namespace sample_inputs {

// ---------------------------------------------------------------------------
// Longitudinal field along the beam axis, in table coordinates zt [mm]
// (zt = 23.7 mm at the target-region entrance, 10 mm per cm of beam z).
// A small offset and a linear gradient that changes sign at the pi coil:
//   Bz(zt) = b0 + g (zc - zt)
// The flip of the accumulated angle at the pi coil cancels the offset and
// adds the two halves of the gradient, so every neutron crossing the target
// region turns the same way (negative angles).
inline constexpr double field_offset = 0.5;     // b0 [mG]
inline constexpr double field_gradient = 0.012;  // g [mG/mm] = 0.12 mG/cm
inline constexpr double field_centre = 482.2;   // zc [mm]: the pi-coil flip, 45.85 cm behind the entrance

double field(double zt);           // Bz [mG]
double field_integral(double zt);  // running integral of Bz from zt = 0 [mG mm]

// ---------------------------------------------------------------------------
// Cold-guide wavelength spectrum: a Maxwellian flux from a moderator at
// 30 K, lambda^-5 exp(-(lambda_T/lambda)^2), times the transmission of a
// guide that cuts off short wavelengths, 1 - exp(-(lambda/lambda_c)^4).
inline constexpr double moderator_temperature = 30.0;  // [K]
inline constexpr double guide_cutoff = 2.0;            // lambda_c [Angstrom]

double guide_spectrum(double lambda);  // relative flux per Angstrom, peak near 3.7 A

// ---------------------------------------------------------------------------
// Liquid helium at 4.24 K (saturated vapour pressure), hydrodynamic limit.
inline constexpr double helium_temperature = 4.24;  // [K]
inline constexpr double sound_velocity = 1.80;      // c_s [Angstrom/ps] = 180 m/s
inline constexpr double heat_capacity_ratio = 1.5;  // gamma = c_p / c_v
inline constexpr double thermal_diffusivity = 3.0;  // D_T [Angstrom^2/ps] = 3.0e-8 m^2/s
inline constexpr double kinematic_viscosity = 2.6;  // eta / rho [Angstrom^2/ps]
inline constexpr double static_structure = 0.38;    // S(q -> 0) = n kT kappa_T

// Sound damping Gamma = ((4/3) eta/rho + (gamma - 1) D_T) / 2 [Angstrom^2/ps].
double sound_damping();

// Relative probability density of the momentum transfer q [1/Angstrom] of a
// small-angle scatter: q S(q), with S(q) flat at S(0) for q below 0.1.
double q_density(double q);

// Integral over [w1, w2] [1/ps] of the dynamic structure factor S(q, w)/S(q)
// at q [1/Angstrom]: a Rayleigh line (half-width D_T q^2) and a Brillouin
// doublet at +-c_s q (half-width Gamma q^2) in the Landau-Placzek ratio,
// times the detailed-balance factor exp(hbar w / 2kT) at the interval
// centre. w > 0 is energy given to the liquid.
double sqw_interval(double q, double w1, double w2);

// ---------------------------------------------------------------------------
// Carried-through histograms, simple documented shapes.
double gradient_profile(double x, int target);  // dBz/dx [mG/cm] at x [cm], target 1 or 2
double parabolic_map(double x, double y);       // Bz [mG] over x, y [cm]
double psm_transmission(double lambda);         // transmission of the polarizer at lambda [A]

}  // namespace sample_inputs
