#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/helium_tables.h"
#include "physics/scatt.h"
#include "physics/sqw_slice.h"
#include "physics/tests/capture.h"
#include "physics/tests/scripted_source.h"
#include "physics/tests/sqw_dir.h"

using physics::aperture;
using physics::neutron_state;
using physics::SCATT;
using physics::segment;
using physics::sqw_slice_id;
using physics::testing::captured_units;
using physics::testing::fresh_store;
using physics::testing::scripted_source;
using physics::testing::sqw_workdir;

namespace {
constexpr double en5 = 3.2721645732049702;  // 5 A [meV]
const aperture walls{-5.0, -0.15, -5.0, 5.0};
constexpr double untouched = -77.0;

double wave_number(double en) { return std::sqrt(0.2090815502 * en) / 0.6582122; }

// One kernel call from (x, y, z) along the axis; returns the segment.
struct call_result {
  segment seg;
  double xsig = untouched, ts = untouched;
  bool lost = false;
};
call_result run_scatt(double q, double en, double z_end, std::initializer_list<float> xi,
                      hbook::store& store, double thx = 0.0, double thy = 0.0) {
  call_result r;
  r.seg.in = neutron_state{en, -2.5, 0.5, 10.0, thx, thy};
  r.seg.out = neutron_state{untouched, untouched, untouched, untouched, untouched, untouched};
  scripted_source rng(xi);
  const double lambda = 4.135665730796 / std::sqrt(0.2090815502 * en);
  SCATT(q, r.seg, walls, z_end, r.xsig, r.ts, lambda, r.lost, rng, store);
  EXPECT_EQ(rng.remaining(), 0u);
  return r;
}
}  // namespace

TEST(SqwSlice, SliceNumbers) {
  struct row {
    double q;
    std::int32_t id;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const row& r : {row{0.0425, 742}, row{0.0009, 700}, row{0.1, 800}, row{0.0, 700},
                       row{0.0999999, 799}, row{-0.0005, 699}, row{-0.7, 0}, row{nan, 0},
                       row{1.0e300, 0}}) {
    EXPECT_EQ(sqw_slice_id(r.q), r.id) << r.q;
  }
}

TEST(SqwSlice, LoadsDrawsOnceAndDeletes) {
  sqw_workdir dir(true);
  captured_units units;
  fresh_store s(units.console);
  s.store.HBOOK1(5, "kept", 10, 0.0f, 1.0f, 0.0f);
  // Each draw is the first of a fresh load of its own slice, taken with the
  // store generator's next number.
  ranlux::rndm_generator ref;
  for (double q : {0.0425, 0.0009, 0.1}) {
    const std::int32_t id = sqw_slice_id(q);
    textout::memory_sink quiet;
    fresh_store twin(quiet);
    twin.rndm.RDMIN(ref.state());
    twin.store.HRGET(id, physics::sqw_file, "");
    const double expected = twin.store.HRNDM1(id);
    ref.RNDM();
    EXPECT_EQ(physics::draw_sqw_slice(s.store, q), expected) << q;
    EXPECT_EQ(s.store.find(id), nullptr) << q;
  }
  EXPECT_EQ(s.store.ids(), std::vector<std::int32_t>{5});
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(SqwSlice, NamedFileOutsideTheWorkingDirectory) {
  sqw_workdir dir(false);  // nothing under the fixed name here
  const std::string file = std::string(LHE_FIXTURES_DIR) + "/sqw-like.hbook";
  captured_units units;
  fresh_store s(units.console);
  textout::memory_sink quiet;
  fresh_store twin(quiet);
  twin.store.HRGET(742, file, "");
  const double expected = twin.store.HRNDM1(742);
  EXPECT_EQ(physics::draw_sqw_slice(s.store, 0.0425, file), expected);
  EXPECT_EQ(s.store.find(742), nullptr);
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(SqwSlice, SliceMissingFromTheFileDrawsZero) {
  sqw_workdir dir(true);
  captured_units units;
  fresh_store s(units.console);
  s.store.HBOOK1(5, "kept", 10, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(physics::draw_sqw_slice(s.store, 0.5), 0.0);  // slice 1200
  EXPECT_EQ(s.store.ids(), std::vector<std::int32_t>{5});
  // Without a slice number the store is not asked at all (id 0 would load
  // and then delete every histogram).
  units.console.lines.clear();
  EXPECT_EQ(physics::draw_sqw_slice(s.store, -0.7), 0.0);
  EXPECT_EQ(physics::draw_sqw_slice(s.store, std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_EQ(s.store.ids(), std::vector<std::int32_t>{5});
  EXPECT_TRUE(units.console.lines.empty());
}

TEST(LiquidSegment, FreeFlightCoefficient) {
  // n f sigma = 0.015957639534874134 sigma per cm at 4.24 K; the collision
  // point on the axis shows the flight length. q = 0 and a missing slice
  // (w = 0) leave the direction unchanged.
  sqw_workdir dir(false);
  captured_units units;
  fresh_store s(units.console);
  struct row {
    float en;
    double xsig, coefficient;
  };
  for (const row& r : {row{0.2830584f, double(0.175f), 0.0027925869},
                       row{100.0f, double(0.76f), 0.012127806},
                       row{250.0f, double(0.76f), 0.012127806}}) {
    const call_result c = run_scatt(0.0, r.en, 1.0e7, {0.5f, 0.3f, 0.5f, 0.5f}, s.store);
    EXPECT_EQ(c.xsig, r.xsig);
    EXPECT_NEAR(0.015957639534874134 * r.xsig, r.coefficient, 1e-9);
    ASSERT_EQ(c.seg.nscat, 1);
    EXPECT_NEAR(c.seg.zs - 10.0, std::log(2.0) / (0.015957639534874134 * r.xsig),
                1e-12 * (c.seg.zs - 10.0));
    EXPECT_EQ(c.seg.xs, -2.5);
    EXPECT_EQ(c.ts, 0.0);
    EXPECT_FALSE(c.lost);
    EXPECT_EQ(c.seg.out.en, double(r.en));
    EXPECT_EQ(c.seg.out.z, 1.0e7);
  }
}

TEST(LiquidSegment, ZeroEnergyTransferAngleFollowsFromQ) {
  // Slices above 800 are not in the file: w = 0, ep = en.
  sqw_workdir dir(true);
  captured_units units;
  fresh_store s(units.console);
  const double k = wave_number(en5);
  const double q = 0.3;
  const call_result c = run_scatt(q, en5, 500.0, {0.5f, 0.3f, 0.5f, 0.5f}, s.store);
  ASSERT_EQ(c.seg.nscat, 1);
  EXPECT_NEAR(c.ts, std::acos(1.0 - q * q / (2.0 * k * k)), 1e-12);
  EXPECT_EQ(c.seg.out.en, en5);
  // A q the wave numbers cannot close: a full backward turn, and the flight
  // goes on forwards along the mirrored slopes.
  const call_result back = run_scatt(5.0, en5, 500.0, {0.5f, 0.3f, 0.5f, 0.5f}, s.store);
  ASSERT_EQ(back.seg.nscat, 1);
  EXPECT_EQ(back.ts, std::acos(-1.0));
  EXPECT_FALSE(back.lost);
  EXPECT_EQ(back.seg.out.z, 500.0);
  EXPECT_GT(back.seg.out.z, back.seg.zs);
}

TEST(LiquidSegment, EnergyBelowTheLimitLosesTheNeutronBeforeTheAngle) {
  sqw_workdir dir(true);
  const double q = 0.0425;
  const auto d = physics::testing::find_draw(742, [](double w) { return w > 0.05; });
  const double en = 0.005 + 0.6582122 * d.w;
  const double ep = en - 0.6582122 * d.w;
  ASSERT_NEAR(ep, 0.005, 1e-12);
  captured_units units;
  fresh_store s(units.console);
  s.rndm.RDMIN(d.state);
  const call_result c = run_scatt(q, en, 1.0e7, {0.5f, 0.3f, 0.5f, 0.5f}, s.store);
  EXPECT_TRUE(c.lost);
  EXPECT_EQ(c.seg.nscat, 1);
  EXPECT_EQ(c.ts, untouched);
  // ep = 0.00500000000000000444: the exponent form, 16 digits.
  EXPECT_EQ(ep, 0.0050000000000000044);
  EXPECT_EQ(units.console.lines,
            std::vector<std::string>{"  Scatt  tar, ep<0.01   5.000000000000004E-003"});
}

TEST(LiquidSegment, EnergyExactlyAtTheLimitLosesTheNeutronAfterTheAngle) {
  sqw_workdir dir(true);
  const double q = 0.0425;
  // A small energy loss, so that an entry energy just above 0.01 meV
  // can leave exactly 0.01 meV (not every transfer allows it: the difference
  // may fall on rounding ties either side).
  auto entry_energy = [](double w) {
    const double c = 0.6582122 * w;
    double en = 0.01 + c;
    for (int i = 0; i < 8 && en - c != 0.01; ++i) en = std::nextafter(en, en - c > 0.01 ? 0.0 : 1.0);
    return en - c == 0.01 ? en : -1.0;
  };
  const auto d = physics::testing::find_draw(
      742, [&](double w) { return w > 0.0001 && w < 0.008 && entry_energy(w) > 0.0; });
  const double en = entry_energy(d.w);
  ASSERT_GT(en, 0.0);
  captured_units units;
  fresh_store s(units.console);
  s.rndm.RDMIN(d.state);
  const call_result r = run_scatt(q, en, 1.0e7, {0.5f, 0.3f, 0.5f, 0.5f}, s.store);
  EXPECT_TRUE(r.lost);
  EXPECT_NE(r.ts, untouched);
  EXPECT_EQ(units.console.lines, std::vector<std::string>{"  ep < 0.01:  1.000000000000000E-002"});
}

TEST(LiquidSegment, NoCollisionFinishesAlongTheStartLine) {
  sqw_workdir dir(false);
  captured_units units;
  fresh_store s(units.console);
  const call_result c = run_scatt(0.0425, en5, 51.6, {1.0e-30f, 0.3f, 0.5f, 0.5f}, s.store,
                                  0.001, -0.002);
  EXPECT_EQ(c.seg.nscat, 0);
  EXPECT_EQ(c.seg.zs, 10.0);
  EXPECT_EQ(c.seg.out.z, 51.6);
  EXPECT_EQ(c.seg.out.x, -2.5 + std::tan(0.001) * (51.6 - 10.0));
  EXPECT_EQ(c.ts, untouched);
  double xsig = 0.0;
  physics::VANTREL(4.24, en5, xsig);
  EXPECT_EQ(c.xsig, xsig);
  EXPECT_TRUE(units.console.lines.empty());  // the file is not read without a collision
}
