// The statistics report on hand-made tallies: line texts and layouts, the
// guards of every block, and what differs between the console copy and the
// file copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "driver/statistics_report.h"
#include "textout/textout.h"

namespace {

using namespace driver;
using lines = std::vector<std::string>;

// A tally of `sumw` neutrons of weight 1 and pa 1 whose sines have the mean
// `s` and the variance `var`.
det_tally tally(double sumw, double s, double var, double nunwt = 0.0) {
  // Builds the sums so that the tally's mean sine is `s` and its variance `var`: sumsin2 / sumw -
  // (sumsin / sumw)^2 = var + s^2 - s^2. For example, tally(5e6, 0.25, 0.0625) gives sumsin 1.25e6
  // and sumsin2 6.25e5. Every call in this file passes a nonzero `sumw`.
  det_tally t;
  t.sumw = sumw;
  // Each neutron has weight 1, so the sum of squared weights equals the count.
  t.sumw2 = sumw;
  t.sumsin = s * sumw;
  t.sumsin2 = (var + s * s) * sumw;
  // Each neutron has pa 1, so both pa sums equal the count and avgpa is 1.
  t.sumpa = sumw;
  t.sumpa2 = sumw;
  t.avgpa = 1.0;
  t.avgsin = t.sumsin / t.sumw;
  // The unweighted count appears only in the "Unwt #" lines of the scatter counts, e.g. 1000 for
  // sW.
  t.nunwt = nunwt;
  return t;
}

// The alternate-weight tally follows the same pattern over an integer count. Callers that want an
// empty side pass alt_tally{} rather than n = 0.
alt_tally alt(std::int32_t n, double s, double var) {
  alt_tally a;
  a.n = n;
  // For example, alt(10, 0.2, 0.01) gives sumsin 2 and sumsin2 0.5.
  a.sumsin = s * n;
  a.sumsin2 = (var + s * s) * n;
  a.sumpa = n;
  a.sumpa2 = n;
  a.avgsin = a.sumsin / n;
  a.avgpa = 1.0;
  return a;
}

// Every category on both sides took neutrons.
std::unique_ptr<run_state> full_state() {
  auto st = std::make_unique<run_state>();
  // Both fields are 12 characters and are printed as they stand after "End time: ".
  st->startup.date = "20250203    ";
  st->startup.time = "101112.131  ";
  st->startup.hbookname = "h4435.hbook";
  // Padded to 28 characters, so the HBOOK filename line ends in 17 blanks.
  st->startup.hbookname.resize(28, ' ');
  target_region_tallies& tg = st->targets;
  // These give the first three fraction lines: 50 / 200 = 0.25, 30 / 120 = 0.25, and 20 / 200 =
  // 0.1 for tar1 entering tar2.
  tg.nscuptar = 50.0;
  tg.wuptarin = 200.0;
  tg.nscdntar = 30.0;
  tg.wdntarin = 120.0;
  tg.wtar1intar2 = 20.0;
  upstream_tallies& up = st->upstream;
  up.wguideW = 4.5e6;
  up.wguideE = 4.4e6;
  up.wincoilW = 4.2e6;
  up.wincoilE = 4.1e6;
  downstream_tallies& dn = st->downstream;
  dn.ndethits = 2500000;
  dn.woutcoilW = 3.0e6;
  dn.woutcoilE = 2.5e6;
  detector_tallies& d = st->detector;
  // Each category over its side's total gives the hit fractions of the head: sW 4e5 / allW 5e6 =
  // 0.08, sE 5e5 / allE 4e6 = 0.125, nsW 4e6 / 5e6 = 0.8, and so on.
  d.allW = tally(5e6, 0.25, 0.0625);
  d.allE = tally(4e6, 0.125, 0.015625);
  d.nsW = tally(4e6, 0.25, 0.0625);
  d.nsE = tally(3e6, 0.125, 0.015625);
  d.sW = tally(4e5, -0.4, 0.01, 1000);
  d.sE = tally(5e5, -0.38, 0.01, 1250);
  d.xW = tally(1e5, -0.3, 0.01, 300);
  d.xE = tally(2e5, -0.35, 0.01, 500);
  d.gW = tally(5e5, 0.2, 0.01, 2000);
  d.gE = tally(3e5, 0.1, 0.01, 1500);
  d.altW = alt(10, 0.2, 0.01);
  d.altE = alt(8, 0.1, 0.01);
  d.altsW = alt(3, -0.4, 0.01);
  d.altsE = alt(2, -0.38, 0.01);
  // Energy loss [meV] and target path [cm]: mean and spread by hand.
  for (eloss_tally* e : {&d.scW, &d.scE}) {
    e->sumw = e->sumw2 = 1000.0;
    e->sumwde = 1000.0 * 0.5;
    e->sumwde2 = 1000.0 * (0.25 + 0.01);
  }
  // Mean loss 0.4 meV with spread 0.2, and mean path 92 cm with spread 0.5. For sW, 0.2 /
  // sqrt(4e5) = 3.1623E-04 and 0.5 / sqrt(4e5) = 7.9057E-04.
  for (det_tally* t : {&d.sW, &d.sE, &d.nsW, &d.nsE}) {
    t->sumwde = t->sumw * 0.4;
    t->sumwde2 = t->sumw * (0.16 + 0.04);
    t->sumwpl = t->sumw * 92.0;
    t->sumwpl2 = t->sumw * (92.0 * 92.0 + 0.25);
  }
  return st;
}

class Report : public ::testing::Test {
 protected:
  // Each helper writes into its own memory_sink, so a test sees only the lines of the halves it
  // asked for. The state is still changed through st->report.
  lines first_half(run_state& st, report_copy copy) {
    textout::memory_sink out;
    write_rotation_statistics(out, st, copy);
    return out.lines;
  }
  lines second_half(run_state& st, report_copy copy) {
    textout::memory_sink out;
    write_estimates(out, st, copy);
    return out.lines;
  }
  // Estimates are written after the rotation statistics on the same state, so they can use what
  // the first half stored in st->report.
  lines whole_copy(run_state& st, report_copy copy) {
    textout::memory_sink out;
    write_rotation_statistics(out, st, copy);
    write_estimates(out, st, copy);
    return out.lines;
  }
  // Negative variances warn on stream 17; keep those lines here.
  textout::memory_sink unit17;
  // Declared after `unit17`, so the sink exists before stream 17 is redirected to it. Members are
  // destroyed in reverse order, so the redirection ends before the sink goes.
  textout::scoped_unit capture{textout::scoped_unit::which::unit17, unit17};
};

// Index of the first line that begins with `prefix`, or -1.
long find_line(const lines& l, const std::string& prefix) {
  // compare with position 0 does not throw on a line shorter than the prefix; it simply does not
  // match. Callers check for -1 before indexing.
  for (std::size_t k = 0; k < l.size(); ++k)
    if (l[k].compare(0, prefix.size(), prefix) == 0) return static_cast<long>(k);
  return -1;
}

bool has_line(const lines& l, const std::string& prefix) { return find_line(l, prefix) >= 0; }

TEST_F(Report, HeadFractionsAndTotals) {
  auto st = full_state();
  const lines l = first_half(*st, report_copy::console);
  // Guards the fixed indices below.
  ASSERT_GT(l.size(), 60u);
  EXPECT_EQ(l[0], "   End time: 20250203    101112.131  ");
  EXPECT_EQ(l[1], "       HBOOK filename: h4435.hbook                 ");
  EXPECT_EQ(l[2], " ");
  const lines fractions = {
      "   Frac # of scatters with Ef.ne.Ei tar1  2.5000E-01",
      "   Frac # of scatters with Ef.ne.Ei tar2  2.5000E-01",
      "   Frac num of tar1 entering tar2  1.0000E-01",
      "   Frac # of total reaching det  2.5000E-01",
      "   Frac det hits TarScat W      8.0000E-02 +-  2.5301E-03",
      "   Frac det hits TarScat E      1.2500E-01 +-  3.5361E-03",
      "   Frac det hits G/Al   Scat W  1.0000E-01 +-  2.2365E-03",
      "   Frac det hits G/Al   Scat E  7.5000E-02 +-  1.9369E-03",
      "   Frac det hits TXScat W       2.0000E-02 +-  1.1547E-03",
      "   Frac det hits TXScat E       5.0000E-02 +-  2.2362E-03",
      "   Frac det hits NO Scat W      8.0000E-01 +-  5.3666E-04",
      "   Frac det hits NO Scat E      7.5000E-01 +-  5.7282E-04",
      " ",
  };
  EXPECT_EQ(lines(l.begin() + 3, l.begin() + 16), fractions);

  // The spread pairs, then two blank lines and the totals.
  EXPECT_EQ(l[16], "  StDev All West         250.000000000000     ");
  EXPECT_EQ(l[17], "  St Err All West       0.111803398874989     ");
  // Found by prefix rather than by index, because the number of spread pair lines depends on the
  // copy and on the data.
  const long totals = find_line(l, "    # in DetW Dn");
  ASSERT_GE(totals, 2);
  EXPECT_EQ(l[totals - 1], " ");
  EXPECT_EQ(l[totals - 2], " ");
  // Ratio 5e6 / 4e6 = 1.25; difference 1e6 with error sqrt(5e6 + 4e6) = 3000. West angle
  // asin(0.25) = 252.68 mrad with error 250 / sqrt(5e6) / sqrt(1 - 0.0625) = 0.115. The East error
  // is 0.063, so the difference error is sqrt(0.115^2 + 0.063^2) = 0.132.
  const lines expected = {
      "    # in DetW Dn 5.000000E+06  , # in DetE Up  4.000000E+06",
      "    Ratio # DetWDn/DetEUp , 1.250000E+00",
      "    Det Counts DnW-UpE    1.0000E+06 +-  3.0000E+03",
      " ",
      "    Guide output W  4.5000E+06 Guide output E  4.4000E+06",
      "    Incoil output W  4.2000E+06 Incoil output E  4.1000E+06",
      "    Outcoil output W  3.0000E+06 Outcoil output E  2.5000E+06",
      " ",
      "    num NO scat -- det W:  4.000000E+06     det E:  3.000000E+06",
      " ",
      "    PSMout to Det    0.0000 ~cm  Bt(mG)=  0.10Bb(mG)=  0.00 BzGradNum  1",
      " ",
      "   ********************** Average Rotation Values ***********************",
      " ",
      "    PA 100.0   West Dn                 (mrad)  2.526803E+02 +-  1.15E-01",
      "    PA 100.0   East Up                 (mrad)  1.253278E+02 +-  6.30E-02",
      "               DnW-UpE                 (mrad)  1.273524E+02 +-  1.32E-01",
      " ",
  };
  EXPECT_EQ(lines(l.begin() + totals, l.begin() + totals + expected.size()), expected);
}

TEST_F(Report, SevenRotationBlocksEachAfterABlankLine) {
  auto st = full_state();
  const lines l = first_half(*st, report_copy::console);
  const std::vector<std::string> west = {
      "    PA 100.0   West Dn                 (mrad) ", "    PA 100.0   Rot West Dn (alt wgt)   (mrad) ",
      "    PA 100.0   NOScat West Dn          (mrad) ", "    PA 100.0   Scat West Dn (alt wgt)  (mrad) ",
      "    PA 100.0   Target Scat West Dn     (mrad) ", "    PA 100.0   Gas Scat West Dn        (mrad) ",
      "    PA 100.0   Xover Tar Scat West Dn  (mrad) ",
  };
  const std::vector<std::string> east_and_diff[] = {
      {"    PA 100.0   East Up                 (mrad) ", "               DnW-UpE                 (mrad) "},
      {"    PA 100.0   Rot East Up (alt wgt)   (mrad) ", "               DnW-UpE  (alt wgt)      (mrad) "},
      {"    PA 100.0   NOScat East Up          (mrad) ", "               DnW-UpE NOScat          (mrad) "},
      {"    PA 100.0   Scat East Up (alt wgt)  (mrad) ", "               DnW-UpE Scat (alt wgt)  (mrad) "},
      {"    PA 100.0   Target Scat East Up     (mrad) ", "               DnW-UpE Tar scat        (mrad) "},
      {"    PA 100.0   Gas Scat East Up        (mrad) ", "               DnW-UpE Gas scat        (mrad) "},
      {"    PA 100.0   Xover Tar Scat East Up  (mrad) ", "               DnW-UpE Xov Tar Scat    (mrad) "},
  };
  // The blocks are found from the first West line, since the lines before it vary.
  long at = find_line(l, west[0]);
  ASSERT_GE(at, 0);
  for (std::size_t b = 0; b < west.size(); ++b) {
    SCOPED_TRACE(west[b]);
    ASSERT_LT(static_cast<std::size_t>(at + 2), l.size());
    EXPECT_EQ(l[at].substr(0, west[b].size()), west[b]);
    EXPECT_EQ(l[at + 1].substr(0, east_and_diff[b][0].size()), east_and_diff[b][0]);
    EXPECT_EQ(l[at + 2].substr(0, east_and_diff[b][1].size()), east_and_diff[b][1]);
    // Value E13.6, " +- ", error E9.2.
    EXPECT_EQ(l[at].size(), west[b].size() + 13 + 4 + 9);
    EXPECT_EQ(l[at].substr(west[b].size() + 13, 4), " +- ");
    if (b + 1 < west.size()) {
      EXPECT_EQ(l[at + 3], " ");
    }
    // Three lines per block plus the blank line between blocks.
    at += 4;
  }
  // The last block has no blank line after it, so the half ends at at - 1.
  EXPECT_EQ(static_cast<std::size_t>(at - 1), l.size());  // the crossover block ends the half
  // The alternate blocks take the unweighted sample errors.
  EXPECT_NE(st->report.errors.altsE.errs, 0.0);
  // Population variance 0.01, scaled by n / (n - 1) = 2 / 1 and divided by n = 2, gives 0.01; its
  // root is 0.1.
  EXPECT_NEAR(st->report.errors.altsE.errs, std::sqrt(0.01 * 2 / 1 / 2), 1e-12);
}

TEST_F(Report, RotationBlockGuards) {
  struct row {
    const char* what;
    void (*change)(detector_tallies&);
    std::vector<std::string> absent;  // West lines not written
    std::vector<std::string> message;  // message lines, each followed by its blank line
  };
  // A side with a single alternate neutron, or with no alternate scatters, swaps the block for a
  // message. An empty or NaN category drops its block with no message.
  const row rows[] = {
      {"altE.n = 1", [](detector_tallies& d) { d.altE = alt(1, 0.1, 0.0); },
       {"    PA 100.0   Rot West Dn"}, {" No alternate weighting data "}},
      {"altW.n = 1", [](detector_tallies& d) { d.altW = alt(1, 0.1, 0.0); },
       {"    PA 100.0   Rot West Dn"}, {" No alternate weighting data "}},
      {"altsE.n = 0", [](detector_tallies& d) { d.altsE = alt_tally{}; },
       {"    PA 100.0   Scat West Dn"}, {"  No alternate weighting scatters"}},
      {"sE empty", [](detector_tallies& d) { d.sE = det_tally{}; },
       {"    PA 100.0   Target Scat West Dn"}, {}},
      {"sW NaN", [](detector_tallies& d) { d.sW.sumw = std::nan(""); },
       {"    PA 100.0   Target Scat West Dn"}, {}},
      {"gW empty", [](detector_tallies& d) { d.gW = det_tally{}; },
       {"    PA 100.0   Gas Scat West Dn"}, {}},
      {"xE empty", [](detector_tallies& d) { d.xE = det_tally{}; },
       {"    PA 100.0   Xover Tar Scat West Dn"}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto st = full_state();
    r.change(st->detector);
    const lines l = first_half(*st, report_copy::console);
    for (const auto& a : r.absent) EXPECT_FALSE(has_line(l, a));
    for (const auto& m : r.message) {
      const long k = find_line(l, m);
      ASSERT_GE(k, 0);
      EXPECT_EQ(l[k], m);
      EXPECT_EQ(l[k + 1], " ");
      EXPECT_EQ(l[k + 2].substr(0, 4), "    ");  // the next block follows
    }
    // Every other block is there: 7 blocks of 3 lines, 6 blank lines after
    // them, less the lines of the failed block plus its message.
    const long start = find_line(l, "    PA 100.0   West Dn ");
    const std::size_t written = l.size() - start;
    // A full half holds 27 such lines. The dropped block takes off its three, and each message
    // adds one.
    EXPECT_EQ(written, 7 * 3 + 6 - 3 + r.message.size());
  }
}

TEST_F(Report, FailedGuardKeepsTheEarlierErrors) {
  auto st = full_state();
  st->detector.sE = det_tally{};
  st->report.errors.sW = {0.5, 0.25};  // what an earlier block would have left
  // With sE empty the target-scatter block does not run: sW keeps its preset errors, sE stays
  // zero, and the no-scatter block still sets nsW.
  first_half(*st, report_copy::console);
  EXPECT_EQ(st->report.errors.sW.errs, 0.5);
  EXPECT_EQ(st->report.errors.sW.errpa, 0.25);
  EXPECT_EQ(st->report.errors.sE.errs, 0.0);
  EXPECT_NE(st->report.errors.nsW.errs, 0.0);
}

TEST_F(Report, SpreadPairsByCopy) {
  auto st = full_state();
  // All target-scattered West neutrons at one angle: no spread, no pair;
  // the crossover pair has no condition and shows a StDev of 0.
  st->detector.sW = tally(4e5, -0.5, 0.0, 1000);
  // The crossover tally also has zero spread, but its pair is written anyway.
  st->detector.xW = tally(1e5, -0.5, 0.0, 300);
  const lines c = first_half(*st, report_copy::console);
  const lines f = first_half(*st, report_copy::file);
  EXPECT_FALSE(has_line(c, "  StDev Tar Scat West "));
  EXPECT_EQ(c[find_line(c, "  StDev XOvTar Scat West ")],
            "  StDev XOvTar Scat West   0.000000000000000E+000");

  EXPECT_FALSE(has_line(f, "  StDev Tar Scat West "));

  // Each pair: its StDev text and its St Err text, each with a double.
  st = full_state();
  const lines c2 = first_half(*st, report_copy::console);
  const lines f2 = first_half(*st, report_copy::file);
  auto check = [](const lines& l, const std::vector<std::string>& texts) {
    ASSERT_GT(l.size(), 16 + texts.size() + 2);
    for (std::size_t k = 0; k < texts.size(); ++k) {
      EXPECT_EQ(l[16 + k].substr(0, texts[k].size()), texts[k]);
      // Each pair text is followed by a 24-character double field.
      EXPECT_EQ(l[16 + k].size(), texts[k].size() + 24) << l[16 + k];
    }
    EXPECT_EQ(l[16 + texts.size()], " ");
    EXPECT_EQ(l[17 + texts.size()], " ");
  };
  // The console copy has crossover before target and the short "St Err Tar West" and "St Err Gas
  // West" texts. The file copy swaps those two pairs and writes "Scat" in both St Err texts.
  check(c2, {"  StDev All West      ", "  St Err All West     ", "  StDev NoScat West      ",
             "  St Err NoScat West     ", "  StDev XOvTar Scat West ",
             "  St Err XOvTar Scat West     ", "  StDev Tar Scat West ", "  St Err Tar West     ",
             "  StDev Gas Scat West ", "  St Err Gas West     "});
  check(f2, {"  StDev All West      ", "  St Err All West     ", "  StDev NoScat West      ",
             "  St Err NoScat West     ", "  StDev Tar Scat West ", "  St Err Tar Scat West     ",
             "  StDev XOvTar Scat West ", "  St Err XOvTar Scat West     ",
             "  StDev Gas Scat West ", "  St Err Gas Scat West     "});
}

TEST_F(Report, FieldExamples) {
  auto st = full_state();
  st->downstream.ndethits = 2500000;
  st->downstream.zpsmdet = 0.0;
  const lines l = first_half(*st, report_copy::console);
  EXPECT_EQ(l[find_line(l, "   Frac # of total reaching det")],
            "   Frac # of total reaching det  2.5000E-01");
  // The count field is 13 characters starting at column 16.
  EXPECT_EQ(l[find_line(l, "    # in DetW Dn")].substr(16, 13), " 5.000000E+06");
  // zpsmdet 0 prints as a 9-character field "0.0000" at column 18.
  EXPECT_EQ(l[find_line(l, "    PSMout to Det ")].substr(18, 9), "   0.0000");
}

TEST_F(Report, NoEastHitPrintsNonFiniteValuesAndGoesOn) {
  auto st = full_state();
  detector_tallies& d = st->detector;
  // Emptying every East category makes each East denominator zero.
  d.allE = d.nsE = d.sE = d.xE = d.gE = det_tally{};
  d.altE = d.altsE = alt_tally{};
  d.scE = eloss_tally{};
  const lines c = whole_copy(*st, report_copy::console);
  // Dividing zero by zero prints NaN in both fields. Dividing 5e6 by zero prints Infinity.
  EXPECT_EQ(c[find_line(c, "   Frac det hits TarScat E")],
            "   Frac det hits TarScat E             NaN +-         NaN");
  EXPECT_EQ(c[find_line(c, "    Ratio # DetWDn/DetEUp ,")], "    Ratio # DetWDn/DetEUp ,     Infinity");
  // An empty tally has zero averages: PA 0.0, the angle not a number, and
  // so the difference and its error.
  EXPECT_EQ(c[find_line(c, "    PA   0.0   East Up ")],
            "    PA   0.0   East Up                 (mrad)           NaN +-       NaN");
  EXPECT_EQ(c[find_line(c, "               DnW-UpE                 (mrad) ")],
            "               DnW-UpE                 (mrad)           NaN +-       NaN");
  // The half ends with this line, after the NaN rotation values.
  EXPECT_EQ(c.back(), "   NO scattering so limited output written ");
}

// The tally means are sines, so thsw = 1000 asin(sin(-0.41)) = -410 mrad and thse = -390 mrad.
TEST_F(Report, PncWorkedExample) {
  // fsw = fse = 0.01 with thsw = -410 and thse = -390 mrad: pncts = -0.1 mrad.
  auto st = full_state();
  detector_tallies& d = st->detector;
  // fsw = 5e4 / 5e6 = 0.01 and fse = 4e4 / 4e6 = 0.01.
  d.sW = tally(5e4, std::sin(-0.41), 0.01, 100);
  d.sE = tally(4e4, std::sin(-0.39), 0.01, 100);
  const lines l = whole_copy(*st, report_copy::console);
  const long k = find_line(l, "     Estimated PNC angle from TS only (mrad) ");
  ASSERT_GE(k, 2);
  // The value field starts at column 45.
  EXPECT_EQ(l[k].substr(45, 17), "-1.000000E-01 +- ");
  EXPECT_EQ(l[k - 1], " ");
  EXPECT_EQ(l[k - 2], " ");
  EXPECT_EQ(l[k + 1], " ");
  EXPECT_EQ(l[k + 2].substr(0, 48), "     Estimated PNC angle from TS and XTS (mrad) ");
  EXPECT_EQ(l[k + 3], " ");
  const std::vector<std::string> terms = {
      "     (fse-fsw+fxe-fxw)*Theta-ns-avg (mrad) ",
      "     (fse-fsw)*Theta-ns-avg (mrad) ",
      "     fsw*thsw-fse*thse (mrad) ",
      "     fxw*thxw-fxe*thxe (mrad) ",
  };
  // Each term line has the same E13.6, " +- ", E9.2 layout as the rotation blocks.
  for (std::size_t t = 0; t < terms.size(); ++t) {
    EXPECT_EQ(l[k + 4 + t].substr(0, terms[t].size()), terms[t]);
    EXPECT_EQ(l[k + 4 + t].size(), terms[t].size() + 13 + 4 + 9);
  }
  // g = 0: the second term is zero; the third is twice the estimate.
  EXPECT_EQ(l[k + 5].substr(terms[1].size(), 13), " 0.000000E+00");
  // 0.01 * (-410) - 0.01 * (-390) = -0.2.
  EXPECT_EQ(l[k + 6].substr(terms[2].size(), 13), "-2.000000E-01");
  EXPECT_EQ(l[k + 8], " ");
  // The star line closes the estimate block after one blank line.
  EXPECT_EQ(l[k + 9], "   ***************************************************"
                      "******************");
  EXPECT_NEAR(st->report.angles.thsw, -410.0, 1e-9);
  EXPECT_NEAR(st->report.angles.thse, -390.0, 1e-9);
}

TEST_F(Report, NoScatterTermErrorShowsEveryTerm) {
  // Large fractions and unequal no-scatter errors, so that each of the six
  // terms under the root moves the printed error of the first term line:
  //   fsw = 300/1000, fse = 400/800, fxw = 100/1000, fxe = 100/800;
  //   dfsw = 0.3 sqrt(1/300 + 1/1000) = 0.019748, dfse = 0.030619,
  //   dfxw = 0.010488, dfxe = 0.013258; h = (0.5 - 0.3 + 0.125 - 0.1) / 2 = 0.1125;
  //   thnsw = 1000 asin 0.15 = 150.568, dthnsw = 1000 sqrt(0.4/600) / sqrt(1 - 0.15^2) = 26.115;
  //   thnse = 1000 asin 0.05 = 50.021, dthnse = 1000 sqrt(0.025/300) / sqrt(1 - 0.05^2) = 9.140;
  //   tha = 100.295.
  // Under the root: tha^2 (dfse^2 + dfsw^2 + dfxw^2 + dfxe^2) = 9.430 + 3.923 + 1.106 + 1.768
  // and h^2 (dthnsw^2 + dthnse^2) = 8.632 + 1.057, in all 25.917: error 5.0909.
  // Value (150.568 + 50.021) h = 22.56628. Without any one of the six terms
  // the error prints between 4.06 and 4.99; with dthnsw or dthnse in both
  // places 5.79 or 4.28; with g for h 4.89.
  auto st = full_state();
  detector_tallies& d = st->detector;
  // The all-hit sums 1000 and 800 are the denominators of the four fractions in the comment above.
  d.allW = tally(1000, 0.1, 0.01);
  d.allE = tally(800, 0.1, 0.01);
  d.nsW = tally(600, 0.15, 0.4);
  d.nsE = tally(300, 0.05, 0.025);
  d.sW = tally(300, -0.4, 0.01, 300);
  d.sE = tally(400, -0.38, 0.01, 400);
  d.xW = tally(100, -0.3, 0.01, 100);
  d.xE = tally(100, -0.35, 0.01, 100);
  const lines l = whole_copy(*st, report_copy::console);
  const long k = find_line(l, "     (fse-fsw+fxe-fxw)*Theta-ns-avg (mrad) ");
  ASSERT_GE(k, 0);
  // The value 22.56628 and the error 5.0909 follow from the sums traced above.
  EXPECT_EQ(l[k], "     (fse-fsw+fxe-fxw)*Theta-ns-avg (mrad)  2.256628E+01 +-  5.09E+00");
}

TEST_F(Report, PncBlockGuard) {
  auto st = full_state();
  st->detector.xE = det_tally{};
  const lines l = whole_copy(*st, report_copy::console);
  // With no East crossover hits, the whole PNC estimate block is left out.
  EXPECT_FALSE(has_line(l, "     Estimated PNC"));
  // The star line follows the blank line after the beamline-scatter block.
  const long star = find_line(l, "   ****************************************************");
  ASSERT_GE(star, 2);
  EXPECT_EQ(l[star - 1], " ");
  EXPECT_EQ(l[star - 2].substr(0, 46), "               DnW-UpE Gas scat        (mrad) ");
  // The block did not run, so the stored no-scatter angle keeps its zero.
  EXPECT_EQ(st->report.angles.thnsw, 0.0);

  // East crossover present, West crossover empty: the block runs and the
  // target-scatter estimate stays finite.
  st = full_state();
  // With the West crossover empty, its mean sine is 0 / 0. thxw becomes NaN and spreads into the
  // TS-and-XTS line, not into the TS-only line.
  st->detector.xW = det_tally{};
  const lines m = whole_copy(*st, report_copy::console);
  const long k = find_line(m, "     Estimated PNC angle from TS only (mrad) ");
  ASSERT_GE(k, 0);
  EXPECT_EQ(m[k].find("NaN"), std::string::npos) << m[k];
  EXPECT_NE(m[k + 2].find("NaN"), std::string::npos) << m[k + 2];
  EXPECT_EQ(st->report.angles.dthxe, 0.0);  // its block did not run: kept errors zero
  EXPECT_TRUE(std::isnan(st->report.angles.thxw));
}

TEST_F(Report, EnergyLossAndPathLines) {
  auto st = full_state();
  const lines l = second_half(*st, report_copy::console);
  const long k = find_line(l, "    Avg E loss Det West Dn All Scat (meV)");
  ASSERT_GE(k, 0);
  // Means 0.5 and 0.4 meV, spreads 0.1 and 0.2 meV; path 92 cm, spread 0.5 cm.
  const lines expected = {
      "    Avg E loss Det West Dn All Scat (meV) 5.0000E-01 +-  3.1623E-03",
      "    Avg E loss Det East Up All Scat (meV) 5.0000E-01 +-  3.1623E-03",
      "    Avg E loss Det WDn Target Scat (meV) 4.0000E-01 +-  3.1623E-04",
      "    Avg E loss Det EUp Target Scat (meV) 4.0000E-01 +-  2.8284E-04",
      "    Avg E Loss Det TS [WDn-EUp] (meV) 0.00000000E+00 +-  4.2426E-04",
      " ",
      "    Avg PathLenTar Det WDn Tar Scat (cm) 9.20000000E+01 +-  7.9057E-04",
      "    Avg PathLenTar Det EUp Tar Scat (cm) 9.20000000E+01 +-  7.0711E-04",
      "    Avg PathLenTar Det TS [WDn-EUp] (cm) 0.00000000E+00 +-  1.0607E-03",
      " ",
      "    Avg PathLenTar Det EUp NoScat (cm) 9.20000000E+01 +-  2.8868E-04",
      "    Avg PathLenTar Det WDn NoScat (cm) 9.20000000E+01 +-  2.5000E-04",
      "    Avg PathLenTar Det NS [WDn-EUp] (cm) 0.00000000E+00 +-  3.8188E-04",
      " ",
  };
  // Makes sure every expected line exists before the loop below reads it.
  ASSERT_GE(l.size(), k + expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j) EXPECT_EQ(l[k + j], expected[j]) << j;
}

TEST_F(Report, EnergyLossGuards) {
  // All-scatter lines: the West sum alone decides.
  auto st = full_state();
  // Only the West sum decides, so an empty West tally drops both all-scatter lines.
  st->detector.scW = eloss_tally{};
  lines l = second_half(*st, report_copy::console);
  EXPECT_FALSE(has_line(l, "    Avg E loss Det West Dn All Scat"));
  EXPECT_FALSE(has_line(l, "    Avg E loss Det East Up All Scat"));

  st = full_state();
  st->detector.scE = eloss_tally{};
  // With scE empty the East line is still written, as 0 / 0 NaN values.
  l = second_half(*st, report_copy::console);
  EXPECT_EQ(l[find_line(l, "    Avg E loss Det East Up All Scat")],
            "    Avg E loss Det East Up All Scat (meV)        NaN +-         NaN");

  // Target scatter: both sums must exceed 1.0.
  for (double west : {1.0, 2.0}) {
    // 1.0 and 2.0 on each side show that the limit is strictly above 1.0, on both sides at once.
    for (double east : {1.0, 2.0}) {
      st = full_state();
      st->detector.sW.sumw = west;
      st->detector.sE.sumw = east;
      l = second_half(*st, report_copy::console);
      const bool written = west > 1.0 && east > 1.0;
      EXPECT_EQ(has_line(l, "    Avg E loss Det WDn Target Scat"), written) << west << " " << east;
      EXPECT_EQ(has_line(l, "    Avg PathLenTar Det TS [WDn-EUp]"), written);
      if (!written) {
        // The blank line(s) then the no-scatter path lines follow the
        // all-scatter lines.
        const long k = find_line(l, "    Avg E loss Det East Up All Scat");
        EXPECT_EQ(l[k + 1], " ");
        EXPECT_EQ(l[k + 2].substr(0, 36), "    Avg PathLenTar Det EUp NoScat (c");
      }
    }
  }
}

TEST_F(Report, ScatterCounts) {
  auto st = full_state();
  const lines l = second_half(*st, report_copy::console);
  const long k = find_line(l, "    # Tarscat in DetW Dn ");
  ASSERT_GE(k, 0);
  // Ratios and differences with Poisson errors: 4e5 / 5e5 = 0.8 and -1e5 +- sqrt(9e5) = 948.68;
  // 5e5 / 3e5 = 1.6667 and 2e5 +- sqrt(8e5); 1e5 / 2e5 = 0.5 and -1e5 +- sqrt(3e5); alternate 3 /
  // 2 = 1.5 and 1 +- sqrt(5) = 2.2361.
  const lines expected = {
      "    # Tarscat in DetW Dn  4.0000E+05  , # Tarscat in DetE Up  5.0000E+05",
      "    Ratio # Tarscat DetWDn/DetEUp , 8.0000E-01",
      "    TarScat Det Counts DnW-UpE   -1.0000E+05 +-  9.4868E+02",
      "   Unwt # Tar scat DetW Dn  1.0000E+03  , Unwt # Tar scat Det E Up  1.2500E+03",
      " ",
      "  # Gas/Al scat DetW Dn  5.0000E+05  ,# Gas/Al   scat DetE Up  3.0000E+05",
      "    Ratio #  Gas/Al Scat   DetWDn/DetEUp , 1.6667E+00",
      "    G/Al Scat   Det Counts DnW-UpE    2.0000E+05 +-  8.9443E+02",
      "   UnWt # Gas scat DetW Dn  2.0000E+03  , Unwt # Gas scat Det E Up  1.5000E+03",
      " ",
      "  # XovTarScat scat DetW Dn  1.0000E+05  ,# XovTarScat scat DetE Up  2.0000E+05",
      "    Ratio #  XovTarScat   DetWDn/DetEUp , 5.0000E-01",
      "    XovTarScat Det Counts DnW-UpE   -1.0000E+05 +-  5.4772E+02",
      "   UnWt # XovTarScat DetW Dn  3.0000E+02  , Unwt # XovTarScat Det E Up  5.0000E+02",
      " ",
      // altsW.n = 3, altsE.n = 2.
      "    AltWgt # Tarscat in DetW Dn  3.0000E+00  , # Tarscat in Det E Up  2.0000E+00",
      "    AltWgt Ratio # Tarscat DetWDn/DetEUp , 1.5000E+00",
      "    AltWgt TarScat Det Counts DnW-UpE    1.0000E+00 +-  2.2361E+00",
  };
  // With every alternate count present, the AltWgt lines end the half and no "NO scattering" line
  // follows.
  EXPECT_EQ(lines(l.begin() + k, l.end()), expected);
}

TEST_F(Report, AlternateCountsNeedBothSides) {
  const std::pair<std::int32_t, std::int32_t> rows[] = {{5, 0}, {0, 5}, {0, 0}};
  for (const auto& [w, e] : rows) {
    auto st = full_state();
    // An empty side takes alt_tally{}, since alt would divide by zero.
    st->detector.altsW = w ? alt(w, 0.1, 0.01) : alt_tally{};
    st->detector.altsE = e ? alt(e, 0.1, 0.01) : alt_tally{};
    const lines l = second_half(*st, report_copy::console);
    EXPECT_FALSE(has_line(l, "    AltWgt"));
    // Without the AltWgt lines, the half ends with a blank line and the limited-output message.
    EXPECT_EQ(l[l.size() - 2], " ");
    EXPECT_EQ(l.back(), "   NO scattering so limited output written ");
  }
}

TEST_F(Report, CopiesDifferOnlyWhereTheyShould) {
  auto st = full_state();
  const lines c = whole_copy(*st, report_copy::console);
  // Saved before the file copy overwrites st->report.angles.
  const stored_angles console_angles = st->report.angles;
  const lines f = whole_copy(*st, report_copy::file);
  // The file copy is the console copy with the crossover and target spread
  // pairs exchanged, two St Err texts longer, and one more blank line
  // before the no-scatter path lines.
  lines expected = c;
  const long x = find_line(expected, "  StDev XOvTar Scat West ");
  ASSERT_EQ(x, 20);
  // Moves the target pair at 22 and 23 ahead of the crossover pair, as the file copy orders them.
  std::rotate(expected.begin() + x, expected.begin() + x + 2, expected.begin() + x + 4);
  auto retext = [&](const std::string& from, const std::string& to) {
    const long k = find_line(expected, from);
    ASSERT_GE(k, 0) << from;
    expected[k] = to + expected[k].substr(from.size());
  };
  retext("  St Err Tar West     ", "  St Err Tar Scat West     ");
  retext("  St Err Gas West     ", "  St Err Gas Scat West     ");
  const long ns = find_line(expected, "    Avg PathLenTar Det EUp NoScat");
  ASSERT_GE(ns, 0);
  // The file copy has one more blank line before the no-scatter path lines.
  expected.insert(expected.begin() + ns, " ");
  EXPECT_EQ(f, expected);
  // Both copies form the same angles.
  EXPECT_EQ(st->report.angles.thxe, console_angles.thxe);
  EXPECT_EQ(st->report.angles.dthsw, console_angles.dthsw);
}

TEST_F(Report, FileCopyPrintsTheFractionsOfTheConsoleCopy) {
  auto st = full_state();
  // The console copy computes the fractions and keeps them in st->report: fsw = 4e5 / 5e6 = 0.08.
  whole_copy(*st, report_copy::console);
  const hit_fractions kept = st->report.fractions;
  EXPECT_DOUBLE_EQ(kept.fsw, 0.08);
  st->detector.sW.sumw = 1.0;  // a later change is not picked up by the file copy
  whole_copy(*st, report_copy::file);
  // The file copy reprints the kept value rather than working it out again from the changed tally.
  EXPECT_EQ(st->report.fractions.fsw, kept.fsw);
}

}  // namespace
