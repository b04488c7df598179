// The command lines of the programs that start a run. Checked before
// anything is read or written; a bad one gets the program's usage line on
// standard error and exit status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "driver/run_context.h"

namespace driver {

constexpr int status_usage = 2;

constexpr std::string_view main_usage =
    "usage: main_EUp   (no arguments; runs 10000000 events in the current directory)";
constexpr std::string_view fixed_clock_usage =
    "usage: fixed_clock_run DIR [NEVENTS]   (NEVENTS from 1 to 2147483647)";

// The arguments after the program name.
inline std::span<const char* const> arguments_of(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

// main_EUp takes no arguments: `args` are those after the program name.
bool main_arguments_ok(std::span<const char* const> args);

// An event count: decimal digits only, 1 to 2147483647 (the range of the
// event counter). Nothing else: no sign, blanks, exponent or trailing text.
std::optional<std::int32_t> parse_event_count(std::string_view text);

// fixed_clock_run DIR [NEVENTS]: the working directory and, if given, the
// event count (else the run's 10,000,000). The clock is left to the caller.
std::optional<run_config> fixed_clock_arguments(std::span<const char* const> args);

}  // namespace driver
