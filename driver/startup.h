// Run start-up: field table, clock, report file and run header, run seed,
// histogram store and input histograms, RANLUX seeding.
#pragma once

#include <cstdint>
#include <string>

#include "driver/clock.h"
#include "driver/stage.h"

namespace driver {

// Words of the histogram store (HLIMIT).
inline constexpr std::int32_t histogram_store_words = 2000000;

// The input histograms, loaded in this order; all but 99 and 699 are only
// carried to the output.
struct input_histogram {
  std::int32_t id;
  const char* file;  // relative to the working directory
};
inline constexpr input_histogram input_histograms[] = {
    {99, "hbooks/lam.hbook"},           {151, "hbooks/gradx.hbook"},
    {152, "hbooks/gradx.hbook"},        {161, "hbooks/zt9-parab-xy.hbook"},
    {162, "hbooks/zt9-parab-xy.hbook"}, {699, "hbooks/sqw.hbook"},
    {200, "hbooks/psm.hbook"},
};

// "xportWUp-MMDD-hhmm.o", each number as two digits (20 characters).
std::string make_reportfile(const clock_reading& c);

// minute * second * millisecond + second + millisecond.
std::int32_t make_ranNo(const clock_reading& c);

// Runs the start-up steps in order; a carried histogram that its file, when
// there, did not give goes to startup.carried_lost. Throws run_failure
// (field table; a wavelength spectrum, q distribution or S(q,w) slice that
// is missing or cannot be drawn from, found before the report file is
// created) or textout::io_failure (report file already there, or not
// writable).
void run_startup(run_context& ctx, run_state& st);

}  // namespace driver
