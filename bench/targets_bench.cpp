// Cost of the target cell pairs and the detector stage: a liquid passage
// with its kinematics pre-draw (q copy, q and w draws, slice loads), a gas
// passage, and one detected neutron. Heap allocations per pass are counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

#include <unistd.h>

#include "driver/detector.h"
#include "driver/event_loop.h"
#include "driver/result_histograms.h"
#include "driver/run_context.h"
#include "driver/run_state.h"
#include "driver/target_region.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Counting replacements of the global allocation functions. GCC takes the
// free() of a pointer from the replaced new for a mismatch; it is not one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

// A working directory with the reference S(q,w) file under its run name,
// made once. The store re-reads a file changed within the last 2 s at its
// identity checks, so the copy is left to settle first, as a run's inputs are.
struct work_directory {
  fs::path path;
  work_directory() {
    path = fs::temp_directory_path() / ("targets-bench-" + std::to_string(::getpid()));
    fs::create_directories(path / "hbooks");
    fs::copy_file(fs::path(LHE_FIXTURES_DIR) / "sqw-like.hbook", path / "hbooks/sqw.hbook",
                  fs::copy_options::overwrite_existing);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  ~work_directory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& work_dir() {
  static const work_directory dir;
  return dir.path;
}

struct bench_run {
  textout::memory_sink console;
  textout::scoped_unit c{textout::scoped_unit::which::console, console};
  std::unique_ptr<driver::run_context> ctx;
  std::unique_ptr<driver::run_state> st = std::make_unique<driver::run_state>();

  bench_run() {
    driver::run_config cfg;
    cfg.working_directory = work_dir();
    ctx = std::make_unique<driver::run_context>(cfg);
    ctx->hbook.HLIMIT(2000000);
    ctx->hbook.HRGET(699, ctx->sqw_file, "");
    st->startup.tarlength = 91.95f;
    driver::book_result_histograms(*ctx, *st);
    ctx->ranlux.RLUXGO(3, 4435, 0, 0);
    auto& f = st->startup.field;
    for (int k = 0; k < physics::field_table::npoints; ++k) f.zfield[k] = f.bzint[k] = k;
  }
};

void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs/pass"] = benchmark::Counter(
      double(allocations.load() - before) / double(state.iterations()));
}

void BM_upstream_liquid_pass(benchmark::State& state) {
  bench_run b;
  auto& ev = b.st->event;
  const long before = allocations.load();
  for (auto _ : state) {
    driver::reset_event(*b.st);
    ev.exit = {5.0, -2.0, 0.3, 214.0, 0.0004, 0.001};
    benchmark::DoNotOptimize(driver::run_upstream_targets(*b.ctx, *b.st));
    b.console.lines.clear();
  }
  report_allocations(state, before);
}
BENCHMARK(BM_upstream_liquid_pass);

void BM_upstream_gas_pass(benchmark::State& state) {
  bench_run b;
  auto& ev = b.st->event;
  const long before = allocations.load();
  for (auto _ : state) {
    driver::reset_event(*b.st);
    ev.exit = {5.0, 2.0, 0.3, 214.0, 0.0004, 0.001};
    benchmark::DoNotOptimize(driver::run_upstream_targets(*b.ctx, *b.st));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_upstream_gas_pass);

void BM_detector_stage(benchmark::State& state) {
  bench_run b;
  auto& ev = b.st->event;
  const long before = allocations.load();
  for (auto _ : state) {
    driver::reset_event(*b.st);
    ev.exit = {4.99, 1.0, 0.3, 700.0, 0.0004, 0.001};
    ev.enstart = 5.0;
    ev.xstart = -1.0;
    ev.tar2flg = true;
    ev.wgt = ev.altwgt = 0.007f;
    ev.pltar = 91.0;
    ev.thtot = -72.0;
    driver::run_detector(*b.ctx, *b.st);
    b.console.lines.clear();
  }
  report_allocations(state, before);
}
BENCHMARK(BM_detector_stage);

}  // namespace
