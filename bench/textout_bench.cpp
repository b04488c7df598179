// Cost of the text output: formatting a free-layout message line and writing
// lines to the console and to a file (both flush every line).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "textout/textout.h"

namespace {

void BM_free_double(benchmark::State& state) {
  double v = 0.1234567890123;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textout::free_double(v));
    v += 1.0;
  }
}
BENCHMARK(BM_free_double);

void BM_message_line(benchmark::State& state) {
  for (auto _ : state) {
    auto lines = textout::free_line().t(" Edif/scatflg GUIDE").i(2).d(3.25).d(3.0).lines();
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_message_line);

// Console lines with standard output sent to a scratch file for the timed
// loop, so the benchmark's own report stays on the terminal.
void BM_console_line(benchmark::State& state) {
  char path[] = "/tmp/textout-bench-XXXXXX";
  const int fd = mkstemp(path);
  std::fflush(stdout);
  const int saved = dup(1);
  dup2(fd, 1);
  textout::stdout_sink out;
  for (auto _ : state) out.put_line("     1000000  events");
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  unlink(path);
}
BENCHMARK(BM_console_line);

void BM_file_line(benchmark::State& state) {
  char path[] = "/tmp/textout-bench-XXXXXX";
  close(mkstemp(path));
  {
    textout::file_sink out(path, "bench file", textout::file_sink::mode::truncate);
    for (auto _ : state) out.put_line("  argsqrt<0   -4.00000000000000     ");
  }
  unlink(path);
}
BENCHMARK(BM_file_line);

}  // namespace
