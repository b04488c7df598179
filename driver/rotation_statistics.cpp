// First half of a statistics report copy: end time, fractions of the
// detector hits, spreads of the West angles, totals and the seven rotation
// blocks with their West-minus-East differences.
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
using textout::fmt_f;
using textout::fmt_i;
using textout::fmt_x;
using textout::free_line;
using textout::line_sink;

// A free-format line with no items, used as the spacer between sections of the report.
void blank(line_sink& out) { textout::write(out, free_line()); }

// A blank column, the label, then the value in E format, 11 wide with 4 digits.
void fraction_line(line_sink& out, const char* text, double value) {
  out.put_line(fmt_x(1) + text + fmt_e(value, 11, 4));
}

// As the one-value line, with " +- " and the error in the same E format.
void fraction_line(line_sink& out, const char* text, double value, double error) {
  out.put_line(fmt_x(1) + text + fmt_e(value, 11, 4) + " +- " + fmt_e(error, 11, 4));
}

// The target fractions divide target-region tallies by the weight entering the upstream target.
// The TarScat and TXScat lines print the values and errors already held in st.report.fractions;
// only the G/Al and no-scatter lines derive their error here, as a ratio whose two relative errors
// are added in quadrature.
void fraction_block(line_sink& out, const run_state& st) {
  const target_region_tallies& tg = st.targets;
  const detector_tallies& d = st.detector;
  const hit_fractions& f = st.report.fractions;
  fraction_line(out, "  Frac # of scatters with Ef.ne.Ei tar1 ", tg.nscuptar / tg.wuptarin);
  fraction_line(out, "  Frac # of scatters with Ef.ne.Ei tar2 ", tg.nscdntar / tg.wdntarin);
  fraction_line(out, "  Frac num of tar1 entering tar2 ", tg.wtar1intar2 / tg.wuptarin);
  // A single-precision quotient, as the count of the run is a real there.
  const float reaching = static_cast<float>(st.downstream.ndethits) / 1.0e7f;
  fraction_line(out, "  Frac # of total reaching det ", reaching);
  fraction_line(out, "  Frac det hits TarScat W     ", f.fsw, f.dfsw);
  fraction_line(out, "  Frac det hits TarScat E     ", f.fse, f.dfse);
  // Example: gW.sumw 50, allW.sumw 1000 and gW.nunwt 50 give 0.05 with an error of 0.05 *
  // sqrt(1/50 + 1/1000), which is about 0.0072.
  const double fgw = d.gW.sumw / d.allW.sumw;
  fraction_line(out, "  Frac det hits G/Al   Scat W ", fgw,
                fgw * std::sqrt(1 / d.gW.nunwt + 1 / d.allW.sumw));
  const double fge = d.gE.sumw / d.allE.sumw;
  fraction_line(out, "  Frac det hits G/Al   Scat E ", fge,
                fge * std::sqrt(1 / d.gE.nunwt + 1 / d.allE.sumw));
  fraction_line(out, "  Frac det hits TXScat W      ", f.fxw, f.dfxw);
  fraction_line(out, "  Frac det hits TXScat E      ", f.fxe, f.dfxe);
  // The no-scatter tallies count no unweighted hits; their weight is 1.
  const double fnw = d.nsW.sumw / d.allW.sumw;
  fraction_line(out, "  Frac det hits NO Scat W     ", fnw,
                fnw * std::sqrt(1 / d.nsW.sumw + 1 / d.allW.sumw));
  const double fne = d.nsE.sumw / d.allE.sumw;
  fraction_line(out, "  Frac det hits NO Scat E     ", fne,
                fne * std::sqrt(1 / d.nsE.sumw + 1 / d.allE.sumw));
}

// StDev and standard error [mrad] of the West angle of one tally. A pair
// with a condition needs a positive variance.
void spread_pair(line_sink& out, const det_tally& t, const char* stdev, const char* sterr,
                 bool needs_spread) {
  // The standard-error line multiplies the same RSQRT(v) factor as the StDev line by
  // RSQRT(t.sumw2) / t.sumw; both lines are scaled by 1000.
  const double v = vars(t);
  // !(v > 0) is true for a NaN variance as well, so a guarded pair is skipped then too; an
  // unguarded pair prints whatever v is.
  if (needs_spread && !(v > 0)) return;
  textout::write(out, free_line().t(stdev).d(1000 * RSQRT(v)));
  textout::write(out, free_line().t(sterr).d(1000 * RSQRT(t.sumw2) * RSQRT(v) / t.sumw));
}

// The two copies differ in two ways: on the console the target and gas standard-error labels are
// shorter, and the crossover pair comes before the target pair rather than after it. The lambdas
// keep each pair's texts in one place while the order switches.
void spread_block(line_sink& out, const detector_tallies& d, report_copy copy) {
  const bool console = copy == report_copy::console;
  const auto target = [&] {
    spread_pair(out, d.sW, " StDev Tar Scat West ",
                console ? " St Err Tar West     " : " St Err Tar Scat West     ", true);
  };
  const auto crossover = [&] {
    spread_pair(out, d.xW, " StDev XOvTar Scat West ", " St Err XOvTar Scat West     ", false);
  };
  spread_pair(out, d.allW, " StDev All West      ", " St Err All West     ", false);
  spread_pair(out, d.nsW, " StDev NoScat West      ", " St Err NoScat West     ", false);
  if (console) {
    crossover();
    target();
  } else {
    target();
    crossover();
  }
  spread_pair(out, d.gW, " StDev Gas Scat West ",
              console ? " St Err Gas West     " : " St Err Gas Scat West     ", true);
}

void totals_block(line_sink& out, const run_state& st) {
  const detector_tallies& d = st.detector;
  const upstream_tallies& up = st.upstream;
  const downstream_tallies& dn = st.downstream;
  // Each line of the block starts with these three blank columns.
  const std::string lead = fmt_x(3);
  out.put_line(lead + " # in DetW Dn" + fmt_e(d.allW.sumw, 13, 6) + fmt_x(2) + ", # in DetE Up " +
               fmt_e(d.allE.sumw, 13, 6));
  out.put_line(lead + " Ratio # DetWDn/DetEUp ," + fmt_e(d.allW.sumw / d.allE.sumw, 13, 6));
  // The error of the difference takes RSQRT of the sum of both detectors' squared-weight sums.
  out.put_line(lead + " Det Counts DnW-UpE   " + fmt_e(d.allW.sumw - d.allE.sumw, 11, 4) + " +- " +
               fmt_e(RSQRT(d.allE.sumw2 + d.allW.sumw2), 11, 4));
  blank(out);
  out.put_line(lead + " Guide output W " + fmt_e(up.wguideW, 11, 4) + " Guide output E " +
               fmt_e(up.wguideE, 11, 4));
  out.put_line(lead + " Incoil output W " + fmt_e(up.wincoilW, 11, 4) + " Incoil output E " +
               fmt_e(up.wincoilE, 11, 4));
  out.put_line(lead + " Outcoil output W " + fmt_e(dn.woutcoilW, 11, 4) + " Outcoil output E " +
               fmt_e(dn.woutcoilE, 11, 4));
  blank(out);
  out.put_line(lead + " num NO scat -- det W: " + fmt_e(d.nsW.sumw, 13, 6) + "     det E: " +
               fmt_e(d.nsE.sumw, 13, 6));
  blank(out);
  // The field values of the line are those of the run's fixed setup.
  out.put_line(lead + " PSMout to Det " + fmt_f(dn.zpsmdet, 9, 4) + " ~cm " + " Bt(mG)=" +
               fmt_f(0.1, 6, 2) + "Bb(mG)=" + fmt_f(0.0, 6, 2) + " BzGradNum " + fmt_i(1, 2));
  blank(out);
}

// The labels of one rotation block: the West line, the East line and the difference line.
struct rotation_texts {
  const char* west;
  const char* east;
  const char* diff;
};

void angle_line(line_sink& out, double avgpa, const char* text, const rotation_angle& a) {
  // avgpa is scaled by 100 and narrowed to float before printing with one decimal; avgpa 0.953
  // prints as " 95.3".
  const float pa = static_cast<float>(avgpa * 100);
  out.put_line(fmt_x(3) + " PA " + fmt_f(pa, 5, 1) + text + fmt_e(a.th, 13, 6) + " +- " +
               fmt_e(a.dth, 9, 2));
}

// The West, East and DnW-UpE lines of a block whose guard has passed; the
// errors of both tallies are kept.
template <class Tally>
void rotation_lines(line_sink& out, const Tally& w, const Tally& e, tally_errors& kept_w,
                    tally_errors& kept_e, const rotation_texts& tx) {
  // The errors are stored in the caller's slots before rotation_of reads them; a block whose guard
  // fails never reaches this, so its slots keep what they held.
  kept_w = errors_of(w);
  kept_e = errors_of(e);
  const rotation_angle aw = rotation_of(w, kept_w);
  const rotation_angle ae = rotation_of(e, kept_e);
  angle_line(out, w.avgpa, tx.west, aw);
  angle_line(out, e.avgpa, tx.east, ae);
  // The difference is formed from the two angles just printed, and is printed with the same widths
  // as they are.
  const difference d = west_minus_east(aw, ae);
  out.put_line(fmt_x(3) + tx.diff + fmt_e(d.value, 13, 6) + " +- " + fmt_e(d.error, 9, 2));
}

// Seven blocks in fixed order: all hits, alternate weight, no scatter, alternate-weight scatter,
// target scatter, gas scatter and crossover. The all-hits and no-scatter blocks are always
// printed. When a guard fails, the alternate blocks print a notice line instead, and the last
// three print nothing. Each block but the last is followed by a blank line.
void rotation_blocks(line_sink& out, const detector_tallies& d, stored_errors& kept) {
  rotation_lines(out, d.allW, d.allE, kept.allW, kept.allE,
                 {"   West Dn                 (mrad) ", "   East Up                 (mrad) ",
                  "            DnW-UpE                 (mrad) "});
  blank(out);

  // The alternate tallies need two neutrons for a sample variance.
  if (d.altW.n > 1 && d.altE.n > 1)
    rotation_lines(out, d.altW, d.altE, kept.altW, kept.altE,
                   {"   Rot West Dn (alt wgt)   (mrad) ", "   Rot East Up (alt wgt)   (mrad) ",
                    "            DnW-UpE  (alt wgt)      (mrad) "});
  else
    textout::write(out, free_line().t("No alternate weighting data "));
  blank(out);

  rotation_lines(out, d.nsW, d.nsE, kept.nsW, kept.nsE,
                 {"   NOScat West Dn          (mrad) ", "   NOScat East Up          (mrad) ",
                  "            DnW-UpE NOScat          (mrad) "});
  blank(out);

  // The alternate-weight scatter tallies need more than one neutron on each side, as the alternate
  // tallies above do.
  if (d.altsW.n > 1 && d.altsE.n > 1)
    rotation_lines(out, d.altsW, d.altsE, kept.altsW, kept.altsE,
                   {"   Scat West Dn (alt wgt)  (mrad) ", "   Scat East Up (alt wgt)  (mrad) ",
                    "            DnW-UpE Scat (alt wgt)  (mrad) "});
  else
    textout::write(out, free_line().t(" No alternate weighting scatters"));
  blank(out);

  // A sum that is not a number fails its test.
  if (d.sE.sumw > 0 && d.sW.sumw > 0)
    rotation_lines(out, d.sW, d.sE, kept.sW, kept.sE,
                   {"   Target Scat West Dn     (mrad) ", "   Target Scat East Up     (mrad) ",
                    "            DnW-UpE Tar scat        (mrad) "});
  blank(out);

  // Gas scatter is printed only when both sides have a positive weight sum, the same test as
  // target scatter.
  if (d.gE.sumw > 0 && d.gW.sumw > 0)
    rotation_lines(out, d.gW, d.gE, kept.gW, kept.gE,
                   {"   Gas Scat West Dn        (mrad) ", "   Gas Scat East Up        (mrad) ",
                    "            DnW-UpE Gas scat        (mrad) "});
  blank(out);

  // The crossover block takes the same positive-sum test and is the last block, with no blank line
  // after it.
  if (d.xE.sumw > 0 && d.xW.sumw > 0)
    rotation_lines(out, d.xW, d.xE, kept.xW, kept.xE,
                   {"   Xover Tar Scat West Dn  (mrad) ", "   Xover Tar Scat East Up  (mrad) ",
                    "            DnW-UpE Xov Tar Scat    (mrad) "});
}

}  // namespace

// The console copy alone computes the fractions, so a file copy written before it would print
// whatever st.report.fractions held. rotation_blocks rewrites st.report.errors on every copy.
void write_rotation_statistics(line_sink& out, run_state& st, report_copy copy) {
  const startup_values& su = st.startup;
  textout::write(out, free_line().t("  End time: ").t(su.date).t(su.time));
  // hbookname is already blank-padded to 28, so this line has a fixed width unless a longer
  // numbered name was written.
  textout::write(out, free_line().t("      HBOOK filename: ").t(su.hbookname));
  // One line, however long the reason.
  if (!st.histogram_file.not_written.empty())
    out.put_line(fmt_x(1) + "      HBOOK file NOT written: " + st.histogram_file.not_written);
  blank(out);
  // The fractions are formed once; the file copy prints the kept values.
  if (copy == report_copy::console) st.report.fractions = fractions_of(st.detector);
  fraction_block(out, st);
  blank(out);
  spread_block(out, st.detector, copy);
  blank(out);
  blank(out);
  totals_block(out, st);
  textout::write(
      out, free_line().t("  ********************** Average Rotation Values ***********************"));
  blank(out);
  rotation_blocks(out, st.detector, st.report.errors);
}

}  // namespace driver
