// The tests' way to the store's loading entry (used by the file reader).
#pragma once

#include <utility>

#include "hbook/store.h"

namespace hbook {
struct store_test_access {
  static bool insert(store& s, histogram h) { return s.insert(std::move(h)); }
};
}  // namespace hbook
