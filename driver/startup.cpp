#include "driver/startup.h"

#include <cerrno>

#include "driver/field_file.h"
#include "driver/field_reach.h"
#include "driver/input_checks.h"
#include "driver/run_context.h"
#include "driver/run_state.h"

namespace driver {

namespace {

using textout::free_line;

void two_digits(std::string& s, std::int32_t v) {
  const std::int32_t u = v < 0 ? -v : v;
  s += static_cast<char>('0' + (u / 10) % 10);
  s += static_cast<char>('0' + u % 10);
}

}  // namespace

std::string make_reportfile(const clock_reading& c) {
  std::string s = "xportWUp-";
  two_digits(s, c.month);
  two_digits(s, c.day);
  s += '-';
  two_digits(s, c.hour);
  two_digits(s, c.minute);
  s += ".o";
  return s;
}

std::int32_t make_ranNo(const clock_reading& c) {
  // 32-bit arithmetic; for a reading in range the seed is at most 3,478,577.
  const auto m = static_cast<std::uint32_t>(c.minute), s = static_cast<std::uint32_t>(c.second),
             ms = static_cast<std::uint32_t>(c.millisecond);
  return static_cast<std::int32_t>(m * s * ms + s + ms);
}

void run_startup(run_context& ctx, run_state& st) {
  startup_values& su = st.startup;
  su.Nevents = ctx.config.nevents;

  // 1. Field table.
  const std::string bz = ctx.file(field_file_name);
  field_table_lines lines;
  su.field = read_field_table(bz, bz, &lines);
  // A table that stops short of what the neutrons crossing the cells look
  // up would stop the run at the first of them: it stops now, before any
  // file is written, with the message of that stop.
  check_field_reach(su.field);
  // One whose rotations can overflow would put infinities and NaNs into
  // the angles without any sign.
  check_field_rotation(su.field, lines, bz);

  // The histograms drawn from, and the S(q,w) slices a q can address: a run
  // that would go through its events on nonsense stops now, before it has
  // written any file.
  check_drawn_inputs(ctx);

  // 2. Clock.
  su.clock = ctx.config.clock();
  su.date = date_text(su.clock);
  su.time = time_text(su.clock);

  // 3. Report file, created as a new file.
  su.reportfile = make_reportfile(su.clock);
  ctx.report_file = std::make_unique<textout::file_sink>(
      ctx.file(su.reportfile), "report file", textout::file_sink::mode::create_new);
  textout::line_sink& con = ctx.console;
  textout::line_sink& rep = ctx.report();

  // 4. Run header.
  const free_line nevents = free_line().t("  Nevents: ").i(su.Nevents);
  const free_line start = free_line().t("  Start time: ").t(su.date).t(su.time);
  const free_line upstream = free_line().t("  Upstream target on West (Right), x>0.");
  textout::write(con, nevents);
  textout::write(con, start);
  textout::write(rep, nevents);
  textout::write(rep, start);
  textout::write(con, upstream);
  textout::write(rep, upstream);

  // 5. Run seed.
  su.ranNo = make_ranNo(su.clock);
  const free_line seed = free_line().t("ranNo is ").i(su.ranNo);
  textout::write(con, seed);
  textout::write(rep, seed);

  // 6. Histogram store.
  ctx.hbook.HLIMIT(histogram_store_words);

  // 7. Lengths.
  su.beamlength = 492.3975f;
  su.tarlength = 91.95f;
  textout::write(con, free_line().t(" Calculated beamlength = ").r(su.beamlength));
  textout::write(con, free_line().t(" Calculated length of target region = ").r(su.tarlength));

  // 8. Input histograms, from the copies the check read.
  for (const input_histogram& h : input_histograms) ctx.hbook.HRGET(h.id, ctx.file(h.file), "");
  // A carried histogram that its file, which is there, did not give is
  // missing from the histogram file: the end of the run says so. A file
  // that is not there at all is how a run goes without them (the console
  // says so). The check has found 99 and 699 already.
  for (const input_histogram& h : input_histograms) {
    if (ctx.hbook.find(h.id) != nullptr) continue;
    const std::string file = ctx.file(h.file);
    if (ctx.hbook.file_contents(file).error == ENOENT) continue;
    su.carried_lost.push_back({h.id, file, why_not_loaded(ctx.hbook, h.id, file)});
  }

  // 9. RANLUX stream.
  ctx.ranlux.RLUXGO(3, su.ranNo, 0, 0);
}

}  // namespace driver
