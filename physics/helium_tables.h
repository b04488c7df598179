// Liquid helium-4 property tables: density, relative density and the total
// cross section per atom, as functions of temperature (and energy).
#pragma once

namespace physics {

// Temperatures [K] of the density tables: 0.2 K to 2.6 K in 0.1 K steps,
// then 2.8 K to 4.4 K in 0.2 K steps (single precision).
inline constexpr float t_he[34] = {
    0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f,
    1.9f, 2.0f, 2.1f, 2.2f, 2.3f, 2.4f, 2.5f, 2.6f, 2.8f, 3.0f, 3.2f, 3.4f, 3.6f, 3.8f, 4.0f, 4.2f, 4.4f};

// Density of liquid helium at temperature T [K], in g/cm3. Outside the
// table (0.2 K to 4.4 K, single-precision ends) it prints its out-of-range
// message once per table interval and leaves `density` as it was.
void HEDEN(const double& T, double& density);

// Density relative to its largest tabulated value (0.146 g/cm3 at 2.2 K).
// Outside the table it prints the message and stops the run (run_stopped).
void NDEN(const double& T, double& rel_density);

// Total cross section per atom [barn] at temperature T [K] and neutron
// energy E [meV]: a temperature band is selected (no interpolation in T),
// then linear in energy, clamped to the end values.
void VANTREL(const double& T, const double& E, double& xsig);

}  // namespace physics
