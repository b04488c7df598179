/*
 * Tallies one neutron that has reached the detector. run_detector reads the event's exit state and
 * flags, fills the result histograms in the hbook store, and adds the neutron to the weighted
 * det_tally and unweighted alt_tally sums of its side (x ≥ 0 is West). A scattered neutron also
 * goes into a category tally: other liquid, own liquid, or neither. The wavelength is then binned
 * into the spectrum and crossings of x = 0 are counted. Console lines report an energy change that
 * disagrees with the scattering flags.
 */
#include "driver/detector.h"

#include <cmath>

#include "driver/element_step.h"
#include "driver/run_context.h"
#include "driver/run_state.h"

namespace driver {

namespace {

using textout::free_line;

// One detected neutron as the tallies see it.
struct detected {
  float wgt;      // event weight
  double pa;      // analysing power
  double s;       // sine of the accumulated angle
  double de;      // energy loss [meV]
  double pltar;   // path length in the target region [cm]
};

// The averages are recomputed from the sums after every addition, so they are always
// weight-averaged means. nunwt counts neutrons, not weight, and only when the caller passes true.
void add(det_tally& t, const detected& n, bool scatter_category) {
  const double w = n.wgt;
  t.sumsin += w * n.pa * n.s;
  t.sumsin2 += (n.pa * n.s) * (n.pa * n.s) * w;
  t.sumw += w;
  t.sumw2 += w * w;
  t.sumpa += n.pa * w;
  t.sumpa2 += n.pa * n.pa * w;
  t.avgpa = t.sumpa / t.sumw;
  t.avgsin = t.sumsin / t.sumw;
  if (scatter_category) t.nunwt += 1.0;
}

// Kept apart from add because only the non-scattered and own-liquid tallies take path-length
// moments.
void add_path(det_tally& t, const detected& n) {
  const double w = n.wgt;
  t.sumwpl += w * n.pltar;
  t.sumwpl2 += w * (n.pltar * n.pltar);
}

// Each neutron counts 1 here, so the averages are plain means over n.
void add(alt_tally& a, const detected& n) {
  a.sumsin += n.pa * n.s;
  a.sumsin2 += (n.pa * n.s) * (n.pa * n.s);
  a.n += 1;
  a.sumpa += n.pa;
  a.sumpa2 += n.pa * n.pa;
  a.avgsin = a.sumsin / a.n;
  a.avgpa = a.sumpa / a.n;
}

void add(eloss_tally& e, const detected& n) {
  const double w = n.wgt;
  e.sumwde += n.de * w;
  e.sumwde2 += n.de * n.de * w;
  e.sumw += w;
  e.sumw2 += w * w;
}

// Bin of the wavelength spectrum for alambda [A]: alambda / 0.03 truncated,
// 0.03 in single precision. 0 when the wavelength has no bin (below 0.03 A).
std::int32_t spectrum_bin(run_context& ctx, double alambda) {
  // 0.03f widened to double is not exactly 0.03. At alambda = 5.0, r ≈ 166.67 gives bin 166. For r
  // from 1000 up to 1001, truncation gives 1000 with no message. Only at 1001 and above is the bin
  // set to 1000 with a message.
  const double r = alambda / double(0.03f);
  if (r >= 1001.0) {
    // A huge r is clamped before the conversion, because converting a double outside the int32
    // range is undefined.
    const std::int32_t ispec = r < 2147483647.0 ? static_cast<std::int32_t>(r) : 2147483647;
    textout::write(ctx.console,
                   free_line().t("  ispec:").i(ispec).t(" set to 1000, alambda:").d(alambda));
    return 1000;
  }
  if (r >= 1.0) return static_cast<std::int32_t>(r);
  textout::write(ctx.console,
                 free_line().t("  ispec below 1, not in the spectrum, alambda:").d(alambda));
  return 0;
}

}  // namespace

void run_detector(run_context& ctx, run_state& st) {
  const event_state& ev = st.event;
  detector_tallies& d = st.detector;
  hbook::store& hb = ctx.hbook;
  const physics::neutron_state& s = ev.exit;
  const float wgt = ev.wgt;

  // The analysing power is fixed at 1.0, so pa*s in every tally is the sine alone. de is start
  // minus exit energy, positive for a loss.
  detected n{wgt, 1.0, std::sin(0.001 * ev.thtot), ev.enstart - s.en, ev.pltar};
  const double alambda = 4.135665730796 / physics::RSQRT(0.2090815502 * s.en);
  const bool scattered = ev.beamscflg || ev.tar1flg || ev.tar2flg;
  // x exactly 0 counts as West. The crossing tests need strict signs, so a neutron that starts or
  // ends at x = 0 never counts as crossing.
  const bool west = s.x >= 0.0;
  // Detected on the other side of x = 0 than where it started.
  const bool east_to_west = ev.xstart < 0.0 && s.x > 0.0;
  const bool west_to_east = ev.xstart > 0.0 && s.x < 0.0;
  // Written as a negated equality, so any difference, even from rounding, counts as a change, and
  // a NaN energy does too.
  const bool energy_changed = !(s.en == ev.enstart);

  // 1-3.
  hb.HF2(9999, single(alambda), single(n.pa), wgt);
  // The product is negative exactly when east_to_west or west_to_east holds.
  if (ev.xstart * s.x < 0.0) d.wxovany += wgt;
  if (ev.bounce1) d.wbounce1 += wgt;
  if (ev.bounce2) d.wbounce2 += wgt;
  if (ev.bounce3) d.wbounce3 += wgt;
  hb.HF1(3001, single(s.x), wgt);
  hb.HF1(3002, single(s.y), wgt);
  hb.HF2(4444, single(s.x), single(s.y), wgt);
  hb.HF1(3003, single(s.thx), wgt);
  hb.HF1(3004, single(s.thy), wgt);
  hb.HF1(3005, single(s.en), wgt);
  hb.HF1(4005, single(alambda), wgt);

  // 4. By side. A liquid-scattered neutron enters the unweighted tallies
  // only with the probability of its alternate weight.
  const bool accepted = !(ev.rvec[4] > ev.altwgt && (ev.tar1flg || ev.tar2flg));
  const float pltar = single(ev.pltar), thtot = single(ev.thtot);
  hb.HF1(west ? 3013 : 3012, single(s.en), wgt);
  if (west && east_to_west) {
    hb.HF1(6035, pltar, wgt);
    hb.HF1(6036, thtot, wgt);
  }
  if (!west && west_to_east) {
    hb.HF1(6037, pltar, wgt);
    hb.HF1(6038, thtot, wgt);
  }
  // Only the alternate tally depends on acceptance. The all-neutron tally of the side takes every
  // neutron.
  if (accepted) add(west ? d.altW : d.altE, n);
  add(west ? d.allW : d.allE, n, false);
  if (!scattered) {
    det_tally& ns = west ? d.nsW : d.nsE;
    add(ns, n, false);
    hb.HF1(west ? 6013 : 6011, pltar, wgt);
    hb.HF1(west ? 6014 : 6012, thtot, wgt);
    add_path(ns, n);
    if (energy_changed)
      textout::write(ctx.console, free_line()
                                      .t(west ? "W nonscat delE " : "E nonscat delE ")
                                      .d(s.en - ev.enstart)
                                      .l(ev.beamscflg)
                                      .l(ev.tar1flg)
                                      .l(ev.tar2flg));
  }

  // 5-6. Weight and flag census, consistency of energy and flags.
  hb.HF1(7005, wgt, 1.0f);
  // Weight zero is not reported; only a strictly negative weight prints.
  if (wgt < 0.0f)
    textout::write(ctx.console, free_line().t(" end loop wgt<0 ").r(wgt).d(ev.xsig).d(s.en));
  if (ev.endif1) d.wendif1 += wgt;
  if (ev.tar1flg) d.wtar1flg += wgt;
  if (ev.endif2) d.wendif2 += wgt;
  if (ev.tar2flg) d.wtar2flg += wgt;
  if (energy_changed) d.wendetne += wgt;
  if (ev.beamscflg) d.wbeamscflg += wgt;
  // An energy change without any scattering flag.
  if (energy_changed && !scattered)
    textout::write(ctx.console, free_line()
                                    .t(" Num Edif Prob ")
                                    .d(s.en)
                                    .d(ev.enstart)
                                    .l(ev.tar1flg)
                                    .l(ev.tar2flg)
                                    .l(ev.beamscflg));
  // A scattering flag with the energy unchanged, the converse mismatch.
  if (!energy_changed && scattered)
    textout::write(ctx.console, free_line()
                                    .t(" Num Flg Prob ")
                                    .d(s.en)
                                    .d(ev.enstart)
                                    .l(ev.tar1flg)
                                    .l(ev.tar2flg)
                                    .l(ev.beamscflg));

  // 7. Scattered: by side, then by category. The liquid of the own side is
  // the downstream one for West (x > 0) and the upstream one for East.
  if (scattered) {
    d.wdetscat += wgt;
    hb.HF1(7006, wgt, 1.0f);
    if (west) {
      hb.HF1(6005, pltar, wgt);
      hb.HF1(6006, thtot, wgt);
      if (east_to_west) {
        hb.HF1(6015, pltar, wgt);
        hb.HF1(6016, thtot, wgt);
      }
    } else {
      hb.HF1(6007, pltar, wgt);
      hb.HF1(6008, thtot, wgt);
      if (west_to_east) {
        hb.HF1(6017, pltar, wgt);
        hb.HF1(6018, thtot, wgt);
      }
    }
    if (accepted) add(west ? d.altsW : d.altsE, n);
    // If both liquids are flagged, the branch order below puts the neutron in the other-liquid
    // tally.
    const bool own_liquid = west ? ev.tar2flg : ev.tar1flg;
    const bool other_liquid = west ? ev.tar1flg : ev.tar2flg;
    const float de = single(n.de);
    // The final else can be reached only through beamscflg, since both liquid flags are false
    // there.
    if (other_liquid) {
      add(west ? d.xW : d.xE, n, true);
    } else if (own_liquid) {
      det_tally& t = west ? d.sW : d.sE;
      hb.HF1(7007, wgt, 1.0f);
      add(t, n, true);
      // The own-liquid tally alone also gets energy-loss moments, weighted in double precision.
      t.sumwde += double(wgt) * n.de;
      t.sumwde2 += double(wgt) * (n.de * n.de);
      add_path(t, n);
      hb.HF1(west ? 3024 : 3023, de, wgt);
    } else {
      add(west ? d.gW : d.gE, n, true);
    }
    // Every scattered neutron fills 3021/3022. The own-liquid ones have already filled 3023/3024
    // as well.
    hb.HF1(west ? 3022 : 3021, de, wgt);
    add(west ? d.scW : d.scE, n);
  }

  // 8. Wavelength spectrum, unweighted.
  const std::int32_t ispec = spectrum_bin(ctx, alambda);
  if (ispec >= 1) {
    // Bins 1-1000 map to indices 0-999. alamspec keeps the last wavelength seen in each bin,
    // overwriting earlier ones.
    d.alamspec[ispec - 1] = alambda;
    d.nspec[ispec - 1] += 1.0;
  } else {
    d.nspec_outside += 1.0;
  }

  // 9. Crossings of x = 0 between the cell pairs and the detector.
  if (ev.xtarin * ev.xtar2in > 0.0 && (s.x * ev.xtar2in < 0.0 || s.x * ev.xtarin < 0.0))
    d.nxovtar += wgt;
  if (east_to_west) d.wetow += wgt;
  if (west_to_east) d.wwtoe += wgt;

  // 10. Longer in the target region than its length allows.
  if (ev.pltar > double(st.startup.tarlength) + double(2.0f))
    textout::write(ctx.console,
                   free_line().t(" LongPlL ").d(s.z).d(ev.pltar).d(s.thx).d(s.thy));
}

}  // namespace driver
