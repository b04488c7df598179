// Line sinks and the process-wide units.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "textout/tests/hang_guard.h"
#include "textout/textout.h"

namespace textout {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class temp_dir {
 public:
  temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "textout-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~temp_dir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const io_failure& e) {
    return e.what();
  }
  return "(no io_failure)";
}

TEST(FileSink, ModesCreateReplaceExtend) {
  temp_dir dir;
  const std::string p = (dir / "report.o").string();
  {
    file_sink f(p, "report file", file_sink::mode::create_new);
    write(f, free_line().t("one"));
    f.put_line("two");
    f.close();
  }
  EXPECT_EQ(slurp(p), " one\ntwo\n");
  {
    file_sink f(p, "report file", file_sink::mode::lazy_append);
    f.put_line("three");
  }
  EXPECT_EQ(slurp(p), " one\ntwo\nthree\n");
  {
    file_sink f(p, "report file", file_sink::mode::truncate);
    f.put_line("new");
  }
  EXPECT_EQ(slurp(p), "new\n");
}

TEST(FileSink, CreateNewRefusesAnExistingFile) {
  temp_dir dir;
  const std::string p = (dir / "xportWUp-0102-0304.o").string();
  spit(p, "earlier run\n");
  const std::string msg =
      failure_of([&] { file_sink f(p, "report file", file_sink::mode::create_new); });
  EXPECT_THAT(msg, HasSubstr("report file"));
  EXPECT_THAT(msg, HasSubstr(p));
  EXPECT_THAT(msg, HasSubstr("exists"));
  EXPECT_EQ(slurp(p), "earlier run\n");
}

TEST(FileSink, FailuresNameStreamAndFile) {
  temp_dir dir;
  const std::string missing = (dir / "no-such-dir" / "fort.17").string();
  std::string msg = failure_of([&] { file_sink f(missing, "report file", file_sink::mode::truncate); });
  EXPECT_THAT(msg, HasSubstr("report file"));
  EXPECT_THAT(msg, HasSubstr(missing));

  // The lazy sink fails only at its first line.
  file_sink lazy(missing, "stream 17", file_sink::mode::lazy_append);
  msg = failure_of([&] { lazy.put_line(" argsqrt<0 "); });
  EXPECT_THAT(msg, HasSubstr("stream 17"));
  EXPECT_THAT(msg, HasSubstr(missing));

  // A full device is reported at the line written.
  file_sink full("/dev/full", "report file", file_sink::mode::truncate);
  msg = failure_of([&] { full.put_line("x"); });
  EXPECT_THAT(msg, HasSubstr("report file"));
  EXPECT_THAT(msg, HasSubstr("/dev/full"));

  // Writing after close is refused, not lost.
  file_sink closed((dir / "c.o").string(), "report file", file_sink::mode::create_new);
  closed.close();
  msg = failure_of([&] { closed.put_line("late"); });
  EXPECT_THAT(msg, HasSubstr("closed"));
}

TEST(FileSink, LazyFileAppearsWithItsFirstLine) {
  temp_dir dir;
  const fs::path p = dir / "fort.17";
  file_sink f(p.string(), "stream 17", file_sink::mode::lazy_append);
  EXPECT_FALSE(fs::exists(p));
  f.put_line(" argsqrt<0 ");
  EXPECT_EQ(slurp(p), " argsqrt<0 \n");  // on disk at once, before any close
}

// Runs `f` in a child process and returns its exit status (-1: a signal
// ended it) and what it wrote to `out`. A child that would wait for ever
// on a FIFO is ended by an alarm, so that the fault fails the test instead
// of hanging it.
struct child_result {
  int status = -1;
  std::string out;
};
child_result in_child(const std::function<int(std::string& out)>& f) {
  child_result r;
  int p[2];
  if (::pipe(p) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    testing::hang_guard(120);
    std::string out;
    const int status = f(out);
    if (::write(p[1], out.data(), out.size()) != ssize_t(out.size())) std::_Exit(111);
    std::_Exit(status);
  }
  ::close(p[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) r.out.append(buf, std::size_t(n));
  ::close(p[0]);
  int st = 0;
  if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

// A FIFO never holds the program. With no reader it cannot be opened; a
// reader gets every line; a reader that has stopped reading makes the line
// that finds the pipe full fail, whole: the lines before it are there
// complete, and nothing of it.
TEST(FileSink, FifoNeverWaits) {
  temp_dir dir;
  const std::string fifo = (dir / "fort.17").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string line(60, 'x');

  for (const file_sink::mode m : {file_sink::mode::lazy_append, file_sink::mode::truncate}) {
    const child_result no_reader = in_child([&](std::string& out) {
      out = failure_of([&] {
        file_sink f(fifo, "stream 17", m);
        f.put_line(line);
      });
      return 0;
    });
    EXPECT_EQ(no_reader.status, 0);
    EXPECT_EQ(no_reader.out, "stream 17: cannot open \"" + fifo + "\": a FIFO with no reader");
  }

  // The reader's end is open (non-blocking, so that opening it does not wait
  // for a writer) but nothing is read until the child is done.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const child_result some = in_child([&](std::string& out) {
    file_sink f(fifo, "stream 17", file_sink::mode::lazy_append);
    out = failure_of([&] {
      f.put_line("one");
      f.put_line("two");
    });
    return 0;
  });
  EXPECT_EQ(some.status, 0);
  EXPECT_EQ(some.out, "(no io_failure)");
  std::string got(64, '\0');
  got.resize(std::size_t(std::max<ssize_t>(0, ::read(reader, got.data(), got.size()))));
  EXPECT_EQ(got, "one\ntwo\n");

  // A pipe holds at least 4096 bytes, and a line shorter than that goes in
  // whole or not at all; 100 MB is far more than any pipe holds.
  const child_result stalled = in_child([&](std::string& out) {
    file_sink f(fifo, "stream 17", file_sink::mode::lazy_append);
    long lines = 0;
    out = failure_of([&] {
      for (; lines < 100000000 / 61; ++lines) f.put_line(line);
    });
    out += "|" + std::to_string(lines);
    return 0;
  });
  EXPECT_EQ(stalled.status, 0);
  const std::size_t bar = stalled.out.find('|');
  ASSERT_NE(bar, std::string::npos);
  EXPECT_EQ(stalled.out.substr(0, bar),
            "stream 17: cannot write to \"" + fifo + "\": Resource temporarily unavailable");
  const long written = std::stol(stalled.out.substr(bar + 1));
  EXPECT_GE(written, 4096 / 61);
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) all.append(buf, std::size_t(n));
  std::string whole;
  for (long k = 0; k < written; ++k) whole += line + "\n";
  EXPECT_TRUE(all == whole) << all.size() << " bytes read";
  ::close(reader);
}

TEST(Units, StreamSeventeenIsFortSeventeenInTheWorkingDirectory) {
  // The default unit opens on its first line, relative to the working
  // directory of that moment; extending an existing file is the lazy mode's
  // (see the file sink tests).
  temp_dir dir;
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  line_sink& u = unit17();
  EXPECT_FALSE(fs::exists("fort.17"));
  write(u, free_line().t(" argsqrt<0 ").d(-4.0));
  write(u, free_line().t(" argsqrt<0 ").d(-4.0));
  fs::current_path(old);
  const std::string line = "  argsqrt<0 " + free_double(-4.0) + "\n";
  EXPECT_EQ(slurp(dir / "fort.17"), line + line);
}

TEST(Units, ScopedRedirectionNestsAndRestores) {
  memory_sink outer, inner, diag;
  {
    scoped_unit a(scoped_unit::which::console, outer);
    console().put_line("a");
    {
      scoped_unit b(scoped_unit::which::console, inner);
      scoped_unit c(scoped_unit::which::unit17, diag);
      console().put_line("b");
      unit17().put_line("c");
    }
    console().put_line("d");
  }
  EXPECT_EQ(outer.lines, (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(inner.lines, (std::vector<std::string>{"b"}));
  EXPECT_EQ(diag.lines, (std::vector<std::string>{"c"}));
  EXPECT_NE(dynamic_cast<stdout_sink*>(&console()), nullptr);
}

// A side output keeps what got out, drops everything from its first failed
// line on (without trying again), and says from which line and why.
TEST(SideSink, DropsEverythingFromTheFirstFailedLineOn) {
  temp_dir dir;
  fs::create_directory(dir / "fort.17");
  struct row {
    const char* what;
    std::string path;
    std::string why;
  };
  const row rows[] = {
      {"cannot open", (dir / "fort.17").string(),
       "stream 17: cannot open \"" + (dir / "fort.17").string() + "\": Is a directory"},
      {"cannot write", "/dev/full", "stream 17: cannot write to \"/dev/full\": No space left on device"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    file_sink f(c.path, "stream 17", file_sink::mode::lazy_append);
    side_sink s(f);
    EXPECT_EQ(s.lost().from_line, 0);
    s.put_line("one");
    s.put_line("two");
    EXPECT_EQ(s.lost().from_line, 1);
    EXPECT_EQ(s.lost().why, c.why);
  }

  // A sink that takes two lines, then fails every one: the third line is
  // the first lost, and no later line reaches it.
  struct flaky final : line_sink {
    int calls = 0;
    std::vector<std::string> got;
    void put_line(std::string_view line) override {
      if (++calls > 2) throw io_failure("console: gone");
      got.emplace_back(line);
    }
  } out;
  side_sink s(out);
  for (const char* l : {"a", "b", "c", "d", "e"}) s.put_line(l);
  EXPECT_EQ(out.got, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out.calls, 3);
  EXPECT_EQ(s.lost().from_line, 3);
  EXPECT_EQ(s.lost().why, "console: gone");
}

// Runs f with file descriptor 1 pointed at `path`, then restores it.
void with_stdout_to(const std::string& path, const std::function<void()>& f) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  ::close(fd);
  f();
  std::fflush(stdout);
  dup2(saved, 1);
  ::close(saved);
}

TEST(StdoutSink, LinesKeepTheirOrderWithOtherOutput) {
  temp_dir dir;
  const std::string p = (dir / "out.txt").string();
  with_stdout_to(p, [] {
    stdout_sink s;
    std::printf("printf 1\n");
    s.put_line("sink 1");
    // A raw write sees the sink's line already out.
    if (::write(1, "raw\n", 4) != 4) std::abort();
    s.put_line("sink 2");
    std::printf("printf 2\n");
  });
  EXPECT_EQ(slurp(p), "printf 1\nsink 1\nraw\nsink 2\nprintf 2\n");
}

TEST(StdoutSinkDeathTest, FailedWriteIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int fd = ::open("/dev/full", O_WRONLY);
        dup2(fd, 1);
        try {
          stdout_sink().put_line("lost?");
        } catch (const io_failure& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "console: cannot write to standard output");
}

}  // namespace
}  // namespace textout
