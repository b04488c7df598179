// Final tally block: bounce and crossover counts, the reflection tables of
// the three beam pipes and the fractions of the detector hits, on the console
// and in the report file. The frame closes the report file after it.
#pragma once

#include "driver/stage.h"

namespace textout {
class line_sink;
}

namespace driver {

void write_final_tallies(run_context& ctx, const run_state& st);

// The block onto both streams, line by line in its fixed order.
void write_final_tallies(textout::line_sink& console, textout::line_sink& file,
                         const run_state& st);

}  // namespace driver
