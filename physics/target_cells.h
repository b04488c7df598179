// The two halves of a target cell: the helium-gas channel (EMPTY) and the
// liquid-helium channel (TARGET). Each is 41.6 cm long, with y walls at +-5 cm
// and the x walls of its side of the septum, and lies in the target field, so
// every straight leg adds its spin rotation.
#pragma once

#include <string_view>

#include "physics/sqw_slice.h"
#include "physics/transport.h"
#include "ranlux/ranlux.h"

namespace hbook {
class store;
}

namespace physics {

inline constexpr double cell_length = 41.6;  // [cm]

// Carries a neutron through a gas half between the x walls xmin, xmax [cm].
// ztar [cm] is the reference z of the field table. Fills nscat, pl_del and
// th_del of `tally`; the other fields are not touched. in and out may be the
// same object.
void EMPTY(const neutron_state& in, const double& xmin, const double& xmax, const double& ztar,
           neutron_state& out, region_tally& tally, const field_table& field,
           ranlux::uniform_source& rng);

// Carries a neutron through a liquid half; every collision uses the
// momentum transfer q [1/A] pre-drawn for this passage, with energy
// transfers drawn through `store`. Fills nscat, nseg, pl_del, th_del, xsig
// (liquid cross section of the last segment, at its entry energy) and thscat
// (angle of the last collision, -1e6 for none) of `tally`; nbx and nby are
// not touched. in and out may be the same object. The S(q,w) slices are read
// from `sqw_path`.
void TARGET(const double& q, const neutron_state& in, const double& xmin, const double& xmax,
            const double& ztar, neutron_state& out, region_tally& tally,
            const field_table& field, ranlux::uniform_source& rng, hbook::store& store,
            std::string_view sqw_path = sqw_file);

}  // namespace physics
