// The two target cell pairs (liquid and gas halves) with the kinematics
// pre-draw.
#pragma once

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "driver/stage.h"

namespace hbook {
class store;
}

namespace driver {

// Values of the last kinematics pre-draw and of the last cell passages. They
// keep what the last neutron left until a pass sets them again.
struct target_pass_values {
  double ko = 0.0;      // incident wave number [1/A]
  double q = 0.0;       // pre-drawn momentum transfer, handed to TARGET [1/A]
  double w = 0.0;       // upstream energy transfer [1/ps]
  double w2 = 0.0;      // downstream energy transfer [1/ps]
  double ep1 = 0.0;     // upstream final energy [meV]
  double ep2 = 0.0;     // downstream final energy [meV]
  double kp = 0.0;      // upstream final wave number [1/A]
  double kp2 = 0.0;     // downstream final wave number [1/A]
  double costh = 0.0;   // upstream cosine of the scattering angle
  double costh2 = 0.0;  // downstream cosine of the scattering angle
  std::int32_t iqmax = 0;   // INT(1000 ko)
  std::int32_t nqbin = 0;   // last bin of the q distribution copied (at most 100)
  std::int32_t idsqw = 0;   // upstream S(q,w) slice number
  std::int32_t idsqw2 = 0;  // downstream S(q,w) slice number
  std::int32_t nseg1 = 0, nseg2 = 0;          // segments of the liquid passages
  std::int32_t nscatgas1 = 0, nscatgas2 = 0;  // collisions in the gas halves
};

// Run tallies of both cell pairs (zero at the start of the run). All sums of
// `wgt` take the weight widened to double.
struct target_region_tallies {
  double wuptarin = 0.0;     // weight entering the upstream liquid half
  double wuptarout = 0.0;    // weight leaving it inside its bounds
  double wupemptyin = 0.0;   // weight entering the upstream gas half
  double wupemptyout = 0.0;  // weight leaving it inside its bounds
  double wdnemptyin = 0.0;   // weight entering the downstream gas half
  double wdnemptyout = 0.0;  // weight leaving it inside its bounds
  double wdntarin = 0.0;     // weight entering the downstream liquid half
  double wtar1intar2 = 0.0;  // the part of it that collided upstream
  double wdntarout = 0.0;    // weight leaving the downstream liquid half inside its bounds
  double nscuptar = 0.0;     // upstream liquid collisions that changed the energy (neutrons)
  double nscdntar = 0.0;     // downstream liquid passages that changed the energy (neutrons)
  double nscemptyup = 0.0;   // neutrons that collided in the upstream gas half
  double nscemptydn = 0.0;   // neutrons that collided in the downstream gas half
  double wtarout = 0.0;      // weight leaving the downstream cell pair
  double fluxtar = 0.0;      // flux behind it over 9.7 x 10 cm^2 [1/(cm^2 neutron)]
  double fluxtarc = 0.0;     // flux in the 0.625 cm disc at x = 2.425 cm [1/(cm^2 neutron)]

  // Neutrons dropped because their pre-draw found no allowed kinematics
  // within the redraw bound (upstream, downstream), of all pre-draws, and
  // the range of their entry energies [meV].
  double npredrawlost1 = 0.0;
  double npredrawlost2 = 0.0;
  double npredraw = 0.0;
  double predrawlost_enmin = 0.0, predrawlost_enmax = 0.0;

  // Draws of the pre-draws that gave a negative final energy, the pre-draws
  // that had one, and the slices they came from; the lines on them written
  // so far (at most predraw_run_lines) and those left out.
  std::int64_t negative_ep_draws = 0;
  std::int64_t negative_ep_predraws = 0;
  std::set<std::int32_t> negative_ep_slices;
  std::int64_t negative_ep_lines = 0;
  std::int64_t negative_ep_lines_left_out = 0;

  target_pass_values last;  // values of the last passage
};

// The half of a cell pair that a neutron entering at (x0, y0) [cm] goes
// through. Upstream the liquid lies at x < 0 and all bounds are inclusive;
// downstream the liquid lies at x > 0 and the x bounds are strict, so that
// x0 = +-0.15 or +-5 exactly misses both halves there.
enum class cell_half { liquid, gas, none };
cell_half upstream_half(double x0, double y0);
cell_half downstream_half(double x0, double y0);

// Redraws of one kinematics pre-draw after which a neutron that found no
// allowed q, w is dropped. Of the 4.6 million pre-draws of a full run on the
// sample inputs none needed more than 5, and each redraw is rarer than the
// one before by a factor of about 40.
inline constexpr std::int32_t predraw_redraw_limit = 10000;

// Lines on a negative final energy that one pre-draw writes; one line then
// counts the further ones. The full sample run writes at most 1.
inline constexpr std::int32_t predraw_ep_lines = 5;

// Those lines (and the lines counting the rest) that the pre-draws of a run
// write in all; further ones are only counted. The full sample run writes 44.
inline constexpr std::int64_t predraw_run_lines = 1000;

// The run stops when this many neutrons have been dropped for want of
// allowed q, w and they are at least one in predraw_lost_per of the liquid
// entries so far: the S(q,w) slices do not fit the neutrons. A rare drop
// costs the run nothing but that neutron; the full sample run drops none.
inline constexpr std::int32_t predraw_lost_stop = 10;
inline constexpr std::int32_t predraw_lost_per = 1000;

// The pre-draw draws q from bins 0 to nqbin of the q distribution (699),
// nqbin = min(INT(1000 ko), this).
inline constexpr std::int32_t predraw_last_qbin = 100;

// Histogram numbers first..last.
struct id_range {
  std::int32_t first = 0, last = 0;
  bool operator==(const id_range&) const = default;
};

// Appends r to ranges sorted by their first number, merged with the last
// range when the two overlap or touch.
void append_range(std::vector<id_range>& ids, id_range r);

// The S(q,w) slice numbers that a pre-draw can address from the q
// distribution, the smallest of them up to a count.
struct slice_reach {
  std::vector<id_range> ids;  // sorted, disjoint, not adjacent
  bool more = false;          // further numbers are addressed, all above those in `ids`
  bool positive_q = false;    // some draw gives a q above 0, with a slice number or not
};

// Every S(q,w) slice number that a pre-draw can address from the q
// distribution: the slices of the q > 0 that a draw gives, for every number
// of the histogram draws' generator, from each copy the pre-draw can make
// (bins 0..nqbin, any nqbin), a copy that holds nothing (the distribution
// empty up to its nqbin) drawn from uniformly over its bins. Only the
// `most` (at least 1) smallest are kept: the search drops every number
// above them, so that its time and memory grow with `most`, not with how
// far the axis reaches. Needs 699 in the store, one-dimensional, with a
// finite axis (xmin below xmax) and bins 1..predraw_last_qbin finite and
// not negative; makes and deletes the copies as the pre-draw does.
slice_reach predraw_slice_ids(hbook::store& hb,
                              std::int64_t most = std::numeric_limits<std::int64_t>::max());

// The line that says, at the end of a run, how many pre-draws drew a
// negative final energy, from which slices, and how many lines on them were
// left out; empty when none was left out.
std::string predraw_end_line(const target_region_tallies& t);

// Upstream cell pair, right after the target-region entrance window; sets
// `ztar` for the event. Returns false when the neutron is dropped.
bool run_upstream_targets(run_context& ctx, run_state& st);

// Downstream cell pair, right after the window in front of the downstream
// target. Returns false when the neutron is dropped.
bool run_downstream_targets(run_context& ctx, run_state& st);

}  // namespace driver
