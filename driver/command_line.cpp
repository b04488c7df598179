/*
 * Checks the command lines of the two run programs. main_EUp accepts no arguments. fixed_clock_run
 * accepts a directory and an optional event count, read strictly by parse_event_count into a
 * run_config.
 */
#include "driver/command_line.h"

#include <limits>

namespace driver {

bool main_arguments_ok(std::span<const char* const> args) { return args.empty(); }

std::optional<std::int32_t> parse_event_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    // Checking after every digit keeps n far inside the int64 range. "2147483648" is rejected at
    // its last digit.
    if (n > most) return std::nullopt;
  }
  // Strings of zeros such as "0" or "000" reach here as 0 and are refused.
  if (n < 1) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

std::optional<run_config> fixed_clock_arguments(std::span<const char* const> args) {
  // An empty first argument would leave an empty working directory, so it is refused like a
  // missing one.
  if (args.empty() || args.size() > 2 || *args[0] == '\0') return std::nullopt;
  run_config cfg;
  cfg.working_directory = args[0];
  if (args.size() == 2) {
    const std::optional<std::int32_t> n = parse_event_count(args[1]);
    if (!n) return std::nullopt;
    cfg.nevents = *n;
  }
  return cfg;
}

}  // namespace driver
