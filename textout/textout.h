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
// Items are appended in order; lines() returns the finished line(s). An
// empty builder yields one line holding one blank (the empty line).
//   i(): 32-bit integer, right-aligned in 12 columns
//   l(): logical, " T" or " F"
//   t(): text exactly as given (trailing blanks kept); one blank goes before
//        it when it begins a line or follows a number/logical, none when it
//        follows a text
//   r(): single-precision real, 15 columns
//   d(): double, 24 columns
// A line holds at most 80 characters: an item (a text with its blank) that
// does not fit in what is left starts a new line. A text longer than a whole
// line is cut into 79-character pieces, each on a line of its own.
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
// Reals: with d = 7 (single) or 15 (double) and N the value correctly
// rounded to d significant digits, 0.1 <= |N| < 10^d gives the fixed form
// (N with d digits, right-aligned in 11 or 19 columns, then 4 or 5 blanks);
// anything else, zero included, the exponent form: sign, one digit, the
// point, d digits (the value rounded to d + 1 digits), E, sign and 2 or 3
// exponent digits, right-aligned. A negative zero keeps its sign. NaN and
// Infinity (with a minus when negative) stand after one blank at the left.
std::string free_int(std::int32_t v);     // 12 columns
std::string free_real(float v);           // 15 columns
std::string free_double(double v);        // 24 columns

// ---------------------------------------------------------------------------
// Laid-out fields, right-aligned. A value too wide for its field gives w
// asterisks. Rounding is correct rounding of the binary value (ties to
// even); a negative value that rounds to zero, and -0.0, keep the minus.
// NaN and the infinities show as NaN, Infinity or Inf (whichever fits).
// A width below 1 or a negative d throws std::invalid_argument.
std::string fmt_i(long long v, int w);             // Iw
std::string fmt_f(double v, int w, int d);         // Fw.d; "0." loses its 0 if
                                                   // only that makes it fit
std::string fmt_e(double v, int w, int d);         // Ew.d: d.ddddE+xx, and for
                                                   // |exponent| > 99 d.dddd+xxx
std::string fmt_a(std::string_view s, int w);      // Aw: blanks first, or the
                                                   // leftmost w characters
std::string fmt_x(int n);                          // nX

// ---------------------------------------------------------------------------
// Bytes from an input file as a message quotes them: NUL and the other
// control bytes escaped (\0, \t, \n, \r, \x1b, ...) and a backslash
// doubled, everything else as it is. A message is carried as a C string, so
// a raw NUL would cut it short, and a raw CR or escape would garble the
// terminal line it is printed on.
std::string escaped(std::string_view bytes);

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

// Standard output, through stdio's stdout so that lines stay in order with
// anything else printed there; each line is flushed with its newline. A
// failed write throws io_failure.
class stdout_sink final : public line_sink {
 public:
  void put_line(std::string_view line) override;
};

// A text file. `stream` names the stream in failure messages ("report file",
// "stream 17", ...). Failures throw io_failure naming stream and path. Every
// line is flushed as it is written, so nothing written is lost when the run
// stops early and a full disk shows at the line that failed. Writing after
// close() throws. Nothing waits: a FIFO without a reader cannot be opened,
// and a line that finds a pipe full (its reader has stopped reading) fails.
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
  bool closed_ = false;
};

// A side output of the run (the console, stream 17): lines go on to `out`
// until a write fails; from then on they are dropped, so that a broken side
// output never stops the run. lost() says from which line (counting every
// line given, from 1) and why.
class side_sink final : public line_sink {
 public:
  explicit side_sink(line_sink& out) : out_(out) {}
  void put_line(std::string_view line) override;

  struct loss {
    std::int64_t from_line = 0;  // 0: nothing lost
    std::string why;             // the failure, naming stream and file
  };
  const loss& lost() const { return lost_; }

 private:
  line_sink& out_;
  std::int64_t lines_ = 0;
  loss lost_;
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
// (the file unit17_file_name in the working directory, opened by its first
// line; a run that writes none leaves no file). An existing file is extended,
// not replaced, so the warnings of earlier runs are kept.
// Tests and the driver may point them elsewhere for a scope.
inline constexpr const char* unit17_file_name = "fort.17";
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
