// Histogram id -> histogram, O(1): a direct table for the small positive ids
// that the program uses, a hash map for every other id.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace hbook {

struct histogram;

class id_index {
 public:
  id_index() : direct_(direct_size, nullptr) {}

  histogram* get(std::int32_t id) const {
    if (id >= 0 && id < direct_size) return direct_[static_cast<std::size_t>(id)];
    const auto it = other_.find(id);
    return it == other_.end() ? nullptr : it->second;
  }
  void set(std::int32_t id, histogram* h) {
    if (id >= 0 && id < direct_size) {
      direct_[static_cast<std::size_t>(id)] = h;
    } else {
      other_[id] = h;
    }
  }
  void erase(std::int32_t id) {
    if (id >= 0 && id < direct_size) {
      direct_[static_cast<std::size_t>(id)] = nullptr;
    } else {
      other_.erase(id);
    }
  }
  void clear() {
    std::fill(direct_.begin(), direct_.end(), nullptr);
    other_.clear();
  }

 private:
  static constexpr std::int32_t direct_size = 16384;
  std::vector<histogram*> direct_;
  std::unordered_map<std::int32_t, histogram*> other_;
};

}  // namespace hbook
