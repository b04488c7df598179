/*
 * Builds the services of one run from its configuration, and places the program's relative file
 * names in its working directory.
 */
#include "driver/run_context.h"

namespace driver {

// Members initialise in declaration order: hbook takes console and rndm, declared before it, and
// sqw_file, declared last, calls file(), which reads the config set first.
run_context::run_context(run_config cfg)
    : config(std::move(cfg)),
      console(textout::console()),
      input_files(std::make_shared<hbook::file_cache>()),
      hbook(console, rndm),
      ranlux(console),
      sqw_file(file("hbooks/sqw.hbook")) {
  hbook.use_file_cache(input_files);
}

std::string file_in(const run_config& cfg, std::string_view name) {
  const auto& dir = cfg.working_directory;
  if (dir.empty() || dir == ".") return std::string(name);
  return (dir / std::filesystem::path(name)).string();
}

std::string run_context::file(std::string_view name) const { return file_in(config, name); }

}  // namespace driver
