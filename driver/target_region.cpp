#include "driver/target_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "driver/draw_reach.h"
#include "driver/element_step.h"
#include "driver/input_checks.h"
#include "driver/run_context.h"
#include "driver/run_state.h"
#include "hbook/draw.h"
#include "physics/sqw_slice.h"
#include "physics/target_cells.h"

namespace driver {

namespace {

using physics::RSQRT;
using textout::free_line;

// What differs between the two passes.
struct pass_rules {
  bool upstream;
  double liquid_xmin, liquid_xmax;  // x walls of the liquid half [cm]
  double gas_xmin, gas_xmax;        // x walls of the gas half [cm]
  std::string_view ep_message;      // negative final energy in the pre-draw
  std::string_view drop_message;    // pre-draw found no allowed kinematics
  std::string_view wgt_message;     // negative weight after the liquid half
  const char* thtot_label;
};

static_assert(predraw_redraw_limit == 10000, "the drop messages name the limit");
constexpr pass_rules upstream_rules{
    true, -5.0, -0.15, 0.15, 5.0, " 1st tar, ep1<0 ",
    " 1st tar, no q,w allowed in 1e4 redraws, dropped, en0", " 1st tar wgt<0 ",
    " tar1 thtot "};
constexpr pass_rules downstream_rules{
    false, 0.15, 5.0, -5.0, -0.15, " 2nd tar, ep2<0 ",
    " 2nd tar, no q,w allowed in 1e4 redraws, dropped, en0", " 2nd tar wgt<0 ",
    " tar2 thtot "};

bool inside_y(double y) { return -5.0 <= y && y <= 5.0; }

// Where the pre-draw of one pass keeps its values.
struct predraw_slots {
  double& w;      // energy transfer [1/ps]
  double& ep;     // final energy [meV]
  double& kp;     // final wave number [1/A]
  double& costh;  // cosine of the scattering angle
  std::int32_t& idsqw;
};

// Kinematics pre-draw for a neutron of entry energy en0 [meV]: q from the q
// distribution up to the incident wave number, w from the slice of q, again
// until the final energy is not negative and q, k, k' close a triangle.
// Returns false when no draw within the bound is allowed.
bool kinematics_predraw(run_context& ctx, target_region_tallies& t, const pass_rules& rules,
                        double en0, predraw_slots out) {
  hbook::store& hb = ctx.hbook;
  target_pass_values& v = t.last;

  v.ko = RSQRT(en0 * 0.2090815502) / 0.6582122;
  const double kq = v.ko * 1000.0;
  v.iqmax = kq < 2147483647.0 ? static_cast<std::int32_t>(kq) : 2147483647;
  v.nqbin = v.iqmax < predraw_last_qbin ? v.iqmax : predraw_last_qbin;
  // Bins 0..nqbin of the q distribution: q up to about ko. Bin 0 of the copy
  // lies one width below the distribution and holds nothing.
  hb.HCOPYR(699, 302, "", 0, v.nqbin, 0, 0, "");

  // The negative final energies beyond the first few are only counted, and
  // the run as a whole writes a bounded number of lines on them, so that data
  // no neutron can use do not flood the console.
  const auto write_bounded = [&](const free_line& line) {
    if (t.negative_ep_lines < predraw_run_lines) {
      ++t.negative_ep_lines;
      textout::write(ctx.console, line);
    } else {
      ++t.negative_ep_lines_left_out;
    }
  };
  std::int32_t negative_ep = 0;
  const auto count_negative_ep = [&] {
    if (negative_ep > predraw_ep_lines)
      write_bounded(free_line()
                        .t(rules.ep_message)
                        .t("in")
                        .i(negative_ep - predraw_ep_lines)
                        .t("more redraws"));
  };
  for (std::int32_t redraws = 0;; ++redraws) {
    if (redraws > predraw_redraw_limit) {
      hb.HDELET(302);
      count_negative_ep();
      textout::write(ctx.console, free_line().t(rules.drop_message).d(en0));
      return false;
    }
    v.q = hb.HRNDM1(302);
    // q <= 0 is drawn again, like a q of 0: this program's rule. Such a q
    // comes from an axis that starts below 0, and from the flat draw of a
    // copy that holds nothing (bin 0 alone holds nothing at all), which
    // starts one bin width below the axis. Read literally, the pre-draw
    // would take the slice INT(1000 q + 700) for it: for q just below 0 that
    // is 699, the q distribution itself, which the slice draw would then
    // delete.
    if (v.q <= 0.0) continue;
    out.idsqw = physics::sqw_slice_id(v.q);
    out.w = physics::draw_sqw_slice(hb, v.q, ctx.sqw_file);
    out.ep = en0 - out.w * 0.6582122;
    if (out.ep < 0.0) {
      if (negative_ep == 0) ++t.negative_ep_predraws;
      ++t.negative_ep_draws;
      t.negative_ep_slices.insert(out.idsqw);
      if (++negative_ep <= predraw_ep_lines)
        write_bounded(free_line().t(rules.ep_message).d(out.ep));
      continue;
    }
    out.kp = RSQRT(out.ep * 0.2090815502) / 0.6582122;
    out.costh = ((v.ko * v.ko + out.kp * out.kp) - v.q * v.q) / ((v.ko * 2.0) * out.kp);
    if (std::fabs(out.costh) > 1.0) continue;  // a NaN cosine is accepted
    break;
  }
  hb.HDELET(302);
  count_negative_ep();
  return true;
}

// Counts a neutron dropped for want of allowed q, w, of entry energy en0
// [meV], and stops the run when such drops are many and not rare: with
// slices that hardly any neutron can use it would otherwise run for days.
void stop_when_slices_do_not_fit(const run_context& ctx, target_region_tallies& t, double en0) {
  const double lost = t.npredrawlost1 + t.npredrawlost2;
  t.predrawlost_enmin = lost == 1.0 ? en0 : std::min(t.predrawlost_enmin, en0);
  t.predrawlost_enmax = lost == 1.0 ? en0 : std::max(t.predrawlost_enmax, en0);
  if (lost < predraw_lost_stop || lost * predraw_lost_per < t.npredraw) return;
  char energies[64];
  std::snprintf(energies, sizeof energies, "%.4g to %.4g meV", t.predrawlost_enmin,
                t.predrawlost_enmax);
  throw physics::run_stopped(
      std::to_string(std::int64_t(lost)) + " of the " + std::to_string(std::int64_t(t.npredraw)) +
      " neutrons that entered a liquid half found no allowed (q, w) in " +
      std::to_string(predraw_redraw_limit) + " redraws each from the S(q,w) slices of " +
      ctx.sqw_file + " (entry energies " + energies + ")");
}

// Liquid half: pre-draw, TARGET, weight and flags. Returns false when the
// neutron is dropped.
bool liquid_half(run_context& ctx, run_state& st, element_step& step, const pass_rules& rules) {
  event_state& ev = st.event;
  target_region_tallies& t = st.targets;
  target_pass_values& v = t.last;
  hbook::store& hb = ctx.hbook;
  const bool up = rules.upstream;
  const double wgt_in = ev.wgt;

  if (up) {
    t.wuptarin += wgt_in;
  } else {
    t.wdntarin += wgt_in;
    if (ev.tar1flg) t.wtar1intar2 += wgt_in;
  }

  const double en0 = ev.entry.en;
  const predraw_slots slots = up ? predraw_slots{v.w, v.ep1, v.kp, v.costh, v.idsqw}
                                 : predraw_slots{v.w2, v.ep2, v.kp2, v.costh2, v.idsqw2};
  t.npredraw += 1.0;
  if (!kinematics_predraw(ctx, t, rules, en0, slots)) {
    (up ? t.npredrawlost1 : t.npredrawlost2) += 1.0;
    stop_when_slices_do_not_fit(ctx, t, en0);
    return false;
  }
  // Upstream every neutron counts once; downstream with its weight, which
  // differs from 1 after a collision upstream.
  const float hw = up ? 1.0f : ev.wgt;
  const int h0 = up ? 305 : 205;
  hb.HF1(h0 + 0, single(v.q), hw);
  hb.HF1(h0 + 1, single(slots.w), hw);
  hb.HF1(h0 + 2, single(en0), hw);
  hb.HF1(h0 + 3, single(slots.ep), hw);
  hb.HF1(h0 + 4, single(v.ko), hw);
  hb.HF1(h0 + 5, single(slots.kp), hw);

  physics::region_tally rt;
  rt.pl_del = ev.pl_del;
  rt.th_del = ev.th_del;
  physics::TARGET(v.q, ev.entry, rules.liquid_xmin, rules.liquid_xmax, ev.ztar, ev.exit, rt,
                  st.startup.field, *ctx.ranlux_stream, hb, ctx.sqw_file);
  ev.xsig = rt.xsig;
  ev.thscat = rt.thscat;
  ev.pl_del = rt.pl_del;
  ev.th_del = rt.th_del;
  std::int32_t& nscat = up ? ev.nscat1 : ev.nscat2;
  nscat = rt.nscat;
  (up ? v.nseg1 : v.nseg2) = rt.nseg;

  const physics::neutron_state& out = ev.exit;
  if (out.en < -1000.0) return false;
  bool& endif = up ? ev.endif1 : ev.endif2;
  if (!(out.en == en0)) endif = true;

  // Weight of a liquid scatter: a fixed 0.00436 over the cross section.
  const double liquid_wgt = 0.00436 / ev.xsig * st.startup.wgtfac;
  ev.altwgt = single(liquid_wgt);
  if (nscat > 0) {
    (up ? ev.tar1flg : ev.tar2flg) = true;
    ev.wgt = single(liquid_wgt);
    hb.HF1(up ? 7001 : 7002, single(en0 - out.en), ev.wgt);
  }
  step.edif(" enflg/scatflg ", nscat);

  // Upstream only collided neutrons go on here; downstream every neutron.
  if (!up || nscat > 0) {
    if (ev.wgt < 0.0f)
      textout::write(ctx.console,
                     free_line().t(rules.wgt_message).r(ev.wgt).d(ev.xsig).d(out.en));
    if (endif) (up ? t.nscuptar : t.nscdntar) += 1.0;
    const float scat_deg = single(ev.thscat * deg_per_rad);
    if (up) {
      hb.HF1(4010, single(ev.xsig), 1.0f);
      hb.HF2(8010, single(v.q), single(ev.xsig), 1.0f);
      hb.HF1(4012, scat_deg, ev.wgt);
    } else {
      hb.HF1(4020, single(ev.xsig), 1.0f);
      hb.HF1(5012, scat_deg, ev.wgt);
    }
  }

  if (rules.liquid_xmin <= out.x && out.x <= rules.liquid_xmax && inside_y(out.y))
    (up ? t.wuptarout : t.wdntarout) += ev.wgt;
  return true;
}

// Gas half: EMPTY. Returns false when the neutron is dropped.
bool gas_half(run_context& ctx, run_state& st, const pass_rules& rules) {
  event_state& ev = st.event;
  target_region_tallies& t = st.targets;
  const bool up = rules.upstream;

  (up ? t.wupemptyin : t.wdnemptyin) += ev.wgt;

  physics::region_tally rt;
  rt.pl_del = ev.pl_del;
  rt.th_del = ev.th_del;
  physics::EMPTY(ev.entry, rules.gas_xmin, rules.gas_xmax, ev.ztar, ev.exit, rt,
                 st.startup.field, *ctx.ranlux_stream);
  ev.pl_del = rt.pl_del;
  ev.th_del = rt.th_del;
  std::int32_t& nscatgas = up ? t.last.nscatgas1 : t.last.nscatgas2;
  nscatgas = rt.nscat;

  const physics::neutron_state& out = ev.exit;
  if (out.en < 0.0) return false;
  if (nscatgas > 0) {
    (up ? t.nscemptyup : t.nscemptydn) += 1.0;
    ev.beamscflg = true;
  }
  if (rules.gas_xmin <= out.x && out.x <= rules.gas_xmax && inside_y(out.y))
    (up ? t.wupemptyout : t.wdnemptyout) += ev.wgt;
  return true;
}

// Behind the cell pair: lost test, histograms, path and rotation sums,
// warnings and, downstream, the target output and flux tallies.
bool behind_pair(run_context& ctx, run_state& st, element_step& step, const pass_rules& rules) {
  event_state& ev = st.event;
  target_region_tallies& t = st.targets;
  hbook::store& hb = ctx.hbook;
  const physics::neutron_state& s = ev.exit;
  const bool up = rules.upstream;

  if (step.lost()) return false;

  const float x = single(s.x), y = single(s.y);
  if (up) {
    hb.HF1(1001, x, ev.wgt);
    hb.HF1(1002, y, ev.wgt);
  } else {
    hb.HF1(2001, x, ev.wgt);
    hb.HF1(2002, y, ev.wgt);
    // Flux per second over the cell pair exit: 4.076e12 neutrons per second
    // at the start plane, shared by 1e7 neutrons.
    const double flux_wgt = (double(ev.wgt) * double(4.076e12f)) / double(1.0e7f);
    hb.HF2(2222, x, y, single(flux_wgt));
  }

  ev.pltot = ev.pltot + ev.pl_del;
  ev.pltar = ev.pltar + ev.pl_del;
  ev.thtot = ev.thtot + ev.th_del;

  const std::int32_t nscat = up ? ev.nscat1 : ev.nscat2;
  const int hist_e = up ? (nscat == 0 ? 1005 : 1012) : (nscat == 0 ? 2005 : 2012);
  hb.HF1(hist_e, single(s.en), ev.wgt);

  element_row row;
  row.pltot = up ? pltot_form::none : pltot_form::label;
  row.pltot_label = "target 2 ";
  row.thtot = thtot_form::A;
  row.thtot_label = rules.thtot_label;
  step.pltot_warning(row);
  step.thtot_warning(row);

  if (!up) {
    const double w = ev.wgt;
    t.wtarout += w;
    // Per cm^2 and neutron: over the 9.7 cm x 10 cm exit, and over the disc
    // of radius 0.625 cm at x = 2.425 cm.
    t.fluxtar += ((w / 9.7) / 10.0) / 1.0e7;
    const double dx = s.x - 2.425;
    if (dx * dx + s.y * s.y <= 0.390625) t.fluxtarc += ((w / 3.14159) / 0.390625) / 1.0e7;
  }
  return true;
}

bool run_pass(run_context& ctx, run_state& st, const pass_rules& rules, cell_half half) {
  event_state& ev = st.event;
  physics_routines routines(*ctx.ranlux_stream, st.startup.field);
  element_step step(ctx.console, ev, routines);
  bool kept = true;
  switch (half) {
    case cell_half::liquid:
      kept = liquid_half(ctx, st, step, rules);
      break;
    case cell_half::gas:
      kept = gas_half(ctx, st, rules);
      break;
    case cell_half::none:
      // In the septum gap or outside the cell: marked lost, nothing counted.
      physics::mark_lost(ev.exit);
      break;
  }
  return kept && behind_pair(ctx, st, step, rules);
}

// Half the width of a slice in q [1/A].
constexpr double half_slice = 0.0005;

// The slice numbers found so far: those of the copies searched, merged,
// and those of the copy being searched, as found. Numbers above `upto` are
// dropped; it comes down to the `most`-th smallest number found as soon as
// there are that many.
struct reach_search {
  explicit reach_search(std::int64_t m) : most(m) {}
  std::int64_t most;
  std::int32_t upto = std::numeric_limits<std::int32_t>::max();
  std::vector<id_range> merged;    // the `most` smallest at most
  std::vector<id_range> found;     // of the copy being searched
  std::int64_t found_numbers = 0;  // numbers in `found`, a number found twice counted twice
  bool more = false;               // a number above `upto` was dropped
  bool positive_q = false;
};

// Merges the numbers found in the copy being searched into those of the
// copies before, and keeps the `most` smallest.
void settle(reach_search& s) {
  const auto by_first = [](const id_range& a, const id_range& b) { return a.first < b.first; };
  std::sort(s.found.begin(), s.found.end(), by_first);
  std::vector<id_range> both(s.merged.size() + s.found.size());
  std::merge(s.merged.begin(), s.merged.end(), s.found.begin(), s.found.end(), both.begin(),
             by_first);
  std::vector<id_range> merged;
  for (const id_range& r : both) append_range(merged, r);
  std::int64_t n = 0;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const std::int64_t len = std::int64_t(merged[i].last) - merged[i].first + 1;
    if (n + len < s.most) {
      n += len;
      continue;
    }
    if (n + len > s.most || i + 1 < merged.size()) s.more = true;
    merged[i].last = static_cast<std::int32_t>(merged[i].first + (s.most - n - 1));
    merged.resize(i + 1);
    s.upto = merged[i].last;
    break;
  }
  s.merged = std::move(merged);
  s.found.clear();
  s.found_numbers = 0;
}

// Slices first..last (0 < first <= last) found in the copy being searched.
void add(reach_search& s, std::int32_t first, std::int32_t last) {
  if (first > s.upto) {
    s.more = true;
    return;
  }
  if (last > s.upto) {
    s.more = true;
    last = s.upto;
  }
  // Within a run of the generator's numbers they come in order.
  if (!s.found.empty() && s.found.back().first <= first) {
    append_range(s.found, {first, last});
  } else {
    s.found.push_back({first, last});
  }
  s.found_numbers += std::int64_t(last) - first + 1;
  if (s.found_numbers > s.most) settle(s);
}

// The slices of the q drawn for the numbers lo..hi of one run of `copy`,
// qlo = q(lo) > 0 and qhi = q(hi). q grows with the number, and so does its
// slice number, up to the q that have none.
void add_slices_between(const hbook::histogram& copy, std::int64_t lo, std::int64_t hi,
                        float qlo, float qhi, reach_search& s) {
  const std::int32_t a = physics::sqw_slice_id(qlo);
  if (a == 0) return;  // too large for a slice number: drawn without a slice
  if (a > s.upto) {    // as are those of the whole run from lo on
    s.more = true;
    return;
  }
  const std::int32_t b = physics::sqw_slice_id(qhi);  // 0 when qhi has none
  if (b == a) {
    add(s, a, a);
    return;
  }
  // Numbers whose q lie less than half a slice apart skip no slice between:
  // every one from a to b is drawn. Otherwise (a bin wide in q that holds
  // few numbers) only the slices the numbers give, found by halving.
  if (b > 0 && largest_step(copy, {lo, hi}, qlo, qhi) <= half_slice) {
    add(s, a, b);
    return;
  }
  if (hi - lo == 1) {
    add(s, a, a);
    if (b > 0) add(s, b, b);
    return;
  }
  const std::int64_t mid = lo + (hi - lo) / 2;
  const float qmid = drawn_value(copy, mid);
  add_slices_between(copy, lo, mid, qlo, qmid, s);
  add_slices_between(copy, mid, hi, qmid, qhi, s);
}

// The slices of the q > 0 drawn from `copy` (cumulative form).
void add_drawn_slices(const hbook::histogram& copy, reach_search& s) {
  constexpr float above_zero = std::numeric_limits<float>::denorm_min();
  for (const draw_run& r : draw_runs(copy)) {
    // q <= 0 is drawn again.
    const std::int64_t lo = first_at_least(copy, r, above_zero);
    if (lo > r.last) continue;
    s.positive_q = true;
    add_slices_between(copy, lo, r.last, drawn_value(copy, lo), drawn_value(copy, r.last), s);
  }
}

}  // namespace

void append_range(std::vector<id_range>& ids, id_range r) {
  if (!ids.empty() && std::int64_t(r.first) <= std::int64_t(ids.back().last) + 1) {
    ids.back().last = std::max(ids.back().last, r.last);
  } else {
    ids.push_back(r);
  }
}

slice_reach predraw_slice_ids(hbook::store& hb, std::int64_t most) {
  reach_search s(most);
  for (std::int32_t nqbin = 0; nqbin <= predraw_last_qbin; ++nqbin) {
    hb.HCOPYR(699, 302, "", 0, nqbin, 0, 0, "");
    const hbook::histogram* made = hb.find(302);
    if (made == nullptr) continue;
    hbook::histogram copy = *made;
    hb.HDELET(302);
    // A copy that holds nothing is drawn from uniformly over its bins.
    hbook::to_cumulative(copy.contents.data(), copy.nx);
    add_drawn_slices(copy, s);
    settle(s);
  }
  return {std::move(s.merged), s.more, s.positive_q};
}

std::string predraw_end_line(const target_region_tallies& t) {
  if (t.negative_ep_lines_left_out == 0) return {};
  std::vector<id_range> slices;
  for (const std::int32_t id : t.negative_ep_slices) append_range(slices, {id, id});
  return "kinematics pre-draw: " + std::to_string(t.negative_ep_predraws) + " of " +
         std::to_string(std::int64_t(t.npredraw)) + " pre-draws drew a negative final energy, " +
         std::to_string(t.negative_ep_draws) + " times in all, from slices " + id_list(slices) +
         "; " + std::to_string(t.negative_ep_lines_left_out) +
         " lines on them were left out after the first " + std::to_string(predraw_run_lines);
}

cell_half upstream_half(double x0, double y0) {
  if (-5.0 <= x0 && x0 <= -0.15 && inside_y(y0)) return cell_half::liquid;
  if (0.15 <= x0 && x0 <= 5.0 && inside_y(y0)) return cell_half::gas;
  return cell_half::none;
}

cell_half downstream_half(double x0, double y0) {
  if (-5.0 < x0 && x0 < -0.15 && inside_y(y0)) return cell_half::gas;
  if (0.15 < x0 && x0 < 5.0 && inside_y(y0)) return cell_half::liquid;
  return cell_half::none;
}

bool run_upstream_targets(run_context& ctx, run_state& st) {
  event_state& ev = st.event;
  ev.entry = ev.exit;
  ev.ztar = ev.entry.z;
  ev.endif1 = false;
  st.targets.last.nscatgas1 = 0;
  return run_pass(ctx, st, upstream_rules, upstream_half(ev.entry.x, ev.entry.y));
}

bool run_downstream_targets(run_context& ctx, run_state& st) {
  event_state& ev = st.event;
  ev.xtar2in = ev.exit.x;
  ev.entry = ev.exit;
  ev.endif2 = false;
  st.targets.last.nscatgas2 = 0;
  return run_pass(ctx, st, downstream_rules, downstream_half(ev.entry.x, ev.entry.y));
}

}  // namespace driver
