// Text output of the program: free-layout (list-directed) lines, laid-out
// (field-by-field) lines, and the line sinks they are written to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace textout {

// ---------------------------------------------------------------------------
// Free-layout lines.
//
// Items are appended in order; lines() returns the finished line(s), split at
// the 80-column rule. An empty builder yields one line holding one blank.
//   i(): 32-bit integer, right-aligned in 12 columns
//   l(): logical, " T" or " F"
//   t(): text exactly as given (trailing blanks kept), blank-separated from a
//        preceding number/logical or when it begins a line
//   r(): single-precision real, 15 columns
//   d(): double, 24 columns
class free_line {
 public:
  free_line& i(std::int32_t v);
  free_line& l(bool v);
  free_line& t(std::string_view s);
  free_line& r(float v);
  free_line& d(double v);

  std::vector<std::string> lines() const;

 private:
  enum class kind { number, text };
  struct item {
    kind k;
    std::string s;
  };
  std::vector<item> items_;
};

// Single field renderings used by free_line (exposed for tests and reuse).
std::string free_int(std::int32_t v);     // 12 columns
std::string free_real(float v);           // 15 columns
std::string free_double(double v);        // 24 columns

// ---------------------------------------------------------------------------
// Laid-out fields. A value too wide for its field gives w asterisks.
std::string fmt_i(long long v, int w);             // Iw
std::string fmt_f(double v, int w, int d);         // Fw.d
std::string fmt_e(double v, int w, int d);         // Ew.d (two exponent digits)
std::string fmt_a(std::string_view s, int w);      // Aw
std::string fmt_x(int n);                          // nX

// ---------------------------------------------------------------------------
// Line sinks.

// A write or open failure on one of the program's own files.
class io_failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class line_sink {
 public:
  virtual ~line_sink() = default;
  virtual void put_line(std::string_view line) = 0;
};

// Standard output; each line is flushed with its newline.
class stdout_sink final : public line_sink {
 public:
  void put_line(std::string_view line) override;
};

// A text file. `stream` names the stream in failure messages ("report file",
// "stream 17", ...). Failures throw io_failure naming stream and path.
class file_sink final : public line_sink {
 public:
  enum class mode {
    create_new,   // fails if the file exists (O_EXCL)
    truncate,     // create or replace
    lazy_append,  // created (or extended) by the first line written
  };
  file_sink(std::string path, std::string stream, mode m);
  ~file_sink() override;
  file_sink(const file_sink&) = delete;
  file_sink& operator=(const file_sink&) = delete;

  void put_line(std::string_view line) override;
  void close();  // flush and close; a failure throws io_failure
  const std::string& path() const { return path_; }

 private:
  void open();
  std::string path_;
  std::string stream_;
  mode mode_;
  std::FILE* f_ = nullptr;
};

// Collects lines in memory (tests, and copies of a block written twice).
class memory_sink final : public line_sink {
 public:
  void put_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

void write(line_sink& out, const free_line& line);

// ---------------------------------------------------------------------------
// Process-wide units: the console (standard output) and diagnostic stream 17
// (a file "fort.17" in the working directory, created by its first line).
// Tests and the driver may point them elsewhere for a scope.
line_sink& console();
line_sink& unit17();

class scoped_unit {
 public:
  enum class which { console, unit17 };
  scoped_unit(which w, line_sink& replacement);
  ~scoped_unit();
  scoped_unit(const scoped_unit&) = delete;
  scoped_unit& operator=(const scoped_unit&) = delete;

 private:
  which w_;
  line_sink* previous_;
};

}  // namespace textout
