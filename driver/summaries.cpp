/*
 * Prints the first end-of-run block from the run_state tallies, which it only reads. Each helper
 * writes one block onto a line_sink, either as free-format lines through textout::write or as
 * fixed-width lines through put_line. Ratios divide a plane's tallies by those of the start plane,
 * so npsm, fluxpsm, fluxpsmc and capfpsm from run_source are the common denominators. The console
 * copy is written in full before the report-file copy, which keeps the same blocks in another
 * order.
 */
#include "driver/summaries.h"

#include <initializer_list>
#include <string>

#include "driver/run_context.h"
#include "driver/run_state.h"
#include "textout/textout.h"

namespace driver {
namespace {

using textout::fmt_e;
using textout::fmt_f;
using textout::fmt_x;
using textout::free_line;
using textout::line_sink;

void blank(line_sink& out) { textout::write(out, free_line()); }

// One free-format line: the label, then the value as a double; flag_census, capture_ratios and
// scatter_census are built from it.
void labelled(line_sink& out, const char* label, double value) {
  textout::write(out, free_line().t(label).d(value));
}

// Only the detector tallies are read here. The scatter rows take the sumw of the West and East
// sets sW, sE, gW and gE; the other rows are plain double tallies.
void flag_census(line_sink& out, const run_state& st) {
  const detector_tallies& d = st.detector;
  labelled(out, " num of tar1flg ", d.wtar1flg);
  labelled(out, " num of endif 1", d.wendif1);
  labelled(out, " num of tar2flg ", d.wtar2flg);
  labelled(out, " num of endif 2", d.wendif2);
  labelled(out, " num of beamscflg ", d.wbeamscflg);
  labelled(out, " num Tar scat West ", d.sW.sumw);
  labelled(out, " num Tar scat East ", d.sE.sumw);
  labelled(out, " num Gas scat West ", d.gW.sumw);
  labelled(out, " num Gas scat East ", d.gE.sumw);
  labelled(out, " num of endet.ne.enstart ", d.wendetne);
  labelled(out, " num E to W at det ", d.wetow);
  labelled(out, " num W to E at det ", d.wwtoe);
}

void temperature_line(line_sink& out) {
  // The liquid-helium temperature of the S(q,w) tables [K].
  textout::write(out, free_line().t(" Liquid He target; Temp= ").d(4.24).t(" K "));
}

void transmission_table(line_sink& out, const run_state& st) {
  const double npsm = st.source.npsm;
  const upstream_tallies& up = st.upstream;
  const target_region_tallies& tg = st.targets;
  const downstream_tallies& dn = st.downstream;
  const detector_tallies& d = st.detector;
  // The first row is the requested event count Nevents, printed as an integer with no share beside
  // it.
  textout::write(out, free_line().t("input                ").i(st.startup.Nevents));
  const auto row = [&](const char* label, double tally) {
    // Each row gives the tally and its share of npsm, so 6000 against npsm = 8000 prints 6000 and
    // 0.75. Target-region rows are sums of weights (wuptarin adds ev.wgt), so their shares are not
    // plain counts.
    textout::write(out, free_line().t(label).d(tally).d(tally / npsm));
  };
  row("PSM output           ", npsm);
  row("Air gap 1 out        ", up.ngap1);
  row("Al window 1 out      ", up.nalw1);
  row("Inguide Output       ", up.ninguide);
  row("Al window 2 out      ", up.nalw2);
  row("Input Coil output    ", up.nincoil);
  row("WE target input      ", up.nwetar);
  row("Up East target IN    ", tg.wuptarin);
  row("Up East target OUT   ", tg.wuptarout);
  row("Up West empty  IN    ", tg.wupemptyin);
  row("Up West empty  Out   ", tg.wupemptyout);
  row("Dn East empty  IN    ", tg.wdnemptyin);
  row("Dn East empty  Out   ", tg.wdnemptyout);
  row("Dn West target IN    ", tg.wdntarin);
  row("Dn West target OUT   ", tg.wdntarout);
  row("E-W Target Outputs   ", tg.wtarout);
  row("Output Coil output   ", dn.woutcoil);
  row("ASM output (geom.)   ", dn.ndethits);
  row("ASM out scattered    ", d.wdetscat);
  row("Detector input       ", dn.wdetin);
}

// The input beam ahead of the start plane: the run sets none of its values,
// so its half-widths [cm] and central flux stay zero.
constexpr double input_hx = 0.0;
constexpr double input_hy = 0.0;
constexpr double input_central_flux = 0.0;

// One fixed-width line with the average flux, the peak (central) flux and their quotient, each
// through fmt_e(value, 10, 3); an average of 2e-3 over a peak of 4e-3 shows 0.5 last.
void flux_line(line_sink& out, const char* label, double av, double pk) {
  out.put_line(fmt_x(1) + label + fmt_x(1) + fmt_e(av, 10, 3) + ", pk" + fmt_x(1) +
               fmt_e(pk, 10, 3) + ",  av/pk" + fmt_x(1) + fmt_e(av / pk, 10, 3));
}

void flux_lines(line_sink& out, const run_state& st) {
  // 0.25 / hx / hy is one over the area 2hx by 2hy of a beam with those half-widths, read from
  // input_hx and input_hy.
  flux_line(out, " Input Flux    av", 0.25 / input_hx / input_hy, input_central_flux);
  flux_line(out, " PSM Flux      av", st.source.fluxpsm, st.source.fluxpsmc);
  flux_line(out, " InCoil Flux   av", st.upstream.fluxinc, st.upstream.fluxincc);
  flux_line(out, " Target Flux   av", st.targets.fluxtar, st.targets.fluxtarc);
  flux_line(out, " Outcoil Flux  av", st.downstream.fluxout, st.downstream.fluxoutc);
  flux_line(out, " Detector Flux av", st.downstream.fluxdet, st.downstream.fluxdetc);
}

// A plane's flux relative to the start plane, average and central, and the
// central ratio corrected by the plane's capture-flux ratio over that of
// the start plane.
struct psm_ratio {
  double av = 0.0;
  double pk = 0.0;
  double cappk = 0.0;
};

// cappk rescales the central ratio by (capf / n) / (capfpsm / npsm), the plane's capture flux per
// neutron over the start plane's. For example, r.pk = 0.5 with 0.8 per neutron at the plane and
// 1.0 at the start plane gives 0.4.
psm_ratio psm_relative(const source_tallies& psm, double av, double pk, double capf, double n) {
  psm_ratio r;
  r.av = av / psm.fluxpsm;
  r.pk = pk / psm.fluxpsmc;
  r.cappk = ((r.pk / psm.capfpsm) * psm.npsm * capf) / n;
  return r;
}

struct planes {
  psm_ratio incoil, outcoil, detector;
};

// Each plane is paired with its own count as n: nincoil at the input coil, woutcoil at the output
// coil and wdetin at the detector, the same counts the transmission table lists.
planes psm_relative_planes(const run_state& st) {
  const upstream_tallies& up = st.upstream;
  const downstream_tallies& dn = st.downstream;
  return {psm_relative(st.source, up.fluxinc, up.fluxincc, up.capfinc, up.nincoil),
          psm_relative(st.source, dn.fluxout, dn.fluxoutc, dn.capfout, dn.woutcoil),
          psm_relative(st.source, dn.fluxdet, dn.fluxdetc, dn.capfdet, dn.wdetin)};
}

void cap_line(line_sink& out, const char* label, const psm_ratio& r) {
  out.put_line(fmt_x(1) + label + fmt_x(1) + fmt_e(r.av, 10, 3) + ", pk" + fmt_x(1) +
               fmt_e(r.pk, 10, 3) + ",  CAPpk" + fmt_x(1) + fmt_e(r.cappk, 10, 3));
}

void psm_relative_with_cap(line_sink& out, const run_state& st) {
  const planes p = psm_relative_planes(st);
  cap_line(out, " Incoil/PSM     av", p.incoil);
  cap_line(out, " Outcoil/PSM    av", p.outcoil);
  cap_line(out, " Detector/PSM   av", p.detector);
}

// The free-format form of the same ratios, without the capture correction; only the file copy
// writes it.
void psm_relative_free(line_sink& out, const run_state& st) {
  const planes p = psm_relative_planes(st);
  const auto line = [&](const char* label, const psm_ratio& r) {
    textout::write(out, free_line().t(label).d(r.av).t(",  pk").d(r.pk));
  };
  line(" Incoil/PSM   av", p.incoil);
  line(" Outcoil/PSM  av", p.outcoil);
  line(" Detector/PSM av", p.detector);
}

void capture_ratios(line_sink& out, const run_state& st) {
  const upstream_tallies& up = st.upstream;
  const downstream_tallies& dn = st.downstream;
  labelled(out, " Cap Flux ratio PSM      ", st.source.capfpsm / st.source.npsm);
  labelled(out, " Cap Flux ratio Incoil   ", up.capfinc / up.nincoil);
  labelled(out, " Cap Flux ratio Outcoil  ", dn.capfout / dn.woutcoil);
  labelled(out, " Cap Flux ratio Detector ", dn.capfdet / dn.wdetin);
}

// The label, then each value formatted by fmt_f(v, 5, 2) after one blank, all on one line in the
// order given.
void dimension_line(line_sink& out, const char* label, std::initializer_list<double> cm) {
  std::string line = fmt_x(1) + label;
  for (double v : cm) line += fmt_x(1) + fmt_f(v, 5, 2);
  out.put_line(line);
}

// The fixed dimensions of the beamline [cm], as built, not read back from
// the stages.
void geometry(line_sink& out) {
  dimension_line(out, " Input Dim (cm)", {input_hx, input_hy});
  dimension_line(out, " PSM Dim (cm)", {5.5, 5.5});
  dimension_line(out, " Incoil Dim (cm)", {-5.0, 5.0, -5.0, 5.0});
  // The X walls are those of the two cell halves that upstream_half and downstream_half test; a
  // neutron strictly between -0.15 and 0.15 cm takes neither half and is marked lost.
  dimension_line(out, " Target Dim X (cm)", {-5.0, -0.15, 0.15, 5.0});
  dimension_line(out, " Target Dim Y (cm)", {-5.0, 5.0});
  dimension_line(out, " Outcol Dim X (cm)", {-5.0, -0.15, 0.15, 5.0});
  dimension_line(out, " Outcoil Dim Y (cm)", {-5.0, 5.0});
  dimension_line(out, " Detector radius (cm)", {7.1});
}

// The target counts go up at most once per neutron per pass. nscuptar and nscdntar rise when the
// liquid half changed the energy, and nscemptyup and nscemptydn when the gas half scattered at
// least once.
void scatter_census(line_sink& out, const run_state& st) {
  const upstream_tallies& up = st.upstream;
  const target_region_tallies& tg = st.targets;
  labelled(out, "Number scattered in Al window 1 ", up.nscalw1);
  labelled(out, "Number scattered in Al window 2 ", up.nscalw2);
  labelled(out, "Number scattered in Air gap   1 ", up.nscgap1);
  labelled(out, "Number scattered in UpTar       ", tg.nscuptar);
  labelled(out, "Number scattered in DnTar       ", tg.nscdntar);
  labelled(out, "Number scattered in EmptyTar Up ", tg.nscemptyup);
  labelled(out, "Number scattered in EmptyTar Dn ", tg.nscemptydn);
}

}  // namespace

// The console copy opens with a blank line and the report file name, with a blank line between
// blocks. The file copy has no such opening, and its census, temperature and first ratio lines
// follow one another directly.
void write_run_summaries(line_sink& console, line_sink& file, const run_state& st) {
  blank(console);
  textout::write(console, free_line().t("   through loop, writing to ").t(st.startup.reportfile));
  flag_census(console, st);
  blank(console);
  temperature_line(console);
  blank(console);
  transmission_table(console, st);
  blank(console);
  flux_lines(console, st);
  blank(console);
  psm_relative_with_cap(console, st);
  blank(console);
  capture_ratios(console, st);
  blank(console);
  geometry(console);
  blank(console);
  scatter_census(console, st);

  // The file copy puts the capture-corrected ratios ahead of its
  // transmission table and repeats them without the correction later.
  flag_census(file, st);
  temperature_line(file);
  psm_relative_with_cap(file, st);
  blank(file);
  transmission_table(file, st);
  blank(file);
  flux_lines(file, st);
  blank(file);
  psm_relative_free(file, st);
  blank(file);
  capture_ratios(file, st);
  blank(file);
  geometry(file);
  blank(file);
  scatter_census(file, st);
}

// The console copy goes to ctx.console and the file copy to ctx.report(), the same sinks
// run_startup writes the run header to.
void write_run_summaries(run_context& ctx, const run_state& st) {
  write_run_summaries(ctx.console, ctx.report(), st);
}

}  // namespace driver
