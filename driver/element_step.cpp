#include "driver/element_step.h"

#include <limits>

#include "physics/beampipe.h"
#include "physics/field.h"
#include "physics/slab.h"
#include "physics/sm.h"

namespace driver {

using textout::free_line;

void physics_routines::AIRGAP(const physics::neutron_state& in, const physics::aperture& ap,
                              double thick, physics::neutron_state& out, bool& airflg) {
  physics::AIRGAP(in, ap, thick, out, airflg, rng_);
}

void physics_routines::ALWINDOW(const physics::neutron_state& in, const physics::aperture& ap,
                                double thick, physics::neutron_state& out, bool& alflg) {
  physics::ALWINDOW(in, ap, thick, out, alflg, rng_);
}

void physics_routines::BEAMPIPE(std::int32_t iguide, const physics::neutron_state& in,
                                const physics::aperture& walls, double& zpipe_end,
                                physics::neutron_state& out, physics::region_tally& tally) {
  physics::BEAMPIPE(iguide, in, walls, zpipe_end, out, tally, rng_);
}

void physics_routines::SM(const physics::neutron_state& in, physics::neutron_state& out) {
  physics::SM(in, out);
}

double physics_routines::ROTATION(double en, double x1, double y1, double z1, double x2,
                                  double y2, double z2, double ztar) {
  return physics::ROTATION(field_, en, x1, y1, z1, x2, y2, z2, ztar);
}

void element_step::edif_line(const char* label, bool flag) {
  textout::write(console, free_line().t(label).l(flag).d(ev.entry.en).d(ev.exit.en));
}

void element_step::edif_line(const char* label, std::int32_t scatflg) {
  textout::write(console, free_line().t(label).i(scatflg).d(ev.entry.en).d(ev.exit.en));
}

void element_step::low_energy(const char* message) {
  if (ev.exit.en < 0.0) {
    textout::write(console, free_line().t(message));
    ev.exit.en = double(1.0e-7f);
  }
}

double element_step::straight_path() const {
  const auto& a = ev.entry;
  const auto& b = ev.exit;
  const double dz = b.z - a.z, dx = b.x - a.x, dy = b.y - a.y;
  return physics::RSQRT(dz * dz + (dx * dx + dy * dy));
}

void element_step::uniform_field_rotation(double f) {
  // Precession in a uniform field: angle = field factor * time of flight,
  // the time being pl_del over the speed sqrt(2 en / m).
  // en * 2.0 is the same product as 2 * en: the remembered speed is this
  // very square root.
  const double v = physics::remembered_speed(ev.exit.en);
  if (v == 0.0) return;
  ev.thtot = ev.thtot + ((ev.pl_del * f) * double(0.1f)) / v;
}

void element_step::pltot_lines(const element_row& row) {
  free_line line;
  line.t(row.pltot_label).d(ev.pltot);
  if (row.pltot == pltot_form::points) {
    const auto& a = ev.entry;
    const auto& b = ev.exit;
    line.d(a.x).d(a.y).d(a.z).d(b.x).d(b.y).d(b.z);
  }
  textout::write(console, line);
}

void element_step::thtot_lines(const element_row& row) {
  const auto& a = ev.entry;
  const auto& b = ev.exit;
  switch (row.thtot) {
    case thtot_form::A:
    case thtot_form::D: {
      const bool a_form = row.thtot == thtot_form::A;
      textout::write(console, free_line()
                                  .t(row.thtot_label)
                                  .d(ev.thtot)
                                  .t(a_form ? ",  pl_del " : ", pl_del ")
                                  .d(ev.pl_del));
      textout::write(console,
                     free_line().t(" en ").d(b.en).t(a_form ? ",  pltot " : ", pltot ").d(ev.pltot));
      textout::write(console, free_line().t(" z ").d(b.z));
      break;
    }
    case thtot_form::B:
      textout::write(console, free_line().t(" thtot ").d(ev.thtot).t(",  pltot ").d(ev.pltot));
      textout::write(console, free_line().t(" en0 ").d(a.en).t(",  en ").d(b.en));
      textout::write(console, free_line().t(" thxy01").d(a.thx).d(a.thy).d(b.thx).d(b.thy));
      break;
    case thtot_form::C:
      textout::write(console, free_line().t(" thtot ").d(ev.thtot).t(",  pl_del ").d(ev.pl_del));
      textout::write(console, free_line().t(" en ").d(b.en).t(",  pltot ").d(ev.pltot));
      break;
    case thtot_form::none:
      break;
  }
}

void element_step::bounce_ladder(int steps) {
  if (steps <= 0) return;
  const bool r = reflects();
  if (steps >= 3 && ev.bounce1 && ev.bounce2 && r) ev.bounce3 = true;
  if (steps >= 2 && ev.bounce1 && r) ev.bounce2 = true;
  if (r) ev.bounce1 = true;
}

void element_step::pipe_counts(const pipe_row& p) {
  if (nbx >= 0 && nbx <= 3) (*p.nbx)[nbx] += 1;
  if (nby >= 0 && nby <= 3) (*p.nby)[nby] += 1;
  if (nbx > 3) textout::write(console, free_line().t(p.xbounces).i(nbx));
  if (nby > 3) textout::write(console, free_line().t(p.ybounces).i(nby));
  *p.nsc += scatflg;
  if (scatflg >= 5) textout::write(console, free_line().t(p.scatters).i(scatflg));
}

std::int32_t add_truncated(std::int32_t count, float w) {
  const double sum = double(count) + double(w);
  if (sum != sum) return count;
  constexpr double hi = double(std::numeric_limits<std::int32_t>::max());
  constexpr double lo = double(std::numeric_limits<std::int32_t>::min());
  if (sum >= hi) return std::numeric_limits<std::int32_t>::max();
  if (sum <= lo) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

}  // namespace driver
