/*
 * Writes the run's closing tallies to the console and to the report file: the detector's bounce
 * and cross-over counts, a reflection-count table for each of guide1, the input coil and the
 * output coil, and the fractions of detector hits. Most lines go identically to both sinks, the
 * console first. The cross-over total is written to the report file before the console, and some
 * fraction labels differ between the two sinks. The run_context overload passes the context's
 * console and report sinks.
 */
#include "driver/final_tallies.h"

#include <array>
#include <cstdint>

#include "driver/run_context.h"
#include "driver/run_state.h"
#include "textout/textout.h"

namespace driver {
namespace {

using textout::free_line;
using textout::line_sink;

void both(line_sink& first, line_sink& second, const free_line& line) {
  textout::write(first, line);
  textout::write(second, line);
}

// Holds references into the run's tallies, so a pipe_table must not outlive the run_state it was
// built from; rows[k] for k from 0 to 3 labels nbx[k] and nby[k], and rows[4] labels nscat.
struct pipe_table {
  const char* rows[5];  // 0x to 3x reflections, then the collisions
  const std::array<std::int32_t, 4>& nbx;
  const std::array<std::int32_t, 4>& nby;
  std::int32_t nscat;
};

// Each table starts with a blank line, then four rows that each carry an x and a y count, then the
// scatter count.
void write_table(line_sink& out, const pipe_table& p) {
  textout::write(out, free_line());
  for (int k = 0; k < 4; ++k) textout::write(out, free_line().t(p.rows[k]).i(p.nbx[k]).i(p.nby[k]));
  textout::write(out, free_line().t(p.rows[4]).i(p.nscat));
}

}  // namespace

void write_final_tallies(line_sink& console, line_sink& file, const run_state& st) {
  const detector_tallies& d = st.detector;
  const upstream_tallies& up = st.upstream;
  const downstream_tallies& dn = st.downstream;

  both(console, file, free_line());
  both(console, file, free_line().t(" Number that bounced ").d(d.wbounce1));
  both(console, file, free_line().t(" Number that bounced in 2 guides ").d(d.wbounce2));
  both(console, file, free_line().t(" Number that bounced in 3 guides ").d(d.wbounce3));
  both(console, file, free_line().t(" Number crossed over after target area WGT: ").d(d.nxovtar));

  // This one line goes to the report file first.
  const std::string xover =
      textout::fmt_x(3) + "Total No. of cross-over neutrons:    " + textout::fmt_e(d.wxovany, 11, 4);
  file.put_line(xover);
  console.put_line(xover);

  const pipe_table tables[] = {
      {{" num guide1 bounced x,y 0x: ", " num guide1 bounced x,y 1x: ",
        " num guide1 bounced x,y 2x: ", " num guide1 bounced x,y 3x: ",
        " num guide1 scatters        "},
       up.nbxguide, up.nbyguide, up.nscguide},
      {{" num incoil bounced x,y 0x: ", " num incoil bounced x,y 1x: ",
        " num incoil bounced x,y 2x: ", " num incoil bounced x,y 3x: ",
        " num incoil scatters        "},
       up.nbxincoil, up.nbyincoil, up.nscincoil},
      {{" num outcoil bounced x,y 0x: ", " num outcoil bounced x,y 1x: ",
        " num outcoil bounced x,y 2x: ", " num outcoil bounced x,y 3x: ",
        " num outcoil scatters        "},
       dn.nbxoutcoil, dn.nbyoutcoil, dn.nscoutcoil},
  };
  // Each table goes whole to the console and then whole to the file before the next table starts.
  for (const pipe_table& p : tables) {
    write_table(console, p);
    write_table(file, p);
  }

  both(console, file, free_line());
  // Two texts differ by a trailing blank between the streams.
  const double hits = dn.ndethits;
  // Writes count / hits under its own label for each sink; for example a count of 30 with 120 hits
  // prints 0.25 on both.
  const auto fraction = [&](const char* console_text, const char* file_text, double count) {
    textout::write(console, free_line().t(console_text).d(count / hits));
    textout::write(file, free_line().t(file_text).d(count / hits));
  };
  fraction(" Fraction of det hits that bounced ", " Fraction of det hits that bounced ", d.wbounce1);
  fraction(" Fraction of det hits that bounced in 2 guides",
           " Fraction of det hits that bounced in 2 guides ", d.wbounce2);
  fraction(" Fraction of det hits that bounced in 3 guides ",
           " Fraction of det hits that bounced in 3 guides ", d.wbounce3);
  fraction(" Frac. of det hits that crossed after targets WGT ",
           " Frac. of det hits that crossed after targets WGT", d.nxovtar);
  fraction(" Frac. of det hits that crossed over anywhere ",
           " Frac. of det hits that crossed over anywhere ", d.wxovany);
}

void write_final_tallies(run_context& ctx, const run_state& st) {
  write_final_tallies(ctx.console, ctx.report(), st);
}

}  // namespace driver
