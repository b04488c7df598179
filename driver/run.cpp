#include "driver/run.h"

#include <csignal>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "driver/end_of_run.h"
#include "driver/event_loop.h"
#include "driver/failure.h"
#include "driver/field_file.h"
#include "driver/result_histograms.h"
#include "driver/run_state.h"
#include "driver/startup.h"
#include "driver/target_region.h"
#include "physics/field.h"
#include "physics/transport.h"

namespace driver {

namespace {

// Why a run stopped mid-way: the physics names the table, the driver the
// file it was read from.
std::string stop_message(const run_config& cfg, const physics::run_stopped& e) {
  if (const auto* f = dynamic_cast<const physics::field_out_of_range*>(&e))
    return f->message("the field table of " + file_in(cfg, field_file_name));
  return e.what();
}

}  // namespace

void run(const run_config& cfg, run_outcome& out) {
  auto ctx = std::make_unique<run_context>(cfg);
  auto st = std::make_unique<run_state>();
  // The pre-draw's word on the lines it left out comes last on the console,
  // however the run ends.
  const auto write_end_line = [&] {
    if (!out.end_line.empty()) ctx->console.put_line(" " + out.end_line);
  };
  try {
    run_startup(*ctx, *st);
    out.carried_lost = st->startup.carried_lost;
    book_result_histograms(*ctx, *st);
    try {
      run_events(*ctx, *st);
    } catch (const physics::run_stopped& e) {
      // The report file says why it ends early; the message goes out anyway.
      try {
        ctx->report().put_line(" run stopped: " + stop_message(cfg, e));
      } catch (const textout::io_failure&) {
      }
      out.end_line = predraw_end_line(st->targets);
      write_end_line();
      throw;
    }
    // Known before the end stages, which may fail.
    out.end_line = predraw_end_line(st->targets);
    run_end(*ctx, *st);
  } catch (const textout::io_failure&) {
    // The report file failed. Once it exists, a run that fails before its
    // histogram output writes no histogram file either; the seed, from the
    // start time read before the report file was created, names the file
    // that it would have written. One that fails after says how the output
    // went, a histogram file that failed before it (a full disk) included.
    if (!st->histogram_file.path.empty()) {
      out.histograms = st->histogram_file;
    } else if (ctx->report_file != nullptr) {
      out.histograms = {histogram_file_path(*ctx, make_ranNo(st->startup.clock)),
                        "the run stopped when the report file failed, before the histogram output"};
    }
    throw;
  }
  write_end_line();
  out.histograms = st->histogram_file;
}

namespace {

// The console and stream 17 are side outputs: the results are the report
// file and the histogram file. A failure of either is noted, the output is
// dropped from then on, and the run goes on to its end.
struct side_outputs {
  explicit side_outputs(const run_config& cfg)
      : console(textout::console()),
        // Stream 17 belongs to the run's working directory, like its other
        // files.
        diag17_file(file_in(cfg, textout::unit17_file_name), "stream 17",
                    textout::file_sink::mode::lazy_append),
        diag17(diag17_file) {}

  textout::side_sink console;
  textout::file_sink diag17_file;
  textout::side_sink diag17;
  textout::scoped_unit console_unit{textout::scoped_unit::which::console, console};
  textout::scoped_unit diag17_unit{textout::scoped_unit::which::unit17, diag17};

  // A line on `err` for each output that lost lines; true if one did.
  bool say_what_was_lost(std::ostream& err) const {
    bool any = false;
    for (const textout::side_sink* s : {&console, &diag17}) {
      const textout::side_sink::loss& l = s->lost();
      if (l.from_line == 0) continue;
      err << "main_EUp: " << l.why << "; NOT written from line " << l.from_line << " on\n";
      any = true;
    }
    return any;
  }
};

// What the histogram file lacks and whether it was written: a line for each
// carried histogram not in the file written, or one for the file not written
// (the carried ones are then left unsaid: no file holds anything). Returns
// whether it said anything.
bool say_histogram_output(std::ostream& err, const run_outcome& out) {
  const histogram_output& h = out.histograms;
  if (h.path.empty()) return false;  // the run did not get so far
  if (!h.not_written.empty()) {
    err << "main_EUp: histogram file " << h.path << " NOT written: " << h.not_written << '\n';
    return true;
  }
  for (const carried_loss& c : out.carried_lost) {
    err << "main_EUp: histogram " << c.id << " of " << c.file << " NOT carried to histogram file "
        << h.path << ": " << c.why << '\n';
  }
  return !out.carried_lost.empty();
}

// The run, with a stop turned into a message on `err` and status 1.
int run_or_stop(const run_config& cfg, std::ostream& err, run_outcome& out) {
  try {
    run(cfg, out);
    return say_histogram_output(err, out) ? status_incomplete : status_complete;
  } catch (const run_failure& e) {
    err << "main_EUp: " << e.what() << '\n';
  } catch (const textout::io_failure& e) {
    // The report file, named last; what the histogram output lost before it.
    say_histogram_output(err, out);
    err << "main_EUp: " << e.what() << '\n';
  } catch (const physics::run_stopped& e) {
    err << "main_EUp: run stopped: " << stop_message(cfg, e) << '\n';
  }
  return status_stopped;
}

}  // namespace

int run_and_report(const run_config& cfg, std::ostream& err) {
  // Past a file-size limit a write fails (EFBIG) instead of killing the
  // process, so the histogram output removes its partial file and the
  // report is still written.
  std::signal(SIGXFSZ, SIG_IGN);
  // A console piped into a program that has ended fails its writes
  // (EPIPE) instead of killing the run.
  std::signal(SIGPIPE, SIG_IGN);
  side_outputs side(cfg);
  // What the side outputs lost comes first, so that the lines on the
  // results (a histogram file not written, or the carried histograms it
  // lacks) and the run's own last word (why it stopped) stay last.
  std::ostringstream last;
  run_outcome out;
  const int status = run_or_stop(cfg, last, out);
  const bool lost = side.say_what_was_lost(err);
  // The console is often not read: the pre-draw's end line goes here too.
  if (!out.end_line.empty()) err << "main_EUp: " << out.end_line << '\n';
  err << last.str();
  return status == status_complete && lost ? status_incomplete : status;
}

}  // namespace driver
