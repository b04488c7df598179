/*
 * Books a fixed table of one- and two-dimensional histograms into the run's histogram store, and
 * at the end writes the store to a file named from the run seed. Each table row carries an id, a
 * title and a binning. book_result_histograms walks the rows in table order and, for each, picks
 * HBOOK2, HBOOK1 with a range taken from the start-up target length, or HBOOK1 with the row's own
 * range. write_histogram_file comes after booking: it sets the padded name, stamps the file time,
 * writes with HRPUT, and records in run_state either the file written or why none was.
 */
#include "driver/result_histograms.h"

#include <array>

#include "driver/run_context.h"
#include "driver/run_state.h"

namespace driver {

namespace {

// A one-dimensional row of 300 bins whose x range is left at zero with path_range set, so booking
// replaces the range with one derived from tarlength; ny stays 0, so the row never takes the
// HBOOK2 branch.
constexpr booking_row path_row(std::int32_t id, const char* title) {
  return {id, title, 300, 0.0f, 0.0f, 0, 0.0f, 0.0f, true};
}

// clang-format off
constexpr std::array<booking_row, 89> table = {{
    {101, "lamda_start", 100, 0.0f, 16.0f},
    {305, "West q sim(1/Ang)", 100, 0.0f, 0.1f},
    {306, "West w sim(1/psec)", 100, -0.5f, 0.5f},
    {307, "West Eo sim(meV)", 3000, 0.0f, 40.0f},
    {308, "West Ep sim(meV)", 3000, 0.0f, 40.0f},
    {309, "West ko sim(1/Ang)", 100, 0.0f, 4.0f},
    {310, "West kp sim(1/Ang)", 100, 0.0f, 4.0f},
    {205, "East q sim(1/Ang)", 100, 0.0f, 0.1f},
    {206, "East w sim(1/psec)", 100, -0.5f, 0.5f},
    {207, "East Eo sim(meV)", 3000, 0.0f, 40.0f},
    {208, "East Ep sim(meV)", 3000, 0.0f, 40.0f},
    {209, "East ko sim(1/Ang)", 100, 0.0f, 4.0f},
    {210, "East kp sim(1/Ang)", 100, 0.0f, 4.0f},
    {1001, "x (cm) Uptar ", 100, -5.5f, 5.5f},
    {1, "x (cm) start", 100, -5.5f, 5.5f},
    {10, "y (cm) start", 100, -5.5f, 5.5f},
    {2, "x (cm) guide out", 100, -5.5f, 5.5f},
    {3, "x (cm) incoil out", 100, -5.5f, 5.5f},
    {4, "x (cm) target in", 100, -5.5f, 5.5f},
    {5, "x (cm) outcoil out", 100, -5.5f, 5.5f},
    {6, "x (cm) ASM out", 100, -5.5f, 5.5f},
    {20, "E (meV) start Both", 2000, 0.0f, 40.0f},
    {31, " thx start (rad)", 200, -0.1f, 0.1f},
    {32, " thy start (rad)", 200, -0.1f, 0.1f},
    {2220, "Flux(xy) PSM out", 300, -2.98f, 3.0f, 300, -2.98f, 3.0f},
    {2221, "Flux(xy) incoil out", 300, -2.98f, 3.0f, 300, -2.98f, 3.0f},
    {2222, "Flux(xy) target out", 350, -3.48f, 3.5f, 350, -3.48f, 3.5f},
    {3333, "Flux(xy) outcoil out", 350, -3.48f, 3.5f, 350, -3.48f, 3.5f},
    {4444, "Flux(xy) Detector", 350, -3.48f, 3.5f, 350, -3.48f, 3.5f},
    {441, "Flux(x) PSM (/s)", 300, -3.0f, 3.0f},
    {442, "Flux(y) PSM (/s)", 300, -3.0f, 3.0f},
    {443, "Flux(x) InGuide (/s)", 300, -3.0f, 3.0f},
    {444, "Flux(y) InGuide (/s)", 300, -3.0f, 3.0f},
    {445, "Flux(x) OutGuide (/s)", 350, -3.5f, 3.5f},
    {446, "Flux(y) OutGuide (/s)", 350, -3.5f, 3.5f},
    {1002, "y (cm) UpWtar", 100, -6.0f, 6.0f},
    {1005, "E (meV)/ non-scat tar1", 2000, 0.0f, 40.0f},
    {1012, "E (meV)/ scat UpWE", 2000, 0.0f, 40.0f},
    {2001, "x (cm) Dn", 100, -5.5f, 5.5f},
    {2002, "y (cm) Dn", 100, -6.0f, 6.0f},
    {2005, "E (meV)/ non-scat DnWE", 2000, 0.0f, 40.0f},
    {2012, "E (meV)/ scat DnWE", 2000, 0.0f, 40.0f},
    {3001, "x (cm) Det", 100, -6.0f, 6.0f},
    {3002, "y (cm) Det", 100, -6.0f, 6.0f},
    {3003, "thx (rad) Det", 200, -0.15f, 0.15f},
    {3004, "thy (rad) Det", 200, -0.15f, 0.15f},
    {3005, "E (meV) DetWE", 2000, 0.0f, 40.0f},
    {4004, "Lambda (Angs) Initial", 1000, 0.0f, 16.0f},
    {4005, "Lambda (Angs) DetWE", 1000, 0.0f, 16.0f},
    {3012, "E (meV) DetEast", 2000, 0.0f, 40.0f},
    {3013, "E (meV) DetWest", 2000, 0.0f, 40.0f},
    {3021, "E_loss (meV) Allscat DetE", 500, -0.5f, 2.0f},
    {3022, "E_loss (meV) Allscat DetW", 500, -0.5f, 2.0f},
    {3023, "E_loss (meV) Tarscat DetE", 1000, -0.5f, 0.5f},
    {3024, "E_loss (meV) Tarscat DetW", 1000, -0.5f, 0.5f},
    {8010, "sig tot (b/atom) vs. q (1/Ang)", 50, 0.0f, 0.2f, 50, 0.0f, 1.0f},
    {4010, "West sig tot (b/atom)", 200, 0.0f, 1.0f},
    {4020, "East sig tot (b/atom)", 200, 0.0f, 1.0f},
    {4012, "theta scattered (deg) U", 200, 0.0f, 180.0f},
    {4017, "th-0 (deg)", 200, 0.0f, 10.0f},
    {5012, "theta scattered (deg) D", 200, 0.0f, 180.0f},
    {5017, "theta-x (deg) U", 200, -2.0f, 2.0f},
    {5018, "theta-y (deg) U", 200, -2.0f, 2.0f},
    {5019, "theta-x (deg) D", 200, -2.0f, 2.0f},
    {5020, "theta-y (deg) D", 200, -2.0f, 2.0f},
    {6001, "Path length (cm) enter Up WE", 200, 213.0f, 216.0f},
    path_row(6005, "PathLenTar (cm) Det scat West"),
    path_row(6007, "PathLenTar (cm) Det scat East"),
    path_row(6011, "PathLenTar (cm) Det no scat East"),
    path_row(6013, "PathLenTar (cm) Det no scat West"),
    path_row(6015, "Crossover PathLenTar (cm) Det scat West"),
    path_row(6017, "Crossover PathLenTar (cm) Det scat East"),
    path_row(6035, "Crossover PathLenTar (cm) DetEast"),
    path_row(6037, "Crossover PathLenTar (cm) DetWest"),
    {6002, "th_rotation (mrad) enter Up WE", 400, -100.0f, 100.0f},
    {6006, "th_rotation (mrad) Det scat West", 400, -800.0f, 0.0f},
    {6008, "th_rotation (mrad) Det scat East", 400, -800.0f, 0.0f},
    {6012, "th_rotation (mrad) Det no scat East", 400, -800.0f, 0.0f},
    {6014, "th_rotation (mrad) Det no scat West", 400, -800.0f, 0.0f},
    {6016, "Crossover th_rotation (mrad) Det scat West", 400, -800.0f, 0.0f},
    {6018, "Crossover th_rotation (mrad) Det scat East", 400, -800.0f, 0.0f},
    {6036, "Crossover th_rotation (mrad) DetEast", 400, -800.0f, 0.0f},
    {6038, "Crossover th_rotation (mrad) DetWest", 400, -800.0f, 0.0f},
    {7001, "dE / 1st target", 400, -1.0f, 1.0f},
    {7002, "dE / 2nd target", 400, -1.0f, 1.0f},
    {7005, " Wgt Factor All", 200, 0.0f, 2.0f},
    {7006, " Wgt Factor Any Scat", 200, 0.0f, 1.1f},
    {7007, " Wgt Factor Tar Scat", 200, 0.0f, 1.1f},
    {9999, "PA vs.WaveLength (Ang)", 160, 0.0f, 16.0f, 102, 0.0f, 1.02f},
}};
// clang-format on

}  // namespace

// The table has static storage, so the returned span stays valid for the whole program.
std::span<const booking_row> result_histogram_table() { return table; }

void book_result_histograms(run_context& ctx, const run_state& st) {
  const float tarlength = st.startup.tarlength;
  // Example: tarlength 20.0 gives a range of 19.9 to 20.5 cm, so the 300 bins of each path row are
  // 0.002 cm wide.
  const float path_lo = tarlength - 0.1f;
  const float path_hi = tarlength + 0.5f;
  for (const booking_row& r : table) {
    // ny is tested before path_range, so a row with both set would be booked two-dimensionally
    // with its own ranges; no row in the table has both.
    if (r.ny > 0) {
      ctx.hbook.HBOOK2(r.id, r.title, r.nx, r.xlo, r.xhi, r.ny, r.ylo, r.yhi, 0.0f);
    } else if (r.path_range) {
      ctx.hbook.HBOOK1(r.id, r.title, r.nx, path_lo, path_hi, 0.0f);
    } else {
      ctx.hbook.HBOOK1(r.id, r.title, r.nx, r.xlo, r.xhi, 0.0f);
    }
  }
}

std::string make_hbookname(std::int32_t ranNo) {
  // Example: ranNo 12345 gives "h12345.hbook", 12 characters, which the next line pads with 16
  // blanks; a negative seed keeps its minus sign, and a name of 28 or more characters is neither
  // padded nor cut.
  std::string name = "h" + std::to_string(ranNo) + ".hbook";
  if (name.size() < 28) name.resize(28, ' ');
  return name;
}

std::string histogram_file_path(const run_context& ctx, std::int32_t ranNo) {
  std::string name = make_hbookname(ranNo);
  // The name always begins with 'h', so find_last_not_of finds a character and the erase removes
  // only the padding blanks before the name is placed in the working directory.
  name.erase(name.find_last_not_of(' ') + 1);
  return ctx.file(name);
}

void write_histogram_file(run_context& ctx, run_state& st) {
  // Set before the write, so that a failed write still leaves the report naming the file that was
  // meant.
  st.startup.hbookname = make_hbookname(st.startup.ranNo);
  // Stamped with the run's start time, so that a run at a given clock
  // writes the same file every time.
  ctx.hbook.set_file_time(unix_seconds(st.startup.clock));
  const std::string path = histogram_file_path(ctx, st.startup.ranNo);
  const hbook::put_result put = ctx.hbook.HRPUT(0, path, "N");
  if (!put.written) {
    // The run goes on with its report, which says so.
    st.histogram_file = {path, put.why.empty() ? "reason unknown" : put.why};
    return;
  }
  // put.path is the file the library reports, which differs from `path` when it took a numbered
  // name.
  st.histogram_file = {put.path, ""};
  // The report names the file written, a numbered name beside an existing
  // file included.
  std::string written = put.path.substr(put.path.rfind('/') + 1);
  // Padded to 28 like make_hbookname, so the report field keeps its width; a longer name is kept
  // whole.
  if (written.size() < 28) written.resize(28, ' ');
  st.startup.hbookname = written;
}

}  // namespace driver
