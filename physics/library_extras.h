// Library routines that the beamline run does not call: a septum collimator
// cut, a tabulated function, S(q,T) of liquid helium from a data file, and
// the superfluid-helium dispersion.
#pragma once

#include <string>

namespace physics {

// Stops a neutron whose exit x [cm] lies within 0.1 cm of the plane x = 0 or
// on the other side of it than its entry x [cm]: xout and yout [cm] then
// receive the lost marker, otherwise nothing is written.
void COLLIMATOR(const double& xin, double& xout, double& yout);

// Piecewise-linear function tabulated from 1.6 to 4.0: the first value below
// the table, the last interval's line extended above it.
double DSG0(double xdsg);

// S(q, T) at temperature temp [K] and momentum transfer q [1/A], linear in T
// between the tabulated temperatures and in q between adjacent rows. The
// 50 x 8 table is read from `file` at every call; a missing or short file,
// or an item that is not a number, prints a line naming the file and stops
// the run (run_stopped). A temperature with no tabulated interval around it
// is reported and gives 0.0.
void SOFQNW(const double& temp, const double& q, double& sofq,
            const std::string& file = "dulvane.dat");

// Signed dispersion frequency wp [1/ps] of superfluid helium at momentum
// transfer q [1/A]. Below q = 0.1 it is lowered in steps of a twentieth
// until the energy transfer is allowed for a neutron of energy en [meV] and
// wave number ko [1/A] (at least down to 0). rsign >= 0.5 negates it.
void WQ(const double& q, double& wp, const double& en, const double& ko, const float& rsign);

}  // namespace physics
