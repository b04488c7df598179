// Liquid helium-4 property tables: density, relative density and the total
// cross section per atom, as functions of temperature (and energy).
#pragma once

namespace physics {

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
