// Second half of a statistics report copy: the PNC-angle estimates with
// their terms, the energy loss and target-region path of the detected
// neutrons, the counts of the scatter categories and of the alternate
// scatter tallies.
#include <cmath>
#include <string>

#include "driver/run_state.h"
#include "driver/statistics_report.h"
#include "physics/transport.h"
#include "textout/textout.h"

namespace driver {
namespace {

using physics::RSQRT;
using textout::fmt_e;
using textout::fmt_x;
using textout::free_line;
using textout::line_sink;

void blank(line_sink& out) { textout::write(out, free_line()); }

// Angles of the six tallies, with the errors their rotation blocks kept.
stored_angles angles_of(const detector_tallies& d, const stored_errors& e) {
  // Each tally goes with the error block of the same name. rotation_of gives an angle and its
  // error, which are copied into the matching th and dth fields.
  stored_angles a;
  const rotation_angle nsw = rotation_of(d.nsW, e.nsW);
  a.thnsw = nsw.th;
  a.dthnsw = nsw.dth;
  const rotation_angle nse = rotation_of(d.nsE, e.nsE);
  a.thnse = nse.th;
  a.dthnse = nse.dth;
  const rotation_angle sw = rotation_of(d.sW, e.sW);
  a.thsw = sw.th;
  a.dthsw = sw.dth;
  const rotation_angle se = rotation_of(d.sE, e.sE);
  a.thse = se.th;
  a.dthse = se.dth;
  const rotation_angle xw = rotation_of(d.xW, e.xW);
  a.thxw = xw.th;
  a.dthxw = xw.dth;
  const rotation_angle xe = rotation_of(d.xE, e.xE);
  a.thxe = xe.th;
  a.dthxe = xe.dth;
  return a;
}

// Three spaces, the text, the value as E13.6, then the error as E9.2.
void estimate_line(line_sink& out, const char* text, double value, double error) {
  out.put_line(fmt_x(3) + text + fmt_e(value, 13, 6) + " +- " + fmt_e(error, 9, 2));
}

// The six angles are stored in the report state before estimate_pnc combines them with the stored
// fractions, so the state holds the angles of the latest copy written.
void pnc_block(line_sink& out, const detector_tallies& d, statistics_report_state& rs) {
  rs.angles = angles_of(d, rs.errors);
  const pnc_estimates p = estimate_pnc(rs.angles, rs.fractions);
  blank(out);
  blank(out);
  estimate_line(out, "  Estimated PNC angle from TS only (mrad) ", p.pncts, p.dpncts);
  blank(out);
  estimate_line(out, "  Estimated PNC angle from TS and XTS (mrad) ", p.pnctsxts, p.dpnctsxts);
  blank(out);
  estimate_line(out, "  (fse-fsw+fxe-fxw)*Theta-ns-avg (mrad) ", p.ns_term_xts.value,
                p.ns_term_xts.error);
  estimate_line(out, "  (fse-fsw)*Theta-ns-avg (mrad) ", p.ns_term_ts.value, p.ns_term_ts.error);
  estimate_line(out, "  fsw*thsw-fse*thse (mrad) ", p.ts_term.value, p.ts_term.error);
  estimate_line(out, "  fxw*thxw-fxe*thxe (mrad) ", p.xts_term.value, p.xts_term.error);
  blank(out);
}

// `3X`, the text, the mean in `w`.`d`, " +- ", the error as E11.4.
void mean_line(line_sink& out, const char* text, double mean, int w, int d, double err) {
  out.put_line(fmt_x(3) + text + fmt_e(mean, w, d) + " +- " + fmt_e(err, 11, 4));
}

// The all-scatter energy losses need a positive West weight sum. The target-scatter losses, path
// lengths and their West minus East differences need both West and East sums above 1.0, so sums of
// 0.8 and 5.0 skip that block. The no-scatter path block below has no guard.
void eloss_and_path_blocks(line_sink& out, const detector_tallies& d, report_copy copy) {
  if (d.scW.sumw > 0) {
    const weighted_mean w = eloss_mean(d.scW);
    const weighted_mean e = eloss_mean(d.scE);
    mean_line(out, " Avg E loss Det West Dn All Scat (meV)", w.mean, 11, 4, w.err);
    mean_line(out, " Avg E loss Det East Up All Scat (meV)", e.mean, 11, 4, e.err);
  }

  if (d.sW.sumw > 1.0 && d.sE.sumw > 1.0) {
    const weighted_mean w = eloss_mean(d.sW);
    const weighted_mean e = eloss_mean(d.sE);
    const difference de = west_minus_east(w, e);
    mean_line(out, " Avg E loss Det WDn Target Scat (meV)", w.mean, 11, 4, w.err);
    mean_line(out, " Avg E loss Det EUp Target Scat (meV)", e.mean, 11, 4, e.err);
    mean_line(out, " Avg E Loss Det TS [WDn-EUp] (meV)", de.value, 15, 8, de.error);
    blank(out);
    const weighted_mean pw = path_mean(d.sW);
    const weighted_mean pe = path_mean(d.sE);
    const difference dp = west_minus_east(pw, pe);
    mean_line(out, " Avg PathLenTar Det WDn Tar Scat (cm)", pw.mean, 15, 8, pw.err);
    mean_line(out, " Avg PathLenTar Det EUp Tar Scat (cm)", pe.mean, 15, 8, pe.err);
    mean_line(out, " Avg PathLenTar Det TS [WDn-EUp] (cm)", dp.value, 15, 8, dp.error);
  }

  blank(out);
  // The file copy gets a second blank line here, while the console copy gets one.
  if (copy == report_copy::file) blank(out);

  // East first here.
  const weighted_mean pe = path_mean(d.nsE);
  const weighted_mean pw = path_mean(d.nsW);
  // The difference is still West minus East, although its lines list East first.
  const difference dp = west_minus_east(pw, pe);
  mean_line(out, " Avg PathLenTar Det EUp NoScat (cm)", pe.mean, 15, 8, pe.err);
  mean_line(out, " Avg PathLenTar Det WDn NoScat (cm)", pw.mean, 15, 8, pw.err);
  mean_line(out, " Avg PathLenTar Det NS [WDn-EUp] (cm)", dp.value, 15, 8, dp.error);
}

// lead spaces, then each text with its value as E11.4, the pair parted by two spaces.
void pair_line(line_sink& out, int lead, const char* text1, double v1, const char* text2,
               double v2) {
  out.put_line(fmt_x(lead) + text1 + fmt_e(v1, 11, 4) + fmt_x(2) + text2 + fmt_e(v2, 11, 4));
}

void ratio_line(line_sink& out, const char* text, double v) {
  out.put_line(fmt_x(3) + text + fmt_e(v, 11, 4));
}

void difference_line(line_sink& out, const char* text, double v, double err) {
  out.put_line(fmt_x(3) + text + fmt_e(v, 11, 4) + " +- " + fmt_e(err, 11, 4));
}

// There are three blocks: target, gas/Al and crossover target scatter. Each gives the West and
// East weight sums, their West over East ratio, and West minus East with an error from RSQRT of
// the summed squared weights. Each ends with the unweighted counts, which pair_line takes as
// doubles.
void counts_block(line_sink& out, const detector_tallies& d) {
  pair_line(out, 3, " # Tarscat in DetW Dn ", d.sW.sumw, ", # Tarscat in DetE Up ", d.sE.sumw);
  ratio_line(out, " Ratio # Tarscat DetWDn/DetEUp ,", d.sW.sumw / d.sE.sumw);
  difference_line(out, " TarScat Det Counts DnW-UpE   ", d.sW.sumw - d.sE.sumw,
                  RSQRT(d.sE.sumw2 + d.sW.sumw2));
  pair_line(out, 3, "Unwt # Tar scat DetW Dn ", d.sW.nunwt, ", Unwt # Tar scat Det E Up ",
            d.sE.nunwt);
  blank(out);
  pair_line(out, 2, "# Gas/Al scat DetW Dn ", d.gW.sumw, ",# Gas/Al   scat DetE Up ", d.gE.sumw);
  ratio_line(out, " Ratio #  Gas/Al Scat   DetWDn/DetEUp ,", d.gW.sumw / d.gE.sumw);
  difference_line(out, " G/Al Scat   Det Counts DnW-UpE   ", d.gW.sumw - d.gE.sumw,
                  RSQRT(d.gE.sumw2 + d.gW.sumw2));
  pair_line(out, 3, "UnWt # Gas scat DetW Dn ", d.gW.nunwt, ", Unwt # Gas scat Det E Up ",
            d.gE.nunwt);
  blank(out);
  pair_line(out, 2, "# XovTarScat scat DetW Dn ", d.xW.sumw, ",# XovTarScat scat DetE Up ",
            d.xE.sumw);
  ratio_line(out, " Ratio #  XovTarScat   DetWDn/DetEUp ,", d.xW.sumw / d.xE.sumw);
  difference_line(out, " XovTarScat Det Counts DnW-UpE   ", d.xW.sumw - d.xE.sumw,
                  RSQRT(d.xE.sumw2 + d.xW.sumw2));
  pair_line(out, 3, "UnWt # XovTarScat DetW Dn ", d.xW.nunwt, ", Unwt # XovTarScat Det E Up ",
            d.xE.nunwt);
}

void alternate_counts(line_sink& out, const alt_tally& w, const alt_tally& e) {
  // Both alternate counts must be positive; otherwise one note line stands for the whole block.
  if (!(w.n > 0 && e.n > 0)) {
    textout::write(out, free_line().t("  NO scattering so limited output written "));
    return;
  }
  const double nw = w.n;
  const double ne = e.n;
  // The counting error in single precision, of the integer sum.
  const float err = std::sqrt(static_cast<float>(e.n + w.n));
  // With w.n 30 and e.n 70 the lines show 30 and 70, a ratio of about 0.4286, and a difference of
  // -40 with error 10.
  pair_line(out, 3, " AltWgt # Tarscat in DetW Dn ", nw, ", # Tarscat in Det E Up ", ne);
  ratio_line(out, " AltWgt Ratio # Tarscat DetWDn/DetEUp ,", nw / ne);
  difference_line(out, " AltWgt TarScat Det Counts DnW-UpE   ", nw - ne, err);
}

}  // namespace

// Writes into whichever sink it is given; copy only changes the spacing of the energy-loss and
// path blocks.
void write_estimates(line_sink& out, run_state& st, report_copy copy) {
  const detector_tallies& d = st.detector;
  // Without East crossover hits the estimates are not formed at all.
  if (d.xE.sumw > 0) pnc_block(out, d, st.report);
  // The rule of stars is written whether or not the estimates were.
  textout::write(out, free_line()
                          .t("  ***************************************************")
                          .t("******************"));
  blank(out);
  eloss_and_path_blocks(out, d, copy);
  blank(out);
  counts_block(out, d);
  blank(out);
  // The alternate-weight counts close this half of the report.
  alternate_counts(out, d.altsW, d.altsE);
}

}  // namespace driver
