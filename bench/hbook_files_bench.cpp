// Cost of the S(q,w) slice draw of the liquid kernel and the pre-draw: load
// one slice from a 102-key file (HRGET), draw once (HRNDM1), delete it
// (HDELET). Cached: the file is unchanged, so HRGET copies the decoded slice
// into the store. For comparison, what a load costs when the file has to be
// read and decoded: a cache that checks at every use, on a file whose times
// are touched before every use.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "hbook/rzcache.h"
#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace {

// A relative path of two components, as the program's "hbooks/sqw.hbook".
const std::string sqw = "reference/sqw-like.hbook";
const bool in_testdata = ::chdir(LHE_FIXTURES_DIR "/..") == 0;

struct run_like_store {
  textout::memory_sink console;
  ranlux::rndm_generator rndm;
  hbook::store s{console, rndm};
  run_like_store() {
    s.HLIMIT(2000000);
    // About as many histograms as a run books, none with a slice number.
    for (std::int32_t id = 1; id <= 90; ++id) s.HBOOK1(1000 + id * 97, "some histogram", 200, -5.5f, 5.5f, 0.0f);
  }
};

void slice_draw_cached(benchmark::State& state) {
  if (!in_testdata) state.SkipWithError("no test data folder");
  run_like_store r;
  std::int32_t n = 0;
  for (auto _ : state) {
    const std::int32_t id = 700 + (n++ * 37) % 101;
    r.s.HRGET(id, sqw, " ");
    benchmark::DoNotOptimize(r.s.HRNDM1(id));
    r.s.HDELET(id);
  }
  state.SetItemsProcessed(state.iterations());
  if (!r.console.lines.empty()) state.SkipWithError(r.console.lines.front().c_str());
}
BENCHMARK(slice_draw_cached);

void file_read_and_decode(benchmark::State& state) {
  const std::string copy = (std::filesystem::temp_directory_path() / "hbook_files_bench.hbook").string();
  std::filesystem::copy_file(sqw, copy, std::filesystem::copy_options::overwrite_existing);
  hbook::file_cache files(2'000'000'000, 0);
  for (auto _ : state) {
    ::utimensat(AT_FDCWD, copy.c_str(), nullptr, 0);  // now: the file looks freshly changed
    benchmark::DoNotOptimize(files.get(copy).file);
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove(copy);
  if (files.disk_reads() != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a use did not read the file");
}
BENCHMARK(file_read_and_decode);

}  // namespace
