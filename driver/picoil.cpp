#include "driver/picoil.h"

#include "driver/element_step.h"
#include "driver/run_context.h"
#include "driver/run_state.h"

namespace driver {

namespace {

// Every element between the targets precesses in the tabulated field and
// belongs to the target region.
constexpr element_row between_targets{.rotation = rotation_rule::field_table,
                                      .adds_pltar = true};

element_row row(const char* edif, pltot_form pltot, const char* pltot_label, thtot_form thtot,
                const char* thtot_label) {
  element_row r = between_targets;
  r.edif_label = edif;
  r.pltot = pltot;
  r.pltot_label = pltot_label;
  r.thtot = thtot;
  r.thtot_label = thtot_label;
  return r;
}

struct angle_hooks : no_hooks {
  hbook::store& hb;
  bool further(element_step& s) {
    const float w = s.ev.wgt;
    hb.HF1(5019, single(s.ev.exit.thx * deg_per_rad), w);
    hb.HF1(5020, single(s.ev.exit.thy * deg_per_rad), w);
    return true;
  }
};

// Behind the second pi-coil window: a neutron that entered it inside one
// beam half and left it outside is dropped; the survivors' accumulated angle
// changes sign, the spin having been turned by pi.
struct flip_hooks : no_hooks {
  bool further(element_step& s) {
    const double x0 = s.ev.entry.x, x = s.ev.exit.x;
    if (-5.0 <= x0 && x0 <= -0.15 && (x > -0.15 || x < -5.0)) return false;
    if (0.15 <= x0 && x0 <= 5.0 && (x > 5.0 || x < 0.15)) return false;
    s.ev.thtot = -s.ev.thtot;
    return true;
  }
};

}  // namespace

bool run_picoil(run_context& ctx, run_state& st) {
  physics_routines routines(*ctx.ranlux_stream, st.startup.field);
  return run_picoil(ctx, st, routines);
}

bool run_picoil(run_context& ctx, run_state& st, element_routines& routines) {
  element_step step(ctx.console, st.event, routines);
  using enum pltot_form;

  const element_row al4 = row(" Edif/alflg Al 4", label, "Al 4 ", thtot_form::A, " Al tar1 thtot ");
  if (!step.slab(al4, al_window(0.15))) return false;

  const element_row pi1 = row(" Edif/alflg Al pi1", points, "Al Pi ", thtot_form::A, " Al out thtot ");
  if (!step.slab(pi1, al_window(0.05))) return false;

  const element_row gap_tar1 = row(" Edif/airflg AIR tar1", none, nullptr, thtot_form::none, nullptr);
  if (!step.slab(gap_tar1, air_gap(4.0), angle_hooks{{}, ctx.hbook})) return false;

  const element_row pi2 = row(" Edif/alflg Al pi2", points, "Al Pi ", thtot_form::A, " Al out thtot ");
  if (!step.slab(pi2, al_window(0.05), flip_hooks{})) return false;

  const element_row gap_tar2 = row(" Edif/airflg AIR tar2", none, nullptr, thtot_form::B, nullptr);
  if (!step.slab(gap_tar2, air_gap(4.0))) return false;

  const element_row al5 = row(" Edif/alflg Al 5", label, "Al 5 ", thtot_form::A, " Al thtot ");
  return step.slab(al5, al_window(0.15));
}

}  // namespace driver
