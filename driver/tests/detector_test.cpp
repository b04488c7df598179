// The detector stage called directly on a prepared detected neutron: sides
// and scattering categories, the alternate-weight acceptance, the routing of
// energy loss and target path, the counters, the spectrum and the
// consistency lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/detector.h"
#include "driver/event_loop.h"
#include "driver/tests/stage_bench.h"

namespace {

using driver::det_tally;
using driver::detector_tallies;
using driver_test::stage_bench;

// The energy of a 5 A neutron under the wavelength formula used in TalliesOfOneNeutron:
// 4.135665730796 / sqrt(0.2090815502 * en5) gives 5.0.
constexpr double en5 = 3.2721645732049702;  // 5 A [meV]

// A detected neutron of 5 A that kept its energy, at (x, 0.5) having
// started at xstart.
struct neutron {
  // With x = 1 the neutron is on the West side. The category test treats x = 0 as West and x = -1
  // as East.
  double x = 1.0, xstart = 1.0;
  bool beamsc = false, tar1 = false, tar2 = false;
  float wgt = 1.0f, altwgt = 1.0f, rvec5 = 0.5f;
  double en = en5, enstart = en5;
  double thtot = -72.0, pltar = 91.0;
  double xtarin = 1.0, xtar2in = 1.0;
  bool bounce1 = false, bounce2 = false, bounce3 = false;
};

// The event is reset first, so every field not set below keeps its reset value. The exit state is
// built as {en, x, y, z, thx, thy}, with y fixed at 0.5, z at 700, thx at 0.001 and thy at -0.002.
// xsig is always 0.25.
void detect(stage_bench& b, const neutron& n) {
  driver::reset_event(*b.st);
  auto& ev = b.st->event;
  ev.exit = physics::neutron_state{n.en, n.x, 0.5, 700.0, 0.001, -0.002};
  ev.enstart = n.enstart;
  ev.xstart = n.xstart;
  ev.beamscflg = n.beamsc;
  ev.tar1flg = n.tar1;
  ev.tar2flg = n.tar2;
  ev.wgt = n.wgt;
  ev.altwgt = n.altwgt;
  ev.rvec[4] = n.rvec5;
  ev.thtot = n.thtot;
  ev.pltar = n.pltar;
  ev.xtarin = n.xtarin;
  ev.xtar2in = n.xtar2in;
  ev.xsig = 0.25;
  ev.bounce1 = n.bounce1;
  ev.bounce2 = n.bounce2;
  ev.bounce3 = n.bounce3;
  driver::run_detector(b.ctx, *b.st);
}

driver_test::sqw_spec no_sqw() { return {}; }

// The rotation tallies of the detector, with their names.
std::vector<std::pair<const char*, const det_tally*>> rotation_tallies(const detector_tallies& d) {
  // Only the all-side and category tallies are listed. scW, scE and the alternate-weight tallies
  // are checked separately.
  return {{"allW", &d.allW}, {"allE", &d.allE}, {"nsW", &d.nsW}, {"nsE", &d.nsE},
          {"sW", &d.sW},     {"sE", &d.sE},     {"xW", &d.xW},   {"xE", &d.xE},
          {"gW", &d.gW},     {"gE", &d.gE}};
}

// With no flags the category is ns and with beamsc alone it is g. tar2 gives s on West and x on
// East, and tar1 gives the reverse, whatever beamsc is. Both target flags give x on both sides.
TEST(Detector, CategoryOfEveryFlagCombinationOnBothSides) {
  struct row {
    bool beamsc, tar1, tar2;
    const char* west;  // category tally at x = 0 (West)
    const char* east;  // at x = -1
  };
  const row rows[] = {
      {false, false, false, "nsW", "nsE"}, {true, false, false, "gW", "gE"},
      {false, false, true, "sW", "xE"},    {true, false, true, "sW", "xE"},
      {false, true, false, "xW", "sE"},    {true, true, false, "xW", "sE"},
      {false, true, true, "xW", "xE"},     {true, true, true, "xW", "xE"},
  };
  for (const row& r : rows) {
    for (bool west : {true, false}) {
      stage_bench b(no_sqw());
      neutron n;
      n.x = west ? 0.0 : -1.0;
      n.beamsc = r.beamsc;
      n.tar1 = r.tar1;
      n.tar2 = r.tar2;
      detect(b, n);
      const auto& d = b.st->detector;
      const std::string cat = west ? r.west : r.east;
      const std::string all = west ? "allW" : "allE";
      // Every category except ns counts as scattered.
      const bool scattered = cat.rfind("ns", 0) != 0;
      for (const auto& [name, t] : rotation_tallies(d)) {
        const bool in = name == cat || name == all;
        EXPECT_EQ(t->sumw, in ? 1.0 : 0.0) << name << " for " << cat;
        // nunwt counts only in the category tally, and only for a scattered neutron, never in allW
        // or allE.
        EXPECT_EQ(t->nunwt, in && name == cat && scattered ? 1.0 : 0.0) << name;
      }
      EXPECT_EQ((west ? d.scW : d.scE).sumw, scattered ? 1.0 : 0.0) << cat;
      EXPECT_EQ((west ? d.scE : d.scW).sumw, 0.0) << cat;
      EXPECT_EQ(d.wdetscat, scattered ? 1.0 : 0.0) << cat;
      // Histogram 3013 is filled for West and 3012 for East. 7007 is filled only for the s
      // categories.
      EXPECT_EQ(b.entries(west ? 3013 : 3012), 1);
      EXPECT_EQ(b.entries(west ? 3012 : 3013), 0);
      EXPECT_EQ(b.entries(7007), cat[0] == 's' ? 1 : 0) << cat;
    }
  }
}

TEST(Detector, TalliesOfOneNeutron) {
  // A target scatter detected West after a collision downstream: weight
  // 0.25, 0.0125 meV lost, -72 mrad, 91 cm in the target region.
  stage_bench b(no_sqw());
  neutron n;
  n.tar2 = true;
  n.wgt = 0.25f;
  n.altwgt = 0.25f;
  n.rvec5 = 0.2f;
  n.en = en5 - 0.0125;
  detect(b, n);
  const auto& d = b.st->detector;
  // thtot is in mrad, so s is sin(-0.072). de and pl are the nominal loss and target path.
  const double w = 0.25, s = std::sin(0.001 * -72.0), de = 0.0125, pl = 91.0;
  for (const det_tally* t : {&d.allW, &d.sW}) {
    EXPECT_EQ(t->sumw, w);
    EXPECT_EQ(t->sumw2, w * w);
    // The sums are checked with EXPECT_EQ, so each expected value multiplies in the same order the
    // stage must use: w*s for sumsin, and s*s*w for sumsin2.
    EXPECT_EQ(t->sumsin, w * s);
    EXPECT_EQ(t->sumsin2, s * s * w);
    EXPECT_EQ(t->sumpa, w);
    EXPECT_EQ(t->sumpa2, w);
    EXPECT_EQ(t->avgpa, 1.0);
    EXPECT_EQ(t->avgsin, s);
  }
  EXPECT_EQ(d.allW.nunwt, 0.0);
  EXPECT_EQ(d.sW.nunwt, 1.0);
  // The loss is recomputed from the doubles because en5 - (en5 - 0.0125) is not exactly 0.0125,
  // and the exact comparisons below need the run's own rounding.
  const double de_run = en5 - n.en;  // the loss as the doubles give it
  EXPECT_NEAR(de_run, de, 1e-15);
  EXPECT_EQ(d.sW.sumwde, w * de_run);
  EXPECT_EQ(d.sW.sumwde2, w * (de_run * de_run));
  EXPECT_EQ(d.sW.sumwpl, w * pl);
  EXPECT_EQ(d.sW.sumwpl2, w * (pl * pl));
  // Energy loss and target path go only to the category tally, never to allW.
  EXPECT_EQ(d.allW.sumwde, 0.0);
  EXPECT_EQ(d.allW.sumwpl, 0.0);
  EXPECT_EQ(d.scW.sumw, w);
  EXPECT_EQ(d.scW.sumw2, w * w);
  EXPECT_EQ(d.scW.sumwde, w * de_run);
  EXPECT_EQ(d.scW.sumwde2, de_run * de_run * w);
  // The alternate-weight tallies are unweighted, so n counts neutrons and the sums carry no w.
  for (const driver::alt_tally* a : {&d.altW, &d.altsW}) {
    EXPECT_EQ(a->n, 1);
    EXPECT_EQ(a->sumsin, s);
    EXPECT_EQ(a->sumsin2, s * s);
    EXPECT_EQ(a->sumpa, 1.0);
    EXPECT_EQ(a->sumpa2, 1.0);
    EXPECT_EQ(a->avgsin, s);
    EXPECT_EQ(a->avgpa, 1.0);
  }
  EXPECT_EQ(d.wtar2flg, w);
  EXPECT_EQ(d.wendetne, w);
  EXPECT_EQ(d.wdetscat, w);
  EXPECT_EQ(d.wtar1flg + d.wbeamscflg + d.wendif1 + d.wendif2, 0.0);

  const double lambda = 4.135665730796 / std::sqrt(0.2090815502 * n.en);
  // Each fill is a {value, weight} pair. 3001 gets 1.0, which is both x and xstart; 3003 gets thx;
  // 4005 gets the wavelength. 7005 to 7007 take the weight itself as the value with weight 1.
  EXPECT_TRUE(b.holds(3001, {{1.0f, 0.25f}}));
  EXPECT_TRUE(b.holds(3003, {{0.001f, 0.25f}}));
  EXPECT_TRUE(b.holds(4005, {{float(lambda), 0.25f}}));
  EXPECT_TRUE(b.holds2(9999, float(lambda), 1.0f, 0.25f));
  EXPECT_TRUE(b.holds2(4444, 1.0f, 0.5f, 0.25f));
  EXPECT_TRUE(b.holds(7005, {{0.25f, 1.0f}}));
  EXPECT_TRUE(b.holds(7006, {{0.25f, 1.0f}}));
  EXPECT_TRUE(b.holds(7007, {{0.25f, 1.0f}}));
  EXPECT_TRUE(b.holds(3024, {{float(de_run), 0.25f}}));
  EXPECT_TRUE(b.holds(3022, {{float(de_run), 0.25f}}));
  EXPECT_TRUE(b.holds(6005, {{91.0f, 0.25f}}));
  EXPECT_TRUE(b.holds(6006, {{-72.0f, 0.25f}}));
  // These East and crossing histograms stay empty for a West target scatter that does not cross
  // sides.
  for (int id : {3023, 3021, 6007, 6013, 6011, 6015, 6035}) EXPECT_EQ(b.entries(id), 0) << id;
  EXPECT_TRUE(b.console.lines.empty());
}

// An East neutron with no flags adds its target path to nsE but no energy loss. It counts in altE
// but not altsE and leaves scE and 7006 empty.
TEST(Detector, UnscatteredNeutronAddsItsTargetPathOnly) {
  stage_bench b(no_sqw());
  neutron n;
  n.x = -2.0;
  n.xstart = -2.0;
  n.pltar = 92.0;
  detect(b, n);
  const auto& d = b.st->detector;
  EXPECT_EQ(d.nsE.sumw, 1.0);
  EXPECT_EQ(d.nsE.sumwpl, 92.0);
  EXPECT_EQ(d.nsE.sumwpl2, 92.0 * 92.0);
  EXPECT_EQ(d.nsE.sumwde, 0.0);
  EXPECT_EQ(d.scE.sumw, 0.0);
  EXPECT_EQ(d.altE.n, 1);
  EXPECT_EQ(d.altsE.n, 0);
  EXPECT_TRUE(b.holds(6011, {{92.0f, 1.0f}}));
  EXPECT_TRUE(b.holds(6012, {{-72.0f, 1.0f}}));
  EXPECT_EQ(b.entries(7006), 0);
  EXPECT_TRUE(b.console.lines.empty());
}

// A neutron with a target flag is accepted only when rvec5 <= altwgt, so 0.3 against 0.3f passes
// and 0.31 fails. A neutron with beamsc alone or no flags is accepted even at rvec5 = 0.99. altsW
// counts accepted neutrons that carry any flag.
TEST(Detector, AlternateWeightAcceptance) {
  struct row {
    bool beamsc, tar1, tar2;
    float rvec5;
    bool accepted;
  };
  const float aw = 0.3f;
  const row rows[] = {
      {false, false, true, 0.31f, false}, {false, true, false, 0.31f, false},
      {true, true, true, 0.31f, false},   {false, false, true, aw, true},
      {false, true, false, 0.29f, true},  {true, false, false, 0.99f, true},
      {false, false, false, 0.99f, true},
  };
  for (const row& r : rows) {
    stage_bench b(no_sqw());
    neutron n;
    n.beamsc = r.beamsc;
    n.tar1 = r.tar1;
    n.tar2 = r.tar2;
    n.wgt = 0.5f;
    n.altwgt = aw;
    n.rvec5 = r.rvec5;
    detect(b, n);
    const auto& d = b.st->detector;
    const bool scattered = r.beamsc || r.tar1 || r.tar2;
    EXPECT_EQ(d.altW.n, r.accepted ? 1 : 0) << r.rvec5;
    EXPECT_EQ(d.altsW.n, r.accepted && scattered ? 1 : 0) << r.rvec5;
    EXPECT_EQ(d.allW.sumw, 0.5);  // the weighted tallies take it anyway
    EXPECT_EQ(d.scW.sumw, scattered ? 0.5 : 0.0);
  }
}

// wxovany, wetow and wwtoe compare xstart with the detected x: East (x < 0) to West gives wetow.
// nxovtar needs xtarin and xtar2in on the same side and x on the other. Per these rows, a zero
// xstart, or detection at x = 0 after an East start, counts as no crossing.
TEST(Detector, CrossingCounters) {
  struct row {
    double xstart, xtarin, xtar2in, x;
    double wxovany, wetow, wwtoe, nxovtar;
  };
  const row rows[] = {
      {-1.0, -1.0, -1.0, 2.0, 1, 1, 0, 1},  // East to West after both pairs East
      {1.0, 1.0, 1.0, -2.0, 1, 0, 1, 1},
      {1.0, 1.0, 1.0, 2.0, 0, 0, 0, 0},
      {-1.0, -1.0, 1.0, 2.0, 1, 1, 0, 0},   // pairs on opposite sides: never nxovtar
      {1.0, -1.0, 1.0, -2.0, 1, 0, 1, 0},
      {0.0, 1.0, 1.0, -2.0, 0, 0, 0, 1},    // started at x = 0
      {-1.0, -1.0, -1.0, 0.0, 0, 0, 0, 0},  // detected at x = 0: West, no crossing
  };
  for (const row& r : rows) {
    stage_bench b(no_sqw());
    neutron n;
    n.xstart = r.xstart;
    n.xtarin = r.xtarin;
    n.xtar2in = r.xtar2in;
    n.x = r.x;
    n.tar1 = true;  // scattered, so the scattered crossover fills run too
    detect(b, n);
    const auto& d = b.st->detector;
    EXPECT_EQ(d.wxovany, r.wxovany) << r.xstart << " " << r.x;
    EXPECT_EQ(d.wetow, r.wetow) << r.xstart << " " << r.x;
    EXPECT_EQ(d.wwtoe, r.wwtoe) << r.xstart << " " << r.x;
    EXPECT_EQ(d.nxovtar, r.nxovtar) << r.xtarin << " " << r.xtar2in << " " << r.x;
    // Each East-to-West crossing fills 6035/6036 twice between them and 6015/6016 twice. Each
    // West-to-East crossing does the same with 6037/6038 and 6017/6018.
    EXPECT_EQ(b.entries(6035) + b.entries(6036), 2 * int(r.wetow));
    EXPECT_EQ(b.entries(6015) + b.entries(6016), 2 * int(r.wetow));
    EXPECT_EQ(b.entries(6037) + b.entries(6038), 2 * int(r.wwtoe));
    EXPECT_EQ(b.entries(6017) + b.entries(6018), 2 * int(r.wwtoe));
  }
}

// Each set bounce flag adds the weight to its counter, and an unset one adds nothing.
TEST(Detector, BounceCounters) {
  stage_bench b(no_sqw());
  neutron n;
  n.wgt = 0.5f;
  n.bounce1 = n.bounce2 = true;
  detect(b, n);
  const auto& d = b.st->detector;
  EXPECT_EQ(d.wbounce1, 0.5);
  EXPECT_EQ(d.wbounce2, 0.5);
  EXPECT_EQ(d.wbounce3, 0.0);
}

// A neutron with no flags that lost energy prints a delE line, here en - enstart =
// -9.999999999998899e-4, and a Num Edif Prob line. beamsc with unchanged energy prints Num Flg
// Prob. The other two combinations print nothing.
TEST(Detector, ConsistencyLines) {
  const double en = en5 - 0.001;  // 3.27116457320497034, a loss of 9.999999999998899e-4
  // e0 is en5 and e1 is en, as the doubles are printed in these lines.
  const std::string e0 = "   3.27216457320497     ", e1 = "   3.27116457320497     ";
  struct row {
    bool beamsc;
    double en;
    std::vector<std::string> lines;
  };
  const row rows[] = {
      {false, en5, {}},
      {false, en,
       {" W nonscat delE  -9.999999999998899E-004 F F F",
        "  Num Edif Prob " + e1 + e0 + " F F F"}},
      {true, en5, {"  Num Flg Prob " + e0 + e0 + " F F T"}},
      {true, en, {}},
  };
  for (const row& r : rows) {
    stage_bench b(no_sqw());
    neutron n;
    n.beamsc = r.beamsc;
    n.en = r.en;
    detect(b, n);
    EXPECT_EQ(b.console.lines, r.lines) << r.beamsc << " " << r.en;
  }
  // East has its own label.
  stage_bench b(no_sqw());
  neutron n;
  n.x = -1.0;
  n.en = en;
  detect(b, n);
  // On the East side the delE line is labelled E instead of W.
  EXPECT_EQ(b.lines_starting(" E nonscat delE "), 1);
}

// A negative weight prints one line: wgt in single precision, then xsig and en as doubles.
TEST(Detector, NegativeWeightLine) {
  stage_bench b(no_sqw());
  neutron n;
  n.tar1 = true;
  n.x = -1.0;
  n.wgt = -0.5f;
  n.en = en5 - 0.001;
  detect(b, n);
  // wgt in single precision, then xsig and en as doubles.
  EXPECT_EQ(b.console.lines,
            std::vector<std::string>{"  end loop wgt<0  -0.5000000      0.250000000000000     "
                                     "   3.27116457320497     "});
}

// The spectrum uses 1000 bins of width 0.03f A. 5 A falls in bin int(5 / 0.03f) = 166, and 30 A in
// the last bin. 30.03 A is clamped into bin 1000 with an ispec line. Below 0.03 A there is no bin:
// the neutron counts in nspec_outside and still prints the line.
TEST(Detector, WavelengthSpectrum) {
  struct row {
    double lambda;  // [A]
    int bin;        // 1-based, 0 for none
    bool message;
  };
  const row rows[] = {
      {5.0, int(5.0 / double(0.03f)), false},
      {30.0, 1000, false},
      {30.03, 1000, true},
      {0.02, 0, true},  // no bin below 0.03 A
  };
  for (const row& r : rows) {
    stage_bench b(no_sqw());
    neutron n;
    // The wavelength formula inverted, since 4.782822774383658 is 1 / 0.2090815502. enstart equals
    // en so that no energy-loss line is printed.
    n.en = (4.135665730796 / r.lambda) * (4.135665730796 / r.lambda) * 4.782822774383658;
    n.enstart = n.en;
    detect(b, n);
    const auto& d = b.st->detector;
    const double alambda = 4.135665730796 / std::sqrt(0.2090815502 * n.en);
    EXPECT_NEAR(alambda, r.lambda, 1e-9);
    double counted = 0.0;
    for (double c : d.nspec) counted += c;
    if (r.bin > 0) {
      EXPECT_EQ(d.nspec[r.bin - 1], 1.0) << r.lambda;
      EXPECT_EQ(d.alamspec[r.bin - 1], alambda) << r.lambda;
      EXPECT_EQ(counted, 1.0);
    } else {
      EXPECT_EQ(counted, 0.0);
      EXPECT_EQ(d.nspec_outside, 1.0);
    }
    EXPECT_EQ(b.lines_starting("   ispec"), r.message ? 1 : 0) << r.lambda;
  }
  // The line names the bin it would have had.
  stage_bench b(no_sqw());
  neutron n;
  n.en = (4.135665730796 / 30.03) * (4.135665730796 / 30.03) * 4.782822774383658;
  n.enstart = n.en;
  detect(b, n);
  ASSERT_EQ(b.console.lines.size(), 1u);
  // The clamp line names the bin the neutron would have had, 1001, before the bin it was put in.
  EXPECT_EQ(b.console.lines[0].rfind("   ispec:        1001  set to 1000, alambda:", 0), 0u);
}

// The line is printed only when pltar is strictly above 93.94999694824219. 93.9499970 lies just
// above that limit, and the limit itself does not print.
TEST(Detector, LongTargetPathLine) {
  // The limit is 91.95 and 2.0 in single precision: 93.94999694824219 cm.
  for (auto [pltar, line] : {std::pair{93.95, true}, std::pair{93.94999694824219, false},
                             std::pair{93.9499970, true}, std::pair{93.0, false}}) {
    stage_bench b(no_sqw());
    neutron n;
    n.pltar = pltar;
    detect(b, n);
    EXPECT_EQ(b.lines_starting("  LongPlL "), line ? 1 : 0) << pltar;
  }
}

}  // namespace
