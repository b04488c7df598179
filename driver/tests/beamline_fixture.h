// Stage tests without the physics: element routines that fly the neutron
// straight through every element unless a test changes the outcome of one
// call, and a run context with the result histograms booked.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/element_step.h"
#include "driver/event_loop.h"
#include "driver/result_histograms.h"
#include "driver/run_context.h"
#include "driver/run_state.h"
#include "hbook/store.h"
#include "physics/beampipe.h"
#include "textout/textout.h"

namespace driver_test {

using physics::aperture;
using physics::neutron_state;
using physics::region_tally;

class straight_routines final : public driver::element_routines {
 public:
  enum class kind { airgap, alwindow, beampipe, sm };
  struct call {
    kind k;
    std::int32_t iguide;  // pipes
    neutron_state in;
    aperture ap;          // slab aperture or pipe walls
    double thick;         // slabs [cm]
  };
  struct rotation_call {
    double en, x1, y1, z1, x2, y2, z2, ztar;
  };
  // Changes the outcome of element call k (0-based, in call order): the exit
  // state, the slab flag, the pipe tally.
  using adjust_fn = std::function<void(neutron_state& out, bool& flag, region_tally& t)>;

  std::map<int, adjust_fn> adjust;
  std::vector<double> rotation_results;  // ROTATION answers in call order; 0.0 beyond
  std::vector<call> calls;
  std::vector<rotation_call> rotations;

  void AIRGAP(const neutron_state& in, const aperture& ap, double thick, neutron_state& out,
              bool& airflg) override {
    slab(kind::airgap, in, ap, thick, out, airflg);
  }
  void ALWINDOW(const neutron_state& in, const aperture& ap, double thick, neutron_state& out,
                bool& alflg) override {
    slab(kind::alwindow, in, ap, thick, out, alflg);
  }
  void BEAMPIPE(std::int32_t iguide, const neutron_state& in, const aperture& walls,
                double& zpipe_end, neutron_state& out, region_tally& t) override {
    const double len = physics::pipe_length(iguide);
    calls.push_back({kind::beampipe, iguide, in, walls, 0.0});
    zpipe_end = in.z + len;
    t.nscat = t.nbx = t.nby = 0;
    t.th_del = 0.0;
    fly(in, len, out);
    t.pl_del = std::sqrt((out.x - in.x) * (out.x - in.x) + (out.y - in.y) * (out.y - in.y) +
                         len * len);
    bool unused = false;
    finish(out, unused, t);
  }
  void SM(const neutron_state& in, neutron_state& out) override {
    calls.push_back({kind::sm, 0, in, {}, 28.0});
    const double en = out.en;  // the mirror channel leaves the energy alone
    fly(in, 28.0, out);
    out.en = en;
    bool unused = false;
    region_tally t;
    finish(out, unused, t);
  }
  double ROTATION(double en, double x1, double y1, double z1, double x2, double y2, double z2,
                  double ztar) override {
    rotations.push_back({en, x1, y1, z1, x2, y2, z2, ztar});
    const std::size_t k = rotations.size() - 1;
    return k < rotation_results.size() ? rotation_results[k] : 0.0;
  }

  // How many pipe calls had section iguide.
  int pipe_calls(std::int32_t iguide) const {
    int n = 0;
    for (const auto& c : calls) n += c.k == kind::beampipe && c.iguide == iguide;
    return n;
  }

 private:
  static void fly(const neutron_state& in, double len, neutron_state& out) {
    out = neutron_state{in.en, in.x + std::tan(in.thx) * len, in.y + std::tan(in.thy) * len,
                        in.z + len, in.thx, in.thy};
  }
  void slab(kind k, const neutron_state& in, const aperture& ap, double thick,
            neutron_state& out, bool& flag) {
    calls.push_back({k, 0, in, ap, thick});
    flag = false;
    fly(in, thick, out);
    region_tally unused;
    finish(out, flag, unused);
  }
  void finish(neutron_state& out, bool& flag, region_tally& t) {
    const int k = static_cast<int>(calls.size()) - 1;
    if (auto it = adjust.find(k); it != adjust.end()) it->second(out, flag, t);
  }
};

// A run context with the result histograms booked, the console and stream
// 17 captured, and a neutron at the start plane.
struct beamline_fixture : ::testing::Test {
  textout::memory_sink console, unit17;
  textout::scoped_unit c{textout::scoped_unit::which::console, console};
  textout::scoped_unit u{textout::scoped_unit::which::unit17, unit17};
  std::unique_ptr<driver::run_context> ctxp;
  std::unique_ptr<driver::run_state> st;
  straight_routines r;

  beamline_fixture() { reset(); }

  // A fresh run: empty histograms, zero tallies, no lines, a new neutron of
  // 5 meV on the axis at the start plane.
  void reset() {
    console.lines.clear();
    unit17.lines.clear();
    r = {};
    ctxp = std::make_unique<driver::run_context>(driver::run_config{});
    st = std::make_unique<driver::run_state>();
    ctx().hbook.HLIMIT(2000000);
    st->startup.tarlength = 91.95f;
    driver::book_result_histograms(ctx(), *st);
    driver::reset_event(*st);
    ev().ievent = 2;
    ev().entry = neutron_state{5.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  }
  driver::run_context& ctx() { return *ctxp; }
  driver::event_state& ev() { return st->event; }

  const hbook::histogram& h(std::int32_t id) const {
    const hbook::histogram* p = ctxp->hbook.find(id);
    if (!p) throw std::runtime_error("no histogram " + std::to_string(id));
    return *p;
  }
  struct fill {
    float x, y, w;  // y only for a 2-D histogram
  };
  // The contents histogram `id` would hold after exactly these fills.
  std::vector<float> filled_with(std::int32_t id, const std::vector<fill>& fills) const {
    const auto& hh = h(id);
    textout::memory_sink quiet;
    ranlux::rndm_generator rndm;
    hbook::store s(quiet, rndm);
    s.HLIMIT(2000000);
    if (hh.dim == 1) {
      s.HBOOK1(1, "copy", hh.nx, hh.xmin, hh.xmax, 0.0f);
      for (const fill& f : fills) s.HF1(1, f.x, f.w);
    } else {
      s.HBOOK2(1, "copy", hh.nx, hh.xmin, hh.xmax, hh.ny, hh.ymin, hh.ymax, 0.0f);
      for (const fill& f : fills) s.HF2(1, f.x, f.y, f.w);
    }
    return s.find(1)->contents;
  }
  // Histogram `id` holds exactly these fills.
  void expect_fills(std::int32_t id, const std::vector<fill>& fills) const {
    EXPECT_EQ(h(id).entries, static_cast<std::int32_t>(fills.size())) << "histogram " << id;
    EXPECT_EQ(h(id).contents, filled_with(id, fills)) << "histogram " << id;
  }
  // The next call gets exit `x`, `y`.
  static straight_routines::adjust_fn exit_at(double x, double y) {
    return [x, y](neutron_state& out, bool&, region_tally&) {
      out.x = x;
      out.y = y;
    };
  }
};

}  // namespace driver_test
