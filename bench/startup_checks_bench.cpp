// Cost of the start-up check of the histograms a run draws from, above all
// the search for the S(q,w) slices that the kinematics pre-draw can address:
// on the sample inputs, and on a q distribution whose axis reaches
// q = 10000 1/A (one bin), which the check refuses.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "driver/failure.h"
#include "driver/input_checks.h"
#include "driver/run_context.h"
#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "sample_inputs/sample_inputs.h"
#include "textout/textout.h"

namespace {

namespace fs = std::filesystem;

// The sample inputs in a directory of their own, with histogram 699 made
// flat over `nbins` bins from `lo` to `hi` when nbins > 0. The store re-reads
// a file changed within the last 2 s at its identity checks, so the files
// are left to settle first, as a run's inputs are.
struct sample_directory {
  fs::path path;
  sample_directory(const char* name, int nbins = 0, float lo = 0.0f, float hi = 0.0f) {
    path = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    textout::memory_sink log;
    sample_inputs::write_sample_inputs(path, log);
    if (nbins > 0) {
      const std::string sqw = (path / "hbooks/sqw.hbook").string();
      ranlux::rndm_generator rndm;
      hbook::store s(log, rndm);
      s.HLIMIT(2000000);
      s.HRGET(0, sqw, "");
      s.HDELET(699);
      s.HBOOK1(699, "q", nbins, lo, hi, 0.0f);
      for (int b = 1; b <= nbins; ++b) s.HF1(699, lo + (b - 0.5f) * (hi - lo) / nbins, 1.0f);
      fs::remove(sqw);
      s.HRPUT(0, sqw, "N");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  ~sample_directory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

driver::run_config config_in(const fs::path& dir) {
  driver::run_config cfg;
  cfg.working_directory = dir;
  return cfg;
}

void check_sample_inputs(benchmark::State& state) {
  const sample_directory dir("startup-checks-sample");
  driver::run_context ctx(config_in(dir.path));
  for (auto _ : state) driver::check_drawn_inputs(ctx);
}
BENCHMARK(check_sample_inputs)->Unit(benchmark::kMillisecond);

void refuse_q_axis_to_10000(benchmark::State& state) {
  const sample_directory dir("startup-checks-absurd", 1, 0.0f, 10000.0f);
  driver::run_context ctx(config_in(dir.path));
  for (auto _ : state) {
    try {
      driver::check_drawn_inputs(ctx);
      state.SkipWithError("not refused");
      break;
    } catch (const driver::run_failure& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
}
BENCHMARK(refuse_q_axis_to_10000)->Unit(benchmark::kMillisecond);

}  // namespace
