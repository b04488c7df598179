// Draws from the S(q,w) slices: the histogram of energy transfers at one
// momentum transfer, kept in the S(q,w) histogram file one slice per step of
// 0.001 1/A in q.
#pragma once

#include <cstdint>
#include <string_view>

namespace hbook {
class store;
}

namespace physics {

inline constexpr const char* sqw_file = "hbooks/sqw.hbook";

// Histogram number of the slice that holds momentum transfer q [1/A]:
// INT(1000 q + 700), so q in [0, 0.001) reads slice 700. 0 for a q whose
// number would not be a positive 32-bit id (NaN, or q at or below -0.699).
std::int32_t sqw_slice_id(double q);

// One energy transfer w [1/ps] drawn from the slice of q: the slice is loaded
// from the S(q,w) file into `store`, drawn from once (the store's own
// generator) and deleted again. A q without a slice number draws 0.0 and
// leaves the store alone (id 0 would address every histogram). `file` is the
// S(q,w) file as the run names it (a run may work in another directory).
double draw_sqw_slice(hbook::store& store, double q, std::string_view file = sqw_file);

}  // namespace physics
