// Upstream beamline: the ten elements from the start plane to the exit of
// the target-region entrance window.
#pragma once

#include <array>
#include <cstdint>

#include "driver/stage.h"

namespace driver {

class element_routines;

// Run tallies of the upstream beamline (zero at the start of the run). Every
// addition is for a neutron that passed the element's lost test; weights are
// widened to double before they are added.
struct upstream_tallies {
  // 3.0 cm air gap
  double nscgap1 = 0.0;  // neutrons scattered in the gap
  double ngap1 = 0.0;    // neutrons leaving the gap
  // 0.1 cm window
  double nscalw1 = 0.0;  // neutrons scattered in the window
  double nalw1 = 0.0;    // neutrons leaving the window
  // guide (pipe section 1)
  std::array<std::int32_t, 4> nbxguide{};  // exits with 0..3 x-wall reflections
  std::array<std::int32_t, 4> nbyguide{};  // exits with 0..3 y-wall reflections
  std::int32_t nscguide = 0;               // collisions (summed, not neutrons)
  double ninguide = 0.0;                   // neutrons leaving the guide
  double wguideE = 0.0;                    // weight leaving at -5 < x < -0.15 [cm]
  double wguideW = 0.0;                    // weight leaving at 0.15 < x < 5 [cm]
  // 0.2 cm window
  double nscalw2 = 0.0;  // neutrons scattered in the window
  double nalw2 = 0.0;    // neutrons leaving the window
  // input coil (pipe section 2)
  double nincoil = 0.0;                     // neutrons leaving the input coil
  double wincoilE = 0.0;                    // weight leaving at -5 < x < -0.15 [cm]
  double wincoilW = 0.0;                    // weight leaving at 0.15 < x < 5 [cm]
  std::array<std::int32_t, 4> nbxincoil{};  // exits with 0..3 x-wall reflections
  std::array<std::int32_t, 4> nbyincoil{};  // exits with 0..3 y-wall reflections
  std::int32_t nscincoil = 0;               // collisions (summed, not neutrons)
  double capfinc = 0.0;  // capture flux: sum of 5 / sqrt(en [meV]) at the coil exit, unweighted
  // first 5.0 cm air gap, behind the input coil
  double fluxinc = 0.0;   // flux per cm^2 per neutron of the run: 1e-9 each
  double fluxincc = 0.0;  // the same inside the central disc of radius 0.625 cm
  // target-region entrance window
  double nwetar = 0.0;  // neutrons leaving the window
};

// Carries the neutron from the start state to the exit of the 0.35 cm
// entrance window. Returns false when the neutron is dropped.
bool run_upstream(run_context& ctx, run_state& st);

// The same with the element routines given (the physics, or a test's stand-in).
bool run_upstream(run_context& ctx, run_state& st, element_routines& routines);

}  // namespace driver
