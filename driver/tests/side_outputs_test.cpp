// The console and stream 17 are side outputs: closed, full or broken, they
// never cost the report file or the histogram file. A lost side output is
// said on standard error and ends the run with status 2; closed standard
// descriptors get /dev/null, so no file of the run takes their place.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "sample_inputs/sample_inputs.h"

namespace {

using namespace driver_test;

const char* const report_name = "xportWUp-0203-0905.o";  // fixed_clock_run's clock
const char* const hbook_name = "h18603.hbook";
constexpr const char* events = "1000";  // enough for stream 17 to get lines

struct outputs {
  std::string report, hbook, diag17;
};

outputs outputs_in(const fs::path& dir) {
  return {read_bytes(dir / report_name), read_bytes(dir / hbook_name),
          fs::is_regular_file(dir / "fort.17") ? read_bytes(dir / "fort.17") : ""};
}

// Child-side set-ups of the program's descriptors.
void close_fd(int fd) { ::close(fd); }
void to_dev_full(int fd) {
  const int f = ::open("/dev/full", O_WRONLY);
  ::dup2(f, fd);
  ::close(f);
}
// A pipe whose reader has gone: every write fails (EPIPE), or kills the
// program by SIGPIPE unless it ignores that.
void to_broken_pipe(int fd) {
  int p[2];
  if (::pipe(p) != 0) ::_exit(103);
  ::close(p[0]);
  ::dup2(p[1], fd);
  ::close(p[1]);
  std::signal(SIGPIPE, SIG_DFL);
}

// fixed_clock_run on the sample inputs, once with its console and error
// stream in files as the reference, then in a fresh copy of the inputs for
// each case.
class SideOutputs : public temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    textout::memory_sink log;
    sample_inputs::write_sample_inputs(dir_ / "inputs", log);
    const fs::path ref = fresh("reference");
    reference_ = run_program(ref, FIXED_CLOCK_RUN, {ref.string(), events});
    ASSERT_EQ(reference_.status, 0) << reference_.err;
    ASSERT_EQ(reference_.err, "");
    expected_ = outputs_in(ref);
    ASSERT_FALSE(expected_.hbook.empty());
    ASSERT_FALSE(expected_.diag17.empty());
  }

  fs::path fresh(const std::string& name) {
    const fs::path d = dir_ / name;
    fs::copy(dir_ / "inputs", d, fs::copy_options::recursive);
    return d;
  }

  program_result run_case(const fs::path& d, const std::function<void()>& setup) {
    return run_program(d, FIXED_CLOCK_RUN, {d.string(), events}, setup);
  }

  void expect_results_complete(const fs::path& d, bool with_diag17 = true) {
    const outputs got = outputs_in(d);
    EXPECT_TRUE(got.report == expected_.report) << "report file differs";
    EXPECT_TRUE(got.hbook == expected_.hbook) << "histogram file differs";
    if (with_diag17) {
      EXPECT_TRUE(got.diag17 == expected_.diag17) << "fort.17 differs";
    }
  }

  program_result reference_;
  outputs expected_;
};

TEST_F(SideOutputs, ClosedStandardDescriptorsAreNotTakenByTheRunsFiles) {
  struct row {
    const char* what;
    std::vector<int> closed;
  };
  const row rows[] = {
      {"stdin", {0}}, {"stdout", {1}}, {"stderr", {2}}, {"all three", {0, 1, 2}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const fs::path d = fresh(c.what);
    const program_result r = run_case(d, [&] {
      for (int fd : c.closed) close_fd(fd);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    expect_results_complete(d);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(SideOutputs, FailingConsoleIsDroppedAndTheRunEndsWithStatus2) {
  const std::string full =
      "main_EUp: console: cannot write to standard output: No space left on device; NOT written "
      "from line 1 on\n";
  const std::string pipe =
      "main_EUp: console: cannot write to standard output: Broken pipe; NOT written from line 1 on\n";
  struct row {
    const char* what;
    std::function<void()> setup;
    std::string err;  // empty: standard error is not captured
  };
  const row rows[] = {
      {"full device", [] { to_dev_full(1); }, full},
      {"broken pipe", [] { to_broken_pipe(1); }, pipe},
      {"standard error full too", [] { to_dev_full(1); to_dev_full(2); }, ""},
      {"standard error a broken pipe too", [] { to_broken_pipe(1); to_broken_pipe(2); }, ""},
      {"standard error closed", [] { to_broken_pipe(1); close_fd(2); }, ""},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const fs::path d = fresh(c.what);
    const program_result r = run_case(d, c.setup);
    EXPECT_EQ(r.status, 2) << r.err;  // -1: killed
    expect_results_complete(d);
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

TEST_F(SideOutputs, Stream17ThatCannotBeWrittenLosesOnlyItself) {
  struct row {
    const char* what;
    std::function<void(const fs::path&)> place;  // what stands at fort.17
    std::string why;
  };
  const row rows[] = {
      {"a directory", [](const fs::path& p) { fs::create_directory(p); },
       "cannot open \"{}\": Is a directory"},
      {"a full device", [](const fs::path& p) { fs::create_symlink("/dev/full", p); },
       "cannot write to \"{}\": No space left on device"},
      {"a FIFO with no reader", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "cannot open \"{}\": a FIFO with no reader"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const fs::path d = fresh(c.what);
    const fs::path diag17 = d / "fort.17";
    c.place(diag17);
    const program_result r = run_case(d, hang_guard);
    EXPECT_EQ(r.status, 2) << r.err;
    expect_results_complete(d, false);
    EXPECT_TRUE(r.out == reference_.out) << "console differs";
    std::string why = c.why;
    why.replace(why.find("{}"), 2, diag17.string());
    EXPECT_EQ(r.err, "main_EUp: stream 17: " + why + "; NOT written from line 1 on\n");
  }
}

// A FIFO at fort.17 with a reader gets the lines the file would get, and the
// run is complete.
TEST_F(SideOutputs, Stream17IntoAFifoWithAReader) {
  const fs::path d = fresh("fifo");
  const fs::path diag17 = d / "fort.17";
  ASSERT_EQ(::mkfifo(diag17.c_str(), 0600), 0);
  // Held open without reading until the run is done: its lines fit in the
  // pipe.
  const int reader = ::open(diag17.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const program_result r = run_case(d, hang_guard);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
  ::close(reader);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(got == expected_.diag17) << "fort.17 differs";
  expect_results_complete(d, false);
  EXPECT_TRUE(r.out == reference_.out) << "console differs";
}

// A console that takes `good` lines and then fails.
struct failing_console final : textout::line_sink {
  explicit failing_console(std::size_t good) : good(good) {}
  void put_line(std::string_view line) override {
    ++calls;
    if (lines.size() == good) throw textout::io_failure("console: cannot write to standard output: Broken pipe");
    lines.emplace_back(line);
  }
  std::size_t good, calls = 0;
  std::vector<std::string> lines;
};

// Runs `nevents` in `dir` with a console that fails at its line 11.
run_result run_failing_console(const fs::path& dir, int nevents, failing_console& console) {
  textout::scoped_unit c(textout::scoped_unit::which::console, console);
  driver::run_config cfg;
  cfg.working_directory = dir;
  cfg.nevents = nevents;
  cfg.clock = [] { return at(2, 3, 9, 5, 7, 123); };
  std::ostringstream err;
  run_result r;
  r.status = driver::run_and_report(cfg, err);
  r.error = err.str();
  return r;
}

const std::string console_lost =
    "main_EUp: console: cannot write to standard output: Broken pipe; NOT written from line 11 on\n";

// The console fails in the middle of the run header's lines: the run goes
// on to its end without writing the console again, and the report file is
// that of a run whose console never failed.
TEST_F(SideOutputs, ConsoleFailingLaterIsNotWrittenAgain) {
  const fs::path normal = dir_ / "normal", failing = dir_ / "failing";
  write_inputs(normal);
  write_inputs(failing);
  ASSERT_EQ(run_in(normal, 20, at(2, 3, 9, 5, 7, 123)).status, 0);

  failing_console console(10);
  const run_result r = run_failing_console(failing, 20, console);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.error, console_lost);
  EXPECT_EQ(console.calls, 11u);
  EXPECT_TRUE(read_bytes(failing / "xportWUp-0203-0905.o") == read_bytes(normal / "xportWUp-0203-0905.o"));
  EXPECT_TRUE(read_bytes(failing / "h4435.hbook") == read_bytes(normal / "h4435.hbook"));
}

// With the console lost and a result incomplete too, the lines on the
// results come last and the run's own last word last of all: a carried
// histogram that the histogram file lacks (status 2), the histogram file not
// written (status 2), or the report file that stopped the run (status 1),
// after the histogram file, not written either because its write failed or
// because the run did not get to it. The report is about 4 kB when the
// histogram file (over 512 kB) is written, and about 10 kB at its end; at
// 2 kB the run stops before it gets to the histogram file.
TEST_F(SideOutputs, LostConsoleIsSaidBeforeTheRunsLastWord) {
  struct row {
    const char* what;
    rlim_t limit;  // bytes a file may have
    int status;
    std::string last;
    std::function<void(const fs::path&)> change = {};  // of the inputs
  };
  const row rows[] = {
      {"histogram file", 512 * 1024, 2,
       "main_EUp: histogram file {}/h4435.hbook NOT written: write error: File too large\n"},
      {"report file", 2048, 1,
       "main_EUp: histogram file {}/h4435.hbook NOT written: the run stopped when the report file "
       "failed, before the histogram output\n"
       "main_EUp: report file: cannot write to \"{}/xportWUp-0203-0905.o\": File too large\n"},
      {"histogram file, then report file", 6000, 1,
       "main_EUp: histogram file {}/h4435.hbook NOT written: write error: File too large\n"
       "main_EUp: report file: cannot write to \"{}/xportWUp-0203-0905.o\": File too large\n"},
      {"a carried histogram", RLIM_INFINITY, 2,
       "main_EUp: histogram 151 of {}/hbooks/gradx.hbook NOT carried to histogram file "
       "{}/h4435.hbook: it is damaged in the file (bad number of bins 0)\n",
       [](const fs::path& d) { set_bank_word(d / "hbooks/gradx.hbook", 151, "HID1", 2, 0); }},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const fs::path d = dir_ / c.what;
    write_inputs(d);
    if (c.change) c.change(d);
    const run_result r = run_in_child([&] {
      const rlimit lim{c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(10);
      failing_console console(10);
      return run_failing_console(d, 20, console);
    });
    EXPECT_EQ(r.status, c.status);
    std::string last = c.last;
    for (std::size_t at; (at = last.find("{}")) != std::string::npos;) last.replace(at, 2, d.string());
    EXPECT_EQ(r.error, console_lost + last);
  }
}

}  // namespace
