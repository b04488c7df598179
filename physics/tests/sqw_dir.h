// Test helper: run in a fresh working directory that may hold the S(q,w)
// file (a copy of the reference slice file) under its fixed name, with a
// histogram store and its own generator.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hbook/store.h"
#include "hbook/tests/temp_dir.h"
#include "physics/sqw_slice.h"
#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace physics::testing {

class sqw_workdir {
 public:
  explicit sqw_workdir(bool with_file) : old_(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir_.path / "hbooks");
    if (with_file) {
      std::filesystem::copy_file(std::string(LHE_FIXTURES_DIR) + "/sqw-like.hbook",
                                 dir_.path / sqw_file);
    }
    std::filesystem::current_path(dir_.path);
  }
  ~sqw_workdir() { std::filesystem::current_path(old_); }  // before dir_ goes
  sqw_workdir(const sqw_workdir&) = delete;
  sqw_workdir& operator=(const sqw_workdir&) = delete;

 private:
  std::filesystem::path old_;
  hbook::testing::temp_dir dir_;  // a folder of its own, removed afterwards
};

// A store with its own generator at the start of its sequence.
struct fresh_store {
  explicit fresh_store(textout::line_sink& console) : store(console, rndm) {
    store.HLIMIT(2000000);
  }
  ranlux::rndm_generator rndm;
  hbook::store store;
};

// A generator state from which the first draw from slice `id` (loaded from
// the file directly, not through the slice draw) satisfies `pred`.
struct known_draw {
  std::uint32_t state;  // RNDM state before the draw
  double w;             // the draw [1/ps]
};
template <class Pred>
known_draw find_draw(std::int32_t id, Pred pred) {
  ranlux::rndm_generator walk;
  for (int i = 0; i < 5000; ++i, walk.RNDM()) {
    textout::memory_sink quiet;
    fresh_store twin(quiet);
    twin.rndm.RDMIN(walk.state());
    twin.store.HRGET(id, sqw_file, "");
    const double w = twin.store.HRNDM1(id);
    if (pred(w)) return {walk.state(), w};
  }
  ADD_FAILURE() << "no draw from slice " << id << " fits";
  return {12345u, 0.0};
}

}  // namespace physics::testing
