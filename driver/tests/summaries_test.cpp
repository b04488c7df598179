// The run summaries: block order on each stream, label widths and the
// laid-out flux, ratio and geometry lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "driver/summaries.h"
#include "textout/textout.h"

namespace {

using lines = std::vector<std::string>;

// Plane counts and fluxes with round ratios: capture-flux ratios 2.5 at the
// start plane, 3.0 behind the input coil, 2.5 behind the output coil and
// 3.5 at the detector.
std::unique_ptr<driver::run_state> planes_state() {
  auto st = std::make_unique<driver::run_state>();
  st->startup.reportfile = "xportWUp-0203-0905.o";
  st->startup.Nevents = 10000000;
  driver::source_tallies& s = st->source;
  s.npsm = 8.0e6;
  s.fluxpsm = 2.0e-3;
  s.fluxpsmc = 4.0e-3;
  s.capfpsm = 2.0e7;
  driver::upstream_tallies& up = st->upstream;
  up.nincoil = 4.0e6;
  up.fluxinc = 1.0e-3;
  up.fluxincc = 1.0e-3;
  up.capfinc = 1.2e7;
  up.ngap1 = 7.9e6;
  up.nscalw1 = 1234.0;
  driver::downstream_tallies& dn = st->downstream;
  dn.woutcoil = 2.0e6;
  dn.fluxout = 5.0e-4;
  dn.fluxoutc = 2.0e-3;
  dn.capfout = 5.0e6;
  dn.wdetin = 1.0e6;
  dn.fluxdet = 2.0e-4;
  dn.fluxdetc = 1.0e-3;
  dn.capfdet = 3.5e6;
  dn.ndethits = 1200000;
  st->detector.sW.sumw = 1500.0;
  st->detector.wwtoe = 7.0;
  return st;
}

// Free-layout labels of each block, in order (each line starts with one
// blank and its label); "" is a blank line.
const lines census = {
    " num of tar1flg ",   " num of endif 1",    " num of tar2flg ",          " num of endif 2",
    " num of beamscflg ", " num Tar scat West ", " num Tar scat East ",      " num Gas scat West ",
    " num Gas scat East ", " num of endet.ne.enstart ", " num E to W at det ", " num W to E at det ",
};
const lines transmission = {
    "input                ", "PSM output           ", "Air gap 1 out        ", "Al window 1 out      ",
    "Inguide Output       ", "Al window 2 out      ", "Input Coil output    ", "WE target input      ",
    "Up East target IN    ", "Up East target OUT   ", "Up West empty  IN    ", "Up West empty  Out   ",
    "Dn East empty  IN    ", "Dn East empty  Out   ", "Dn West target IN    ", "Dn West target OUT   ",
    "E-W Target Outputs   ", "Output Coil output   ", "ASM output (geom.)   ", "ASM out scattered    ",
    "Detector input       ",
};
const lines flux = {" Input Flux    av", " PSM Flux      av", " InCoil Flux   av", " Target Flux   av",
                    " Outcoil Flux  av", " Detector Flux av"};
const lines cap = {" Incoil/PSM     av", " Outcoil/PSM    av", " Detector/PSM   av"};
const lines ratios_free = {" Incoil/PSM   av", " Outcoil/PSM  av", " Detector/PSM av"};
const lines capture = {" Cap Flux ratio PSM      ", " Cap Flux ratio Incoil   ", " Cap Flux ratio Outcoil  ",
                       " Cap Flux ratio Detector "};
const lines geometry = {" Input Dim (cm)",    " PSM Dim (cm)",       " Incoil Dim (cm)",   " Target Dim X (cm)",
                        " Target Dim Y (cm)", " Outcol Dim X (cm)", " Outcoil Dim Y (cm)", " Detector radius (cm)"};
const lines scatter = {
    "Number scattered in Al window 1 ", "Number scattered in Al window 2 ", "Number scattered in Air gap   1 ",
    "Number scattered in UpTar       ", "Number scattered in DnTar       ", "Number scattered in EmptyTar Up ",
    "Number scattered in EmptyTar Dn ",
};

void append(lines& to, const lines& block) {
  for (const auto& l : block) to.push_back(" " + l);
}

void expect_labels(const lines& got, const lines& labels) {
  ASSERT_EQ(got.size(), labels.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    if (labels[k] == " ") {
      EXPECT_EQ(got[k], " ") << k;
    } else {
      EXPECT_EQ(got[k].substr(0, labels[k].size()), labels[k]) << k << ": " << got[k];
    }
  }
}

TEST(Summaries, BlockOrderOnEachStream) {
  for (const auto& l : transmission) EXPECT_EQ(l.size(), 21u) << l;
  for (const auto& l : scatter) EXPECT_EQ(l.size(), 32u) << l;

  auto st = planes_state();
  textout::memory_sink console, file;
  driver::write_run_summaries(console, file, *st);

  lines c = {" ", "    through loop, writing to xportWUp-0203-0905.o"};
  append(c, census);
  c.push_back(" ");
  c.push_back("  Liquid He target; Temp= ");
  c.push_back(" ");
  append(c, transmission);
  c.push_back(" ");
  append(c, flux);
  c.push_back(" ");
  append(c, cap);
  c.push_back(" ");
  append(c, capture);
  c.push_back(" ");
  append(c, geometry);
  c.push_back(" ");
  append(c, scatter);
  expect_labels(console.lines, c);

  // The file: no through-loop line, no blank lines around the temperature
  // line, the capture-corrected ratios ahead of the transmission table and
  // the plain ratios in the flux part.
  lines f;
  append(f, census);
  f.push_back("  Liquid He target; Temp= ");
  append(f, cap);
  f.push_back(" ");
  append(f, transmission);
  f.push_back(" ");
  append(f, flux);
  f.push_back(" ");
  append(f, ratios_free);
  f.push_back(" ");
  append(f, capture);
  f.push_back(" ");
  append(f, geometry);
  f.push_back(" ");
  append(f, scatter);
  expect_labels(file.lines, f);

  // Every line common to both copies is the same.
  for (const auto& line : file.lines) {
    if (line.compare(0, 17, "  Incoil/PSM   av") == 0 || line.compare(0, 17, "  Outcoil/PSM  av") == 0 ||
        line.compare(0, 17, "  Detector/PSM av") == 0)
      continue;
    EXPECT_NE(std::find(console.lines.begin(), console.lines.end(), line), console.lines.end()) << line;
  }
}

TEST(Summaries, LinesWithValues) {
  auto st = planes_state();
  textout::memory_sink console, file;
  driver::write_run_summaries(console, file, *st);
  auto line = [&](const lines& l, const std::string& prefix) {
    for (const auto& x : l)
      if (x.compare(0, prefix.size(), prefix) == 0) return x;
    return std::string("(missing) ") + prefix;
  };
  const lines& c = console.lines;
  const std::string blank5(5, ' ');
  EXPECT_EQ(line(c, "  Liquid He"), "  Liquid He target; Temp=    4.24000000000000" + blank5 + "  K ");
  EXPECT_EQ(line(c, "  num W to E"), "  num W to E at det    7.00000000000000" + blank5);
  EXPECT_EQ(line(c, "  num Tar scat West"), "  num Tar scat West    1500.00000000000" + blank5);
  EXPECT_EQ(line(c, " input "), " input                    10000000");
  EXPECT_EQ(line(c, " PSM output"),
            " PSM output              8000000.00000000" + blank5 + "   1.00000000000000" + blank5);
  EXPECT_EQ(line(c, " ASM output"),
            " ASM output (geom.)      1200000.00000000" + blank5 + "  0.150000000000000" + blank5);
  EXPECT_EQ(line(c, " Air gap 1 out"),
            " Air gap 1 out           7900000.00000000" + blank5 + "  0.987500000000000" + blank5);
  // The input beam has no values: zero half-widths and divisions by zero.
  EXPECT_EQ(line(c, "  Input Flux"),
            "  Input Flux    av   Infinity, pk  0.000E+00,  av/pk   Infinity");
  EXPECT_EQ(line(c, "  PSM Flux"), "  PSM Flux      av  2.000E-03, pk  4.000E-03,  av/pk  5.000E-01");
  EXPECT_EQ(line(c, "  Incoil/PSM"), "  Incoil/PSM     av  5.000E-01, pk  2.500E-01,  CAPpk  3.000E-01");
  EXPECT_EQ(line(c, "  Outcoil/PSM"), "  Outcoil/PSM    av  2.500E-01, pk  5.000E-01,  CAPpk  5.000E-01");
  // The detector line takes the detector's own capture ratio, 3.5 / 2.5.
  EXPECT_EQ(line(c, "  Detector/PSM"), "  Detector/PSM   av  1.000E-01, pk  2.500E-01,  CAPpk  3.500E-01");
  EXPECT_EQ(line(c, "  Cap Flux ratio Detector"), "  Cap Flux ratio Detector    3.50000000000000" + blank5);
  EXPECT_EQ(line(c, "  Input Dim"), "  Input Dim (cm)  0.00  0.00");
  EXPECT_EQ(line(c, "  PSM Dim"), "  PSM Dim (cm)  5.50  5.50");
  EXPECT_EQ(line(c, "  Incoil Dim"), "  Incoil Dim (cm) -5.00  5.00 -5.00  5.00");
  EXPECT_EQ(line(c, "  Target Dim X"), "  Target Dim X (cm) -5.00 -0.15  0.15  5.00");
  EXPECT_EQ(line(c, "  Outcol Dim X"), "  Outcol Dim X (cm) -5.00 -0.15  0.15  5.00");
  EXPECT_EQ(line(c, "  Outcoil Dim Y"), "  Outcoil Dim Y (cm) -5.00  5.00");
  EXPECT_EQ(line(c, "  Detector radius"), "  Detector radius (cm)  7.10");
  EXPECT_EQ(line(c, " Number scattered in Al window 1"),
            " Number scattered in Al window 1    1234.00000000000" + blank5);
  EXPECT_EQ(line(file.lines, "  Incoil/PSM   av"),
            "  Incoil/PSM   av  0.500000000000000" + blank5 + " ,  pk  0.250000000000000" + blank5);
}

TEST(Summaries, PlaneThatNoNeutronReached) {
  auto st = planes_state();
  st->downstream.wdetin = 0.0;
  st->downstream.capfdet = 0.0;
  textout::memory_sink console, file;
  driver::write_run_summaries(console, file, *st);
  bool seen = false;
  for (const auto& l : console.lines)
    if (l.compare(0, 25, "  Cap Flux ratio Detector") == 0) {
      EXPECT_EQ(l, "  Cap Flux ratio Detector  NaN" + std::string(20, ' '));
      seen = true;
    }
  EXPECT_TRUE(seen);
  EXPECT_EQ(console.lines.back().substr(0, 33), " Number scattered in EmptyTar Dn ");
}

}  // namespace
