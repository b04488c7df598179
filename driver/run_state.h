// The driver's run state: plain structs, one instance per run, handed to every
// stage by reference. Nothing of it lives in globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/clock.h"
#include "driver/detector.h"
#include "driver/downstream.h"
#include "driver/picoil.h"
#include "driver/result_histograms.h"
#include "driver/source.h"
#include "driver/statistics_report.h"
#include "driver/target_region.h"
#include "driver/upstream.h"
#include "physics/transport.h"

namespace driver {

// Set once at start-up (and, for the clock, again at the end of the run).
struct startup_values {
  physics::field_table field;  // from "Bz.dat"
  clock_reading clock;         // start time; end time after the histogram output
  std::string date;            // 12 characters: YYYYMMDD and four blanks
  std::string time;            // 12 characters: hhmmss.sss and two blanks
  std::string reportfile;      // 20 characters: xportWUp-MMDD-hhmm.o
  std::int32_t ranNo = 0;      // run seed from the start time
  std::string hbookname;       // 28 characters: h<ranNo>.hbook, or the numbered name written, and blanks
  float beamlength = 0.0f;     // [cm], printed only
  float tarlength = 0.0f;      // length of the target region [cm]
  std::int32_t Nevents = 0;    // events of the run
  double wgtfac = 1.0;         // factor of the liquid-scatter weight
  std::vector<carried_loss> carried_lost;  // carried histograms not loaded, in loading order
};

// The current neutron. The fields in the first group are reset at the start
// of every event; every other field keeps what the last neutron left until a
// stage sets it again.
struct event_state {
  std::int32_t ievent = 0;  // 1 .. Nevents

  // Reset per event.
  double pltot = 0.0;   // total path length [cm]
  double pltar = 0.0;   // path length within the target region [cm]
  double thtot = 0.0;   // accumulated spin rotation [mrad]
  float wgt = 1.0f;     // event weight
  float altwgt = 1.0f;  // alternate weight
  bool tar1flg = false, tar2flg = false;  // collided in the up/downstream liquid half
  bool beamscflg = false;                 // scattered in beamline material
  bool endif1 = false, endif2 = false;    // energy changed in the up/downstream liquid half
  bool bounce1 = false, bounce2 = false, bounce3 = false;  // reflected in 1, 2, 3 elements
  std::int32_t nscat1 = 0, nscat2 = 0;    // collisions in the up/downstream liquid half

  // The element states: entry (en0, x0, y0, z0, thx0, thy0) and exit
  // (en, x, y, z, thx, thy) of the element being run.
  physics::neutron_state entry;
  physics::neutron_state exit;
  double pl_del = 0.0;  // path length of the element just run [cm]
  double th_del = 0.0;  // rotation of the element just run [mrad]

  // Neutron source.
  float lamda_start = 0.0f;  // start wavelength [Angstrom]
  double enstart = 0.0;      // start energy [meV]
  float xstart4 = 0.0f;      // start x as first computed [cm]
  double xstart = 0.0;       // start x [cm]
  double thxstart = 0.0;     // start angles [rad]
  double thystart = 0.0;
  std::array<float, 7> rvec{};  // the event's RANLUX numbers (1-based in the text: rvec(k) = rvec[k-1])

  // Set by one stage, read by later ones.
  double ztar = 0.0;     // z at the exit of the target-region entrance window [cm]
  double xtarin = 0.0;   // x entering the upstream cell pair [cm]
  double xtar2in = 0.0;  // x entering the downstream cell pair [cm]
  double xsig = 0.0;     // cross section of the last liquid passage [barn]
  double thscat = 0.0;   // angle of the last liquid collision [rad]
};

// Everything a run keeps. The tally structs of the stages start at zero.
struct run_state {
  startup_values startup;
  event_state event;
  source_tallies source;
  upstream_tallies upstream;
  target_region_tallies targets;
  picoil_tallies picoil;
  downstream_tallies downstream;
  detector_tallies detector;
  statistics_report_state report;
  histogram_output histogram_file;  // set by the histogram output
};

}  // namespace driver
