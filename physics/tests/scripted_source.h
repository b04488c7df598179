// A uniform source that hands out a fixed script of numbers, for tests that
// need to know which number drives which decision. Drawing past the end of the
// script fails the test (and yields 0.5 so the routine can finish).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ranlux/ranlux.h"

namespace physics::testing {

class scripted_source final : public ranlux::uniform_source {
 public:
  scripted_source() = default;
  scripted_source(std::initializer_list<float> values) : values_(values) {}
  explicit scripted_source(std::vector<float> values) : values_(std::move(values)) {}

  // The same group of numbers n times over (one group per kernel call).
  static scripted_source repeated(int n, std::initializer_list<float> group) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.insert(v.end(), group);
    return scripted_source(std::move(v));
  }

  void RANLUX(float* rvec, int lenv) override {
    calls_.push_back(lenv);
    for (int i = 0; i < lenv; ++i) {
      if (next_ < values_.size()) {
        rvec[i] = values_[next_++];
      } else {
        ADD_FAILURE() << "drew more uniform numbers than the " << values_.size()
                      << " scripted";
        rvec[i] = 0.5f;
      }
    }
  }

  std::size_t drawn() const { return next_; }
  std::size_t remaining() const { return values_.size() - next_; }
  // Vector length of each RANLUX call, in order.
  const std::vector<int>& calls() const { return calls_; }

 private:
  std::vector<float> values_;
  std::size_t next_ = 0;
  std::vector<int> calls_;
};

}  // namespace physics::testing
