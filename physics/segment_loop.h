// The segment loop shared by the walled elements: the beam pipes (BEAMPIPE,
// kernel SCATB), the gas halves (EMPTY, kernel SCATE) and the liquid halves
// (TARGET, kernel SCATT) of the target cells.
//
// Use, after the element's own start (wavelength, reset of its tally fields,
// end plane):
//
//   if (!enter_channel(entry, walls, exit, tally)) return;
//   segment_loop(rules, entry, z_end, thc, xsig, kernel, leg_rotation, exit, tally);
//
// enter_channel: the entrance test (bounds inside, NaN outside). On failure
//   all six exit values get the lost marker and pl_del is left as the caller
//   had it; on success pl_del = 0.
// rules: the element-specific steps. count_reflections adds the x and y wall
//   reflections to nbx and nby (exit angle exactly the negated entry angle of
//   a segment; -0.0 == 0.0 counts); count_segments adds every segment that
//   passed the steep-reflection test to nseg.
// entry: the call's entry state; it is copied before anything is written, so
//   exit may be the same object as entry.
// z_end [cm]: the end plane. thc [rad]: the critical angle lambda * 0.00346
//   of the call's entry energy, for the steep-reflection kill.
// xsig: the variable the kernel writes its cross section [barn] into; read
//   for the diagnostic line after segment 50.
// kernel(segment& seg, bool& lost): one kernel call for the segment start
//   seg.in; writes seg.xs/ys/zs, seg.nscat, seg.out (unused when lost) and
//   lost. It captures whatever else it needs (walls, z_end, lambda, the random
//   stream, the element's xsig/ts variables).
// leg_rotation(en, x1, y1, z1, x2, y2, z2) -> double: spin rotation [mrad] of
//   one straight leg [cm] at energy en [meV]. Called for each leg before its
//   length is added: with a collision the entry-to-collision leg at the
//   segment's entry energy, then the collision-to-exit leg at its exit energy;
//   without, one leg at the exit energy.
// exit: all six values at the end plane, or the lost marker in all six for a
//   loss in a segment or a steep reflection. After 50 segments without
//   reaching z_end it is left as the caller had it (the driver then carries
//   on from the element's entrance).
// tally: nscat, pl_del, th_del (and nbx, nby, nseg by the rules) are added
//   to, never reset here. A lost segment adds nothing; a killed one keeps its
//   counts and length.
#pragma once

#include <cstdint>

#include "physics/segment.h"
#include "physics/transport.h"
#include "textout/textout.h"

namespace physics {

inline constexpr int max_segments = 50;

struct segment_rules {
  bool count_reflections = false;  // nbx, nby (beam pipes)
  bool count_segments = false;     // nseg (liquid halves)
};

inline bool enter_channel(const neutron_state& entry, const aperture& walls,
                          neutron_state& exit, region_tally& tally) {
  if (!inside(walls, entry.x, entry.y)) {
    mark_lost(exit);
    return false;
  }
  tally.pl_del = 0.0;
  return true;
}

namespace detail {
void no_scat_energy_line();
void last_segment_lines(std::int32_t j, double ei, double xsig, const neutron_state& out);
}  // namespace detail

template <class Kernel, class LegRotation>
void segment_loop(const segment_rules& rules, const neutron_state& entry, double z_end,
                  double thc, const double& xsig, Kernel&& kernel,
                  LegRotation&& leg_rotation, neutron_state& exit, region_tally& tally) {
  segment seg;
  seg.in = entry;
  auto add_leg = [&](double en, double x1, double y1, double z1, double x2, double y2,
                     double z2) {
    const double throt = leg_rotation(en, x1, y1, z1, x2, y2, z2);
    const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    tally.pl_del = tally.pl_del + RSQRT(dy * dy + dx * dx + dz * dz);
    tally.th_del = tally.th_del + throt;
  };

  for (std::int32_t j = 1; j <= max_segments; ++j) {
    if (j >= 2) seg.in = seg.out;
    bool lost = false;
    kernel(seg, lost);
    if (lost) {
      mark_lost(exit);
      return;
    }
    const neutron_state& si = seg.in;
    const neutron_state& so = seg.out;

    if (rules.count_reflections) {
      if (so.thx == -si.thx) ++tally.nbx;
      if (so.thy == -si.thy) ++tally.nby;
    }
    tally.nscat += seg.nscat;

    if (seg.nscat == 1) {
      add_leg(si.en, si.x, si.y, si.z, seg.xs, seg.ys, seg.zs);
      add_leg(so.en, seg.xs, seg.ys, seg.zs, so.x, so.y, so.z);
    } else {
      if (!(so.en == si.en)) detail::no_scat_energy_line();
      add_leg(so.en, si.x, si.y, si.z, so.x, so.y, so.z);
    }

    // A wall reflection steeper than the critical angle kills the neutron.
    if ((std::fabs(so.thx) > thc && so.thx == -si.thx) ||
        (std::fabs(so.thy) > thc && so.thy == -si.thy)) {
      mark_lost(exit);
      return;
    }
    if (rules.count_segments) ++tally.nseg;
    if (j == max_segments) detail::last_segment_lines(j, si.en, xsig, so);

    if (so.z - z_end >= 0) {
      exit = so;
      return;
    }
  }
  // 50 segments without reaching the end plane: exit stays as it was.
}

}  // namespace physics
