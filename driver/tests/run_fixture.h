// A temporary run directory with inputs, and a short run in it at a fixed
// clock with the console captured.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "driver/run.h"
#include "hbook/rzfile.h"
#include "hbook/store.h"
#include "hbook/tests/rz_image.h"
#include "ranlux/ranlux.h"
#include "textout/tests/hang_guard.h"
#include "textout/textout.h"

namespace driver_test {

namespace fs = std::filesystem;

inline fs::path make_temp_dir() {
  std::string tmpl = (fs::temp_directory_path() / "driver-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// A test with a fresh temporary directory `dir_`, removed afterwards.
class temp_dir_test : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

inline std::vector<std::string> read_lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

inline std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> dir_listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A valid field table: z = 0..1100 mm, the integral of a 1 mG field, with a
// second column that the reader must ignore.
inline std::string bz_text() {
  std::ostringstream s;
  s << " z (mm)\n";
  for (int k = 0; k <= 1100; ++k) s << "  " << k << ".0   extra column\n";
  s << " integral of Bz (mG mm)\n";
  for (int k = 0; k <= 1100; ++k) s << "  " << k << ".0E0, 1.0\n";
  return s.str();
}

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Writes the histograms that `fill` books into a new histogram file.
inline void write_hbook(const fs::path& p, const std::function<void(hbook::store&)>& fill) {
  fs::create_directories(p.parent_path());
  textout::memory_sink quiet;
  ranlux::rndm_generator rndm;
  hbook::store s(quiet, rndm);
  s.HLIMIT(2000000);
  fill(s);
  s.HRPUT(0, p.string(), "N");
}

// Sets data word n of the bank `idh` ("HID1" header, "HCO1" contents) of
// histogram `id` in the histogram file `p`: what our writer cannot write.
inline void set_bank_word(const fs::path& p, std::int32_t id, std::string_view idh,
                          std::uint32_t n, std::uint32_t v) {
  const std::string text = read_bytes(p);
  hbook::testing::bytes b(text.begin(), text.end());
  {
    const hbook::rz::file f(b);
    const auto k = std::find_if(f.keys().begin(), f.keys().end(),
                                [&](const hbook::rz::key_entry& e) { return e.id == id; });
    ASSERT_NE(k, f.keys().end()) << id;
    hbook::testing::set_word(b, hbook::testing::bank_data_position(f, *k, idh, n), v);
  }
  write_text(p, std::string(b.begin(), b.end()));
}

// Data word n of the bank `idh` of histogram `id` in the file `p`.
inline std::uint32_t bank_word(const fs::path& p, std::int32_t id, std::string_view idh,
                               std::uint32_t n) {
  const std::string text = read_bytes(p);
  const hbook::testing::bytes b(text.begin(), text.end());
  const hbook::rz::file f(b);
  for (const hbook::rz::key_entry& k : f.keys())
    if (k.id == id) return hbook::testing::get_word(b, hbook::testing::bank_data_position(f, k, idh, n));
  ADD_FAILURE() << "no id " << id;
  return 0;
}

// A wavelength spectrum with weight below 1 A and above 20 A, so that some
// draws are dropped: 25 bins of 1 A from 0 to 25 A. With `below` = 30 the
// first draw of a run (RNDM 0.1985) is kept; with 60 it falls below 1 A.
inline void book_spectrum(hbook::store& s, float below = 30.0f) {
  s.HBOOK1(99, "test spectrum", 25, 0.0f, 25.0f, 0.0f);
  for (int b = 1; b <= 25; ++b) s.HF1(99, b - 0.5f, b == 1 ? below : b > 20 ? 5.0f : 10.0f);
}

// The five input files: our own spectrum, the q distribution and slices
// written by the real library, and small carried-through histograms.
inline void write_inputs(const fs::path& dir, bool with_sqw = true, float below = 30.0f) {
  write_text(dir / "Bz.dat", bz_text());
  write_hbook(dir / "hbooks/lam.hbook", [below](hbook::store& s) { book_spectrum(s, below); });
  write_hbook(dir / "hbooks/gradx.hbook", [](hbook::store& s) {
    s.HBOOK1(151, "gradx a", 10, 0.0f, 1.0f, 0.0f);
    s.HBOOK1(152, "gradx b", 10, 0.0f, 1.0f, 0.0f);
    s.HF1(151, 0.5f, 2.0f);
  });
  write_hbook(dir / "hbooks/zt9-parab-xy.hbook", [](hbook::store& s) {
    s.HBOOK2(161, "parabxy a", 4, 0.0f, 1.0f, 4, 0.0f, 1.0f, 0.0f);
    s.HBOOK1(162, "parabxy b", 10, 0.0f, 1.0f, 0.0f);
  });
  write_hbook(dir / "hbooks/psm.hbook",
              [](hbook::store& s) { s.HBOOK1(200, "psmhist", 10, 0.0f, 1.0f, 0.0f); });
  if (with_sqw) fs::copy_file(fs::path(LHE_FIXTURES_DIR) / "sqw-like.hbook", dir / "hbooks/sqw.hbook");
}

inline driver::clock_reading at(int month, int day, int hour, int minute, int second, int ms) {
  return {2025, month, day, 60, hour, minute, second, ms};
}

struct run_result {
  int status = -1;
  std::string error;                  // what the run wrote to its error stream
  std::vector<std::string> console;   // console lines
};

// A run of `nevents` events in `dir` with every clock reading at `t`.
inline driver::run_config config_in(const fs::path& dir, int nevents, driver::clock_reading t) {
  driver::run_config cfg;
  cfg.working_directory = dir;
  cfg.nevents = nevents;
  cfg.clock = [t] { return t; };
  return cfg;
}

// Runs `nevents` events in `dir` with every clock reading at `t`.
inline run_result run_in(const fs::path& dir, int nevents, driver::clock_reading t) {
  textout::memory_sink console, unit17;
  textout::scoped_unit c(textout::scoped_unit::which::console, console);
  textout::scoped_unit u(textout::scoped_unit::which::unit17, unit17);
  const driver::run_config cfg = config_in(dir, nevents, t);
  std::ostringstream err;
  run_result r;
  r.status = driver::run_and_report(cfg, err);
  r.error = err.str();
  r.console = console.lines;
  return r;
}

// Runs `f` in a child process, for limits and signals of its own, and
// returns the status the child exited with and the error text of the run
// it returned (its console stays in the child); a child that a signal
// ended gives status -1.
inline run_result run_in_child(const std::function<run_result()>& f) {
  run_result r;
  int pipe_fd[2];
  if (::pipe(pipe_fd) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fd[0]);
    const run_result c = f();
    if (::write(pipe_fd[1], c.error.data(), c.error.size()) != ssize_t(c.error.size())) ::_exit(111);
    ::_exit(c.status);
  }
  ::close(pipe_fd[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;) r.error.append(buf, std::size_t(n));
  ::close(pipe_fd[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

// In a child process: a child that would wait for ever (on a FIFO) is
// ended by an alarm, so that the fault fails the test instead of hanging it.
inline void hang_guard() { textout::testing::hang_guard(300); }

struct program_result {
  int status = -1;  // -1 when a signal ended the program
  std::string out, err;
};

// Runs `program` with `args` in `dir`, its standard output and error
// captured; `setup`, run in the child just before the program starts, may
// change its descriptors or signals.
inline program_result run_program(const fs::path& dir, const std::string& program,
                                  std::vector<std::string> args,
                                  const std::function<void()>& setup = {}) {
  const fs::path capture = make_temp_dir();
  const fs::path out_file = capture / "out", err_file = capture / "err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(100);
    const int o = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(101);
    ::close(o);
    ::close(e);
    if (setup) setup();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(102);
  }
  program_result r;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = read_bytes(out_file);
  r.err = read_bytes(err_file);
  fs::remove_all(capture);
  return r;
}

// Reads a histogram file back into a fresh store.
struct loaded_file {
  textout::memory_sink quiet;
  ranlux::rndm_generator rndm;
  hbook::store store{quiet, rndm};
  explicit loaded_file(const fs::path& p) {
    store.HLIMIT(2000000);
    store.HRGET(0, p.string(), "");
  }
};

}  // namespace driver_test
