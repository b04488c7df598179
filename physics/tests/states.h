// Exit states for tests that check which values a path writes.
#pragma once

#include <gtest/gtest.h>

#include "physics/transport.h"

namespace physics::testing {

// A state no routine would produce: a value still 7.0 was not written.
inline neutron_state untouched() { return {7.0, 7.0, 7.0, 7.0, 7.0, 7.0}; }

inline void expect_all_lost(const neutron_state& s) {
  EXPECT_EQ(s.x, lost_marker);
  EXPECT_EQ(s.y, lost_marker);
  EXPECT_EQ(s.z, lost_marker);
  EXPECT_EQ(s.thx, lost_marker);
  EXPECT_EQ(s.thy, lost_marker);
  EXPECT_EQ(s.en, lost_marker);
}

}  // namespace physics::testing
