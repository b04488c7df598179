// The services of one run: where its files are, the console and the report
// file, the histogram store and the two random streams.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "driver/clock.h"
#include "hbook/rzcache.h"
#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace driver {

struct run_config {
  std::filesystem::path working_directory = ".";  // inputs are read and outputs written here
  std::int32_t nevents = 10000000;                // events of the run
  clock_function clock = local_clock;             // read at start-up and at the end
};

// The file `name` (relative, as the program names it) in the working
// directory of `cfg`; in the current directory the name is kept as it is.
std::string file_in(const run_config& cfg, std::string_view name);

struct run_context {
  // Binds the console as it is now (tests redirect it with scoped_unit first).
  explicit run_context(run_config cfg);

  run_config config;
  textout::line_sink& console;
  std::unique_ptr<textout::file_sink> report_file;  // created at start-up

  // The input histogram files as read at start-up: the check of the inputs
  // reads them into this cache and pins them, and the store loads from it,
  // so that the run draws from the copies that were checked.
  std::shared_ptr<hbook::file_cache> input_files;
  // The stream behind the histogram draws (never reseeded) and the store
  // that draws from it.
  ranlux::rndm_generator rndm;
  hbook::store hbook;
  // RANLUX, seeded once at start-up; shared by the driver and the physics.
  ranlux::ranlux_generator ranlux;
  // The stream the stages draw from: `ranlux`, unless a test puts a scripted
  // source in its place.
  ranlux::uniform_source* ranlux_stream = &ranlux;

  // The file `name` (relative, as the program names it) in the working
  // directory. In the current directory the name is kept as it is, so that
  // messages name "hbooks/lam.hbook" rather than a full path.
  std::string file(std::string_view name) const;

  // The report file; only after start-up has created it.
  textout::line_sink& report() { return *report_file; }

  // "hbooks/sqw.hbook" in the working directory, for the S(q,w) slice draws.
  std::string sqw_file;
};

}  // namespace driver
