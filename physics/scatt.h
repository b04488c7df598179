// Segment kernel of the liquid-helium halves of the target cells.
#pragma once

#include <string_view>

#include "physics/segment.h"
#include "physics/sqw_slice.h"

namespace hbook {
class store;
}

namespace physics {

// Liquid-helium temperature of the target cells [K].
inline constexpr double temp_he = 4.24;

// One segment in liquid helium at temp_he, shaped like the gas segments (free
// flight, at most one collision, then the end plane or the first wall). The
// collision takes the momentum transfer q [1/A] of this passage of the cell
// and an energy transfer drawn from its S(q,w) slice through `store`; the
// scattering angle follows from q and the wave numbers before and after.
// xsig [barn] is the liquid cross section at the start energy (always
// written); ts [rad] is written only for a collision that keeps the neutron
// above 0.01 meV. Four RANLUX numbers per call: flight, azimuth, unused,
// reflection test. The slices are read from `sqw_path`.
void SCATT(const double& q, segment& seg, const aperture& walls, const double& z_end,
           double& xsig, double& ts, const double& lambda, bool& lost,
           ranlux::uniform_source& rng, hbook::store& store,
           std::string_view sqw_path = sqw_file);

}  // namespace physics
