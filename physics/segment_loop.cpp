/*
 * Writes segment_loop's console lines: a warning for a segment without collision whose energy
 * changed, and, after the last segment, its number, entry energy, cross section and exit point.
 */
#include "physics/segment_loop.h"

namespace physics::detail {

void no_scat_energy_line() {
  textout::write(textout::console(), textout::free_line().t(" no scat but Ei.ne.Eo "));
}

void last_segment_lines(std::int32_t j, double ei, double xsig, const neutron_state& out) {
  textout::write(textout::console(), textout::free_line().t(" j,en, xsig ").i(j).d(ei).d(xsig));
  textout::write(textout::console(), textout::free_line().t(" x,y,z ").d(out.x).d(out.y).d(out.z));
}

}  // namespace physics::detail
