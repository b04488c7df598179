// A prepared run for calling one stage directly: a temporary working
// directory with an S(q,w) file made in the test, the result histograms
// booked, the console captured and a scripted RANLUX stream.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "driver/result_histograms.h"
#include "driver/run_context.h"
#include "driver/run_state.h"
#include "driver/tests/run_fixture.h"
#include "hbook/store.h"
#include "physics/tests/field_tables.h"
#include "physics/tests/scripted_source.h"
#include "textout/textout.h"

namespace driver_test {

// Contents of one histogram: (bin, weight) pairs.
using bin_weights = std::vector<std::pair<int, float>>;

// An S(q,w) file: the q distribution 699 (100 bins from 0 to q_top 1/A) and
// slices of 50 bins from -0.5 to 0.5 1/ps (bin b: -0.5 + 0.02 (b-1) up to
// 0.02 more).
struct sqw_spec {
  bin_weights q;
  std::vector<std::pair<std::int32_t, bin_weights>> slices;
  float q_top = 0.1f;
  bool with_q = true;
};

inline void write_sqw(const fs::path& p, const sqw_spec& spec) {
  write_hbook(p, [&](hbook::store& s) {
    if (spec.with_q) {
      s.HBOOK1(699, "q distribution", 100, 0.0f, spec.q_top, 0.0f);
      for (auto [b, w] : spec.q) s.HF1(699, (b - 0.5f) * (spec.q_top / 100.0f), w);
    }
    for (const auto& [id, bins] : spec.slices) {
      s.HBOOK1(id, "slice", 50, -0.5f, 0.5f, 0.0f);
      for (auto [b, w] : bins) s.HF1(id, -0.5f + 0.02f * (b - 0.5f), w);
    }
  });
}

class stage_bench {
 public:
  explicit stage_bench(const sqw_spec& spec)
      : dir_(make_temp_dir()),
        console_unit_(textout::scoped_unit::which::console, console),
        unit17_unit_(textout::scoped_unit::which::unit17, unit17),
        ctx(config(dir_)),
        st(std::make_unique<driver::run_state>()) {
    write_sqw(dir_ / "hbooks/sqw.hbook", spec);
    ctx.hbook.HLIMIT(2000000);
    ctx.hbook.HRGET(699, ctx.sqw_file, "");
    st->startup.tarlength = 91.95f;
    st->startup.wgtfac = 1.0;
    st->startup.field = *physics::testing::uniform_field(2.0);
    driver::book_result_histograms(ctx, *st);
    ctx.ranlux_stream = &rng;
    console.lines.clear();
  }
  ~stage_bench() { fs::remove_all(dir_); }
  stage_bench(const stage_bench&) = delete;
  stage_bench& operator=(const stage_bench&) = delete;

  // A neutron at the exit of the element in front of a stage.
  void arrive(double en, double x, double y, double z = 250.0, double thx = 0.0,
              double thy = 0.0) {
    st->event.exit = physics::neutron_state{en, x, y, z, thx, thy};
  }

  const hbook::histogram& hist(std::int32_t id) const {
    const hbook::histogram* h = ctx.hbook.find(id);
    if (h == nullptr) throw std::runtime_error("histogram " + std::to_string(id) + " not booked");
    return *h;
  }
  // Sum of every cell, underflow and overflow included.
  double total(std::int32_t id) const {
    double s = 0.0;
    for (float c : hist(id).contents) s += c;
    return s;
  }
  int entries(std::int32_t id) const { return hist(id).entries; }

  // Whether `id` holds exactly the fills given, compared cell by cell with
  // a histogram of the same binning filled in a second store.
  ::testing::AssertionResult holds(std::int32_t id,
                                   const std::vector<std::pair<float, float>>& fills) const {
    const hbook::histogram& h = hist(id);
    textout::memory_sink quiet;
    ranlux::rndm_generator rndm;
    hbook::store twin(quiet, rndm);
    twin.HLIMIT(2000000);
    twin.HBOOK1(id, "twin", h.nx, h.xmin, h.xmax, 0.0f);
    for (auto [x, w] : fills) twin.HF1(id, x, w);
    const hbook::histogram& t = *twin.find(id);
    if (t.entries != h.entries)
      return ::testing::AssertionFailure() << id << ": " << h.entries << " entries, expected "
                                           << t.entries;
    for (std::size_t i = 0; i < t.contents.size(); ++i)
      if (t.contents[i] != h.contents[i])
        return ::testing::AssertionFailure() << id << ": cell " << i << " holds "
                                             << h.contents[i] << ", expected " << t.contents[i];
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult holds2(std::int32_t id, float x, float y, float w) const {
    const hbook::histogram& h = hist(id);
    textout::memory_sink quiet;
    ranlux::rndm_generator rndm;
    hbook::store twin(quiet, rndm);
    twin.HLIMIT(2000000);
    twin.HBOOK2(id, "twin", h.nx, h.xmin, h.xmax, h.ny, h.ymin, h.ymax, 0.0f);
    twin.HF2(id, x, y, w);
    if (twin.find(id)->contents != h.contents || h.entries != 1)
      return ::testing::AssertionFailure() << id << " does not hold the one fill";
    return ::testing::AssertionSuccess();
  }

  // Console lines that begin with `prefix`.
  int lines_starting(std::string_view prefix) const {
    int n = 0;
    for (const auto& l : console.lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

 private:
  static driver::run_config config(const fs::path& dir) {
    driver::run_config c;
    c.working_directory = dir;
    return c;
  }
  fs::path dir_;

 public:
  textout::memory_sink console, unit17;

 private:
  textout::scoped_unit console_unit_, unit17_unit_;

 public:
  driver::run_context ctx;
  std::unique_ptr<driver::run_state> st;
  physics::testing::scripted_source rng;
};

}  // namespace driver_test
