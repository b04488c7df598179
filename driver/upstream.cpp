/*
 * Carries one neutron through the upstream beamline in a fixed order: a 3.0 cm air gap, a 0.1 cm
 * aluminium window, the guide pipe, a 0.2 cm window, the input coil between two 0.12 cm windows,
 * two 5.0 cm air gaps and the 0.35 cm entrance window. Each element is an element_row of labels
 * and pointers into the run's upstream_tallies, handed to element_step's slab or pipe with a hooks
 * struct. The hooks override no_hooks members to add histogram fills and tallies. The chain stops
 * at the first step that returns false, and run_upstream then returns false.
 */
#include "driver/upstream.h"

#include <cmath>

#include "driver/element_step.h"
#include "driver/run_context.h"
#include "driver/run_state.h"

namespace driver {

namespace {

// Weight sums of the two beam halves, septum and walls excluded.
void add_by_half(double x, float wgt, double& east, double& west) {
  // The bounds are strict, so a neutron at |x| <= 0.15 or |x| >= 5 adds to neither half. For
  // example, x = -2.0 adds to east, while x = 0.15 adds to nothing.
  if (-5.0 < x && x < -0.15) east += double(wgt);
  if (0.15 < x && x < 5.0) west += double(wgt);
}

// The hook structs hold references, so each is built as an aggregate such as guide_hooks{{}, hb,
// t}, where the empty braces fill the no_hooks base.
struct guide_hooks : no_hooks {
  hbook::store& hb;
  upstream_tallies& t;
  void after_lost(element_step& s) { hb.HF1(2, single(s.ev.exit.x), 1.0f); }
  bool after_pltot(element_step& s) {
    add_by_half(s.ev.exit.x, s.ev.wgt, t.wguideE, t.wguideW);
    return true;
  }
};

struct incoil_hooks : no_hooks {
  hbook::store& hb;
  upstream_tallies& t;
  void after_lost(element_step& s) {
    t.nincoil += 1.0;
    add_by_half(s.ev.exit.x, s.ev.wgt, t.wincoilE, t.wincoilW);
    hb.HF1(3, single(s.ev.exit.x), 1.0f);
  }
  bool further(element_step& s) {
    // The term ignores s.ev.wgt, so every neutron that reaches this point adds the same amount for
    // the same energy.
    t.capfinc += 5.0 / physics::RSQRT(s.ev.exit.en);
    return true;
  }
};

// First 5.0 cm gap: the flux behind the input coil.
struct incoil_flux_hooks : no_hooks {
  hbook::store& hb;
  upstream_tallies& t;
  bool further(element_step& s) {
    const double x = s.ev.exit.x, y = s.ev.exit.y;
    t.fluxinc += 1.0e-9;  // 1 / (100 cm^2 * 1e7 neutrons)
    // 1 / (3.14159 * 0.625^2 cm^2 * 1e7 neutrons), inside the central disc
    if (x * x + y * y <= 0.390625) t.fluxincc += 8.148739969251239e-08;
    hb.HF2(2221, single(x), single(y), 407600.0f);
    // The x profile takes only neutrons in the band -0.5 <= y <= 0.5, ends included. The y profile
    // below takes only those with -0.5 <= x <= 0.5.
    if (-0.5 <= y && y <= 0.5) hb.HF1(443, single(x), 8152.0f);
    if (-0.5 <= x && x <= 0.5) hb.HF1(444, single(y), 8152.0f);
    return true;
  }
};

// Second 5.0 cm gap: the neutron as it enters the target region.
struct target_entry_hooks : no_hooks {
  hbook::store& hb;
  void after_edif(element_step& s) {
    const auto& e = s.ev.exit;
    hb.HF1(4, single(e.x), 1.0f);
    // The angles are converted to degrees before the fill.
    hb.HF1(5017, single(e.thx * deg_per_rad), 1.0f);
    hb.HF1(5018, single(e.thy * deg_per_rad), 1.0f);
  }
  void after_rotation(element_step& s) {
    hb.HF1(6001, single(s.ev.pltot), 1.0f);
    hb.HF1(6002, single(s.ev.thtot), 1.0f);
  }
};

struct entrance_window_hooks : no_hooks {
  upstream_tallies& t;
  bool further(element_step& s) {
    t.nwetar += 1.0;
    // Records the exit x on the event as xtarin.
    s.ev.xtarin = s.ev.exit.x;
    return true;
  }
};

// Both pipe sections use walls at ±5 cm in x and y, the same outer limits that add_by_half applies
// to the halves.
constexpr physics::aperture pipe_walls{-5.0, 5.0, -5.0, 5.0};

}  // namespace

bool run_upstream(run_context& ctx, run_state& st) {
  // The physics routines are built on each call from the run's ranlux stream and the startup
  // field. The overload below takes any element_routines instead.
  physics_routines routines(*ctx.ranlux_stream, st.startup.field);
  return run_upstream(ctx, st, routines);
}

bool run_upstream(run_context& ctx, run_state& st, element_routines& routines) {
  upstream_tallies& t = st.upstream;
  hbook::store& hb = ctx.hbook;
  element_step step(ctx.console, st.event, routines);

  // Only this first row sets .first. Every row leaves unnamed designated fields at their defaults,
  // so a row without pass_counter or scatter_counter adds to no tally.
  const element_row gap0{.first = true,
                         .edif_label = " Edif/airflg AIR 1",
                         .low_energy = "ag1 en<1, en=1e-6",
                         .pltot_label = "0th air gap",
                         .pass_counter = &t.ngap1,
                         .scatter_counter = &t.nscgap1,
                         .thtot_label = "Air thtot "};
  if (!step.slab(gap0, air_gap(3.0))) return false;

  const element_row al1{.edif_label = " Edif/airflg AL 1",
                        .low_energy = "Al1 en<1, en=1e-6",
                        .pltot_label = "Al 1 ",
                        .pass_counter = &t.nalw1,
                        .scatter_counter = &t.nscalw1,
                        .thtot_label = " Al thtot "};
  if (!step.slab(al1, al_window(0.1))) return false;

  const element_row guide{.edif_label = " Edif/scatflg GUIDE",
                          .rotation = rotation_rule::element,
                          .pltot_label = "guide ",
                          .pass_counter = &t.ninguide,
                          .thtot_label = " guide thtot ",
                          .ladder = 1};
  const pipe_row guide_pipe{1, pipe_walls, &t.nbxguide, &t.nbyguide, &t.nscguide,
                            " 4+ Guide xBounces ", " 4+ Guide yBounces ", " 5+ Guide Scatters "};
  if (!step.pipe(guide, guide_pipe, guide_hooks{{}, hb, t})) return false;

  const element_row al2{.edif_label = " Edif/alflg Al 2",
                        .low_energy = "All en<1, en=1e-6",
                        .pltot_label = "Al 2 ",
                        .pass_counter = &t.nalw2,
                        .scatter_counter = &t.nscalw2,
                        .thtot = thtot_form::D,
                        .thtot_label = " Al thtot "};
  if (!step.slab(al2, al_window(0.2))) return false;

  // The two 0.12 cm windows of the input coil share their settings.
  const element_row al_input{.edif_label = " Edif/alflg Al 3",
                             .pltot_label = "Al input ",
                             .thtot_label = " Al out thtot "};
  if (!step.slab(al_input, al_window(0.12))) return false;

  // The input coil's own th_del is not added.
  const element_row incoil{.edif_label = " Edif/scatflg INPUT",
                           .pltot_label = "incoil ",
                           .thtot_label = " incoil thtot ",
                           .ladder = 2};
  const pipe_row incoil_pipe{2, pipe_walls, &t.nbxincoil, &t.nbyincoil, &t.nscincoil,
                             " 4+ Incoil xBounces ", " 4+ Incoil yBounces ",
                             " 5+ Incoil Scatters "};
  if (!step.pipe(incoil, incoil_pipe, incoil_hooks{{}, hb, t})) return false;

  // The same al_input row as the first 0.12 cm window is used here. Because it has no counters,
  // neither window adds to a tally.
  if (!step.slab(al_input, al_window(0.12))) return false;

  const element_row gap1{.edif_label = " Edif/airflg Al 3",
                         .pltot_label = "gap 1 ",
                         .thtot_label = " thtot "};
  if (!step.slab(gap1, air_gap(5.0), incoil_flux_hooks{{}, hb, t})) return false;

  const element_row gap2{.edif_label = " Edif/airflg AIR in/tar",
                         .pltot_label = "gap 1 ",
                         .thtot_label = " thtot "};
  if (!step.slab(gap2, air_gap(5.0), target_entry_hooks{{}, hb})) return false;

  // nwetar counts after the thtot warning, with xtarin.
  const element_row al_entrance{.edif_label = " Edif/alflg Al 3",
                                .low_energy = "Al2 en<1, en=1e-6",
                                .pltot_label = "Al 3 ",
                                .thtot_label = " Al thtot "};
  // The entrance window's result is the function's result.
  return step.slab(al_entrance, al_window(0.35), entrance_window_hooks{{}, t});
}

}  // namespace driver
