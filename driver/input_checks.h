// Start-up checks of the input histograms the run draws from: the wavelength
// spectrum, the q distribution and every S(q,w) slice that a q drawn from it
// can address. A run on a histogram that is missing or cannot be drawn from
// would go through all its events on nonsense, so it stops before the first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/stage.h"
#include "driver/target_region.h"

namespace driver {

// "700-712, 715": the ranges, a single number where first == last.
std::string id_list(const std::vector<id_range>& ids);

// Why histogram `id` is not in the store `hb` after HRGET from `file`: the
// file is not there or cannot be read, holds no such histogram, holds it
// damaged or as something the store does not load, or the store did not
// take it.
std::string why_not_loaded(hbook::store& hb, std::int32_t id, const std::string& file);

// Checks histogram 99 of "hbooks/lam.hbook", 699 of "hbooks/sqw.hbook" and
// the slices as start-up will load them, in a store of its own and without
// a line on the console. Pins the input files in ctx.input_files, so that
// the run loads and draws from the copies checked. Throws run_failure with
// a message that names the file, the histogram numbers and what is wrong.
void check_drawn_inputs(run_context& ctx);

}  // namespace driver
