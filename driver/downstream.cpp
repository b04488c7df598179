#include "driver/downstream.h"

#include <cmath>

#include "driver/element_step.h"
#include "driver/run_context.h"
#include "driver/run_state.h"

namespace driver {

namespace {

// Field factor of the two windows that still see the uniform field of the
// target region: 18.324718 * 0.1 as a double product.
constexpr double window_field = 18.324718 * 0.1;
static_assert(window_field == 1.8324718000000002);

// Flux weight of the 2-D flux histograms: 4.076e12 / 1e7 per unit of weight.
double flux_weight(float wgt) { return (double(wgt) * double(4.076e12f)) / double(1.0e7f); }

// The output coil: one channel per beam half, chosen at its entrance.
struct outcoil_hooks : no_hooks {
  hbook::store& hb;
  downstream_tallies& t;
  bool east = false;  // the x < 0 channel

  bool channel(element_step& s, physics::aperture& walls) {
    const double x0 = s.ev.entry.x;
    if (-5.0 <= x0 && x0 <= -0.15) {
      east = true;
      walls = {-5.0, -0.15, -5.0, 5.0};
      return true;
    }
    if (0.15 <= x0 && x0 <= 5.0) {
      east = false;
      walls = {0.15, 5.0, -5.0, 5.0};
      return true;
    }
    return false;  // septum gap
  }
  void after_call(element_step& s) {
    const double x0 = s.ev.entry.x, x = s.ev.exit.x;
    if (x > -1.0e5 && x0 * x < 0) {
      textout::write(s.console, textout::free_line()
                                    .t(east ? " Outcoil Crossover " : "Outcoil Crossover ")
                                    .d(x0)
                                    .d(x));
    }
  }
  void after_lost(element_step& s) {
    const auto& e = s.ev.exit;
    hb.HF1(5, single(e.x), s.ev.wgt);
    hb.HF2(3333, single(e.x), single(e.y), s.ev.wgt);
  }
  bool further(element_step& s) {
    t.capfout += 5.0 / physics::RSQRT(s.ev.exit.en);
    return true;
  }
};

// The 10.0 cm gap behind the output coil.
struct outcoil_flux_hooks : no_hooks {
  hbook::store& hb;
  downstream_tallies& t;
  void after_edif(element_step& s) {
    const double x = s.ev.exit.x, y = s.ev.exit.y;
    const double w = double(s.ev.wgt);
    t.woutcoil += w;
    if (-5.0 < x && x < -0.15) t.woutcoilE += w;
    if (0.15 < x && x < 5.0) t.woutcoilW += w;
    t.fluxout += ((w / 9.7) / 10.0) / 1.0e7;  // over the 9.7 cm x 10 cm exit
    if (x * x + y * y <= 0.390625) t.fluxoutc += ((w / 3.14159) / 0.390625) / 1.0e7;
  }
  bool further(element_step& s) {
    const double x = s.ev.exit.x, y = s.ev.exit.y;
    const float wgt = s.ev.wgt;
    hb.HF2(3333, single(x), single(y), single(flux_weight(wgt)));
    const float strip =
        single((((double(wgt) * double(4.076e12f)) / double(0.9976f)) / double(1.0e7f)) *
               double(0.02f));
    if (-0.5 <= y && y <= 0.5) hb.HF1(445, single(x), strip);
    if (std::fabs(x + double(0.9f)) <= 0.5) hb.HF1(446, single(y), strip);
    return true;
  }
};

struct mirror_hooks : no_hooks {
  hbook::store& hb;
  downstream_tallies& t;
  void after_lost(element_step& s) {
    t.ndethits = add_truncated(t.ndethits, s.ev.wgt);
    hb.HF1(6, single(s.ev.exit.x), 1.0f);
  }
};

// The 10.0 cm gap in front of the detector, with the detector aperture cut.
struct detector_gap_hooks : no_hooks {
  downstream_tallies& t;
  bool after_pltot(element_step& s) {
    const double x = s.ev.exit.x, y = s.ev.exit.y;
    if (s.ev.pltot > pltot_limit) return false;
    if (x * x + y * y > 50.41) return false;  // outside the 7.1 cm disc
    const double w = double(s.ev.wgt);
    t.wdetin += w;
    t.fluxdet += ((w / 3.14159) / 50.41) / 1.0e7;
    if (x * x + y * y <= 0.390625) t.fluxdetc += ((w / 3.14159) / 0.390625) / 1.0e7;
    return true;
  }
  bool further(element_step& s) {
    const auto& e = s.ev.exit;
    if (-1.0 < e.y && e.y < 1.0 && -1.0 < e.x && e.x < 1.0 && -0.1 < e.thy && e.thy < 0.1 &&
        -0.1 < e.thx && e.thx < 0.1) {
      t.zpsmdet = e.z;
    }
    t.capfdet += 5.0 / physics::RSQRT(e.en);
    return true;
  }
};

}  // namespace

bool run_downstream(run_context& ctx, run_state& st) {
  physics_routines routines(*ctx.ranlux_stream, st.startup.field);
  return run_downstream(ctx, st, routines);
}

bool run_downstream(run_context& ctx, run_state& st, element_routines& routines) {
  downstream_tallies& t = st.downstream;
  hbook::store& hb = ctx.hbook;
  element_step step(ctx.console, st.event, routines);

  // The last path inside the target region.
  const element_row al6{.edif_label = " Edif/alflg Al 6",
                        .field_factor = window_field,
                        .adds_pltar = true,
                        .pltot_label = "Al 6 ",
                        .thtot_label = " Al tar2 thtot "};
  if (!step.slab(al6, al_window(0.35))) return false;

  const element_row gap3{.edif_label = " Edif/airflg AIR tar/out",
                         .pltot_label = "gap 3 ",
                         .thtot_label = " thtot "};
  if (!step.slab(gap3, air_gap(13.0))) return false;

  const element_row al_outcoil_in{.edif_label = " Edif/alflg Al outcoil in",
                                  .field_factor = window_field,
                                  .pltot_label = "Al output ",
                                  .thtot_label = " Al out thtot "};
  if (!step.slab(al_outcoil_in, al_window(0.12))) return false;

  // The output coil's own th_del is not added.
  const element_row outcoil{.edif_label = " Edif/scatflg INPUT",
                            .pltot_label = "out coil ",
                            .thtot = thtot_form::C,
                            .ladder = 3};
  const pipe_row outcoil_pipe{3,
                              {-5.0, 5.0, -5.0, 5.0},
                              &t.nbxoutcoil,
                              &t.nbyoutcoil,
                              &t.nscoutcoil,
                              " 4+ Outcoil xBounces ",
                              " 4+ Outcoil yBounces ",
                              " 5+ Outcoil Scatters "};
  if (!step.pipe(outcoil, outcoil_pipe, outcoil_hooks{{}, hb, t})) return false;

  const element_row al_outcoil{.edif_label = " Edif/alflg Al outcoil",
                               .pltot_label = "Al output ",
                               .thtot_label = " Al out thtot "};
  if (!step.slab(al_outcoil, al_window(0.12))) return false;

  const element_row gap5{.edif_label = " Edif/airflg Al 3",
                         .pltot_label = "gap 5 ",
                         .thtot_label = " thtot "};
  if (!step.slab(gap5, air_gap(10.0), outcoil_flux_hooks{{}, hb, t})) return false;

  // The mirror channel keeps the energy it was entered with.
  const element_row asm_channel{.pltot_label = "ASM ", .thtot_label = " ASM thtot ", .ladder = 3};
  if (!step.mirror(asm_channel, mirror_hooks{{}, hb, t})) return false;

  const element_row gap6{.edif_label = " Edif/airflg Al 3",
                         .pltot_label = "gap 6 ",
                         .thtot_label = " thtot "};
  if (!step.slab(gap6, air_gap(10.0), detector_gap_hooks{{}, t})) return false;

  const element_row al7{.edif_label = " Edif/alflg Al 7",
                        .pltot_label = "Al 7 ",
                        .thtot_label = " Al out thtot "};
  return step.slab(al7, al_window(0.3175));
}

}  // namespace driver
