// Run start-up: field table, clock, report file and run header, run seed,
// histogram store and input histograms, RANLUX seeding.
#pragma once

#include <cstdint>
#include <string>

#include "driver/clock.h"
#include "driver/stage.h"

namespace driver {

// "xportWUp-MMDD-hhmm.o", each number as two digits (20 characters).
std::string make_reportfile(const clock_reading& c);

// minute * second * millisecond + second + millisecond.
std::int32_t make_ranNo(const clock_reading& c);

// Runs the start-up steps in order. Throws run_failure (field table; a
// wavelength spectrum, q distribution or S(q,w) slice that is missing or
// cannot be drawn from) or textout::io_failure (report file already there,
// or not writable).
void run_startup(run_context& ctx, run_state& st);

}  // namespace driver
