// The element step: how the driver runs one beamline element. Hand the entry
// state to the element routine, test the exit for a lost neutron, note the
// collision flag, check the energy against it, add path length and spin
// rotation, warn about implausible totals, then the element's own counters
// and histograms.
//
// Every element is a row of settings (element_row, plus slab_row or pipe_row)
// and, where it has steps of its own, a hooks struct whose members run at
// fixed points of the step. The slabs, the pipes and the mirror channel run
// the same building blocks, each in its own order.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "driver/run_state.h"
#include "physics/transport.h"
#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace driver {

// The element routines a stage calls. Behind an interface so that a test can
// hand the driver an exit state of its choosing.
class element_routines {
 public:
  virtual ~element_routines() = default;
  // Slabs of thickness thick [cm] between the aperture bounds [cm].
  virtual void AIRGAP(const physics::neutron_state& in, const physics::aperture& ap, double thick,
                      physics::neutron_state& out, bool& airflg) = 0;
  virtual void ALWINDOW(const physics::neutron_state& in, const physics::aperture& ap,
                        double thick, physics::neutron_state& out, bool& alflg) = 0;
  // Beam pipe section iguide between the wall planes [cm]; zpipe_end [cm].
  virtual void BEAMPIPE(std::int32_t iguide, const physics::neutron_state& in,
                        const physics::aperture& walls, double& zpipe_end,
                        physics::neutron_state& out, physics::region_tally& tally) = 0;
  // Mirror channel; leaves out.en as it was.
  virtual void SM(const physics::neutron_state& in, physics::neutron_state& out) = 0;
  // Spin rotation [mrad] of the straight leg (x1,y1,z1) -> (x2,y2,z2) [cm] at
  // energy en [meV], with the field table taken relative to ztar [cm].
  virtual double ROTATION(double en, double x1, double y1, double z1, double x2, double y2,
                          double z2, double ztar) = 0;
};

// The physics routines on the run's RANLUX stream and field table.
class physics_routines final : public element_routines {
 public:
  physics_routines(ranlux::uniform_source& rng, const physics::field_table& field)
      : rng_(rng), field_(field) {}
  void AIRGAP(const physics::neutron_state& in, const physics::aperture& ap, double thick,
              physics::neutron_state& out, bool& airflg) override;
  void ALWINDOW(const physics::neutron_state& in, const physics::aperture& ap, double thick,
                physics::neutron_state& out, bool& alflg) override;
  void BEAMPIPE(std::int32_t iguide, const physics::neutron_state& in,
                const physics::aperture& walls, double& zpipe_end, physics::neutron_state& out,
                physics::region_tally& tally) override;
  void SM(const physics::neutron_state& in, physics::neutron_state& out) override;
  double ROTATION(double en, double x1, double y1, double z1, double x2, double y2, double z2,
                  double ztar) override;

 private:
  ranlux::uniform_source& rng_;
  const physics::field_table& field_;
};

// Where an element's spin rotation comes from.
enum class rotation_rule {
  uniform_field,  // the uniform-field formula with the row's field factor
  element,        // the th_del the element routine returned
  field_table,    // ROTATION of the straight leg, relative to ztar
};

enum class pltot_form {
  none,
  label,   // label, pltot
  points,  // label, pltot, entry point, exit point
};

// The line sets of the thtot warning.
enum class thtot_form {
  none,
  A,  // label, thtot, ",  pl_del ", pl_del / " en ", en, ",  pltot ", pltot / " z ", z
  B,  // " thtot ", thtot, ",  pltot ", pltot / " en0 ", en0, ",  en ", en / " thxy01", angles
  C,  // " thtot ", thtot, ",  pl_del ", pl_del / " en ", en, ",  pltot ", pltot
  D,  // as A with ", pl_del " and ", pltot "
};

// The settings of one element. Labels are printed with all their blanks.
struct element_row {
  bool first = false;                // first element of the event: no copy of exit to entry
  const char* edif_label = nullptr;  // Edif line label (the mirror channel has no flag)
  const char* low_energy = nullptr;  // message of the low-energy correction, if any
  rotation_rule rotation = rotation_rule::uniform_field;
  double field_factor = 0.0;         // f of the uniform-field rotation
  bool adds_pltar = false;           // pl_del also counts as target-region path
  pltot_form pltot = pltot_form::label;
  const char* pltot_label = nullptr;
  double* pass_counter = nullptr;     // + 1.0 right after the pltot warning
  double* scatter_counter = nullptr;  // + 1.0 when the flag is set
  thtot_form thtot = thtot_form::A;
  const char* thtot_label = nullptr;  // forms A and D
  int ladder = 0;                     // bounce-ladder steps after the thtot warning (last 0..3)
};

enum class slab_material { air, aluminium };

struct slab_row {
  slab_material material;
  double thick;  // [cm]
};

// Every slab sees the aperture +-6 cm.
inline constexpr physics::aperture slab_aperture{-6.0, 6.0, -6.0, 6.0};
inline constexpr slab_row air_gap(double thick) { return {slab_material::air, thick}; }
inline constexpr slab_row al_window(double thick) { return {slab_material::aluminium, thick}; }

// A beam pipe with its reflection and collision tallies and console labels.
struct pipe_row {
  std::int32_t iguide;                  // section handed to BEAMPIPE
  physics::aperture walls;              // [cm]; a hook may choose others
  std::array<std::int32_t, 4>* nbx;     // exits with 0..3 x reflections
  std::array<std::int32_t, 4>* nby;     // exits with 0..3 y reflections
  std::int32_t* nsc;                    // collisions
  const char* xbounces;                 // " 4+ ... xBounces "
  const char* ybounces;                 // " 4+ ... yBounces "
  const char* scatters;                 // " 5+ ... Scatters "
};

class element_step;

// The points where an element's own steps run. An element's hooks struct
// derives from this and hides the members it needs. A bool member returning
// false drops the neutron.
struct no_hooks {
  bool channel(element_step&, physics::aperture&) { return true; }  // pipes, before the call
  void after_call(element_step&) {}      // pipes, before the lost test
  void after_lost(element_step&) {}      // right after the lost test
  void after_edif(element_step&) {}      // slabs, right after the Edif line
  void after_rotation(element_step&) {}  // before the pltot warning
  bool after_pltot(element_step&) { return true; }  // after the pass counter
  bool further(element_step&) { return true; }      // last, after the bounce ladder
};

// Plausibility limits of the totals.
inline constexpr double pltot_limit = 1300.0;  // [cm]
inline constexpr double thtot_limit = 1.0e9;   // [mrad]

class element_step {
 public:
  element_step(textout::line_sink& console, event_state& ev, element_routines& routines)
      : ev(ev), console(console), routines(routines) {}

  event_state& ev;
  textout::line_sink& console;
  element_routines& routines;

  // Outputs of the last pipe call.
  std::int32_t scatflg = 0;  // collisions
  std::int32_t nbx = 0;      // x-wall reflections
  std::int32_t nby = 0;      // y-wall reflections

  // --- Building blocks, in the order of the step.

  // The exit state of the last element becomes the entry state of this one.
  void enter() { ev.entry = ev.exit; }

  // A neutron is lost when the exit x, or else y, holds the lost marker
  // (strictly below -1e5; NaN is not lost).
  bool lost() const { return ev.exit.x < -1.0e5 || ev.exit.y < -1.0e5; }

  void flag(bool set, double* counter) {
    if (counter && set) *counter += 1.0;
    if (set) ev.beamscflg = true;
  }

  // The Edif line when a collision left the energy unchanged or the energy
  // changed without a collision (exact comparison; NaN counts as changed).
  void edif(const char* label, bool flag) {
    const double en0 = ev.entry.en, en = ev.exit.en;
    if ((flag && en0 == en) || (!flag && !(en0 == en))) edif_line(label, flag);
  }
  void edif(const char* label, std::int32_t scatflg) {
    const double en0 = ev.entry.en, en = ev.exit.en;
    if ((scatflg > 0 && en0 == en) || (scatflg == 0 && !(en0 == en))) edif_line(label, scatflg);
  }

  // A negative exit energy is replaced by 1e-7 meV (single precision).
  void low_energy(const char* message);

  // Straight distance from the entry point to the exit point [cm].
  double straight_path() const;

  // thtot += ((pl_del * f) * 0.1) / v, v the speed at the exit energy. A
  // zero, negative or NaN energy has no speed (the guarded square root gives
  // 0); such a neutron adds nothing instead of a NaN or an infinity.
  void uniform_field_rotation(double f);

  void pltot_warning(const element_row& row) {
    if (row.pltot == pltot_form::none || !(ev.pltot > pltot_limit)) return;
    pltot_lines(row);
  }
  void thtot_warning(const element_row& row) {
    if (row.thtot == thtot_form::none || !(std::fabs(ev.thtot) > thtot_limit)) return;
    thtot_lines(row);
  }

  // Reflected: an exit angle is the negated entry angle in either plane
  // (exact; 0.0 counts).
  bool reflects() const {
    return ev.exit.thx == -(ev.entry.thx * 1.0) || ev.exit.thy == -(ev.entry.thy * 1.0);
  }
  // The last `steps` (0..3) steps of the ladder bounce3 <- bounce2 <- bounce1.
  void bounce_ladder(int steps);

  // The pipe entrance: -5 <= x0 <= 5 and -5 <= y0 <= 5 [cm].
  bool pipe_entrance() const {
    const auto& e = ev.entry;
    return -5.0 <= e.x && e.x <= 5.0 && -5.0 <= e.y && e.y <= 5.0;
  }
  // Reflection counts, collisions and their console lines.
  void pipe_counts(const pipe_row& p);

  // --- The element kinds.

  template <class Hooks = no_hooks>
  bool slab(const element_row& row, const slab_row& s, Hooks&& hooks = Hooks{}) {
    if (!row.first) enter();
    bool flg = false;
    if (s.material == slab_material::air) {
      routines.AIRGAP(ev.entry, slab_aperture, s.thick, ev.exit, flg);
    } else {
      routines.ALWINDOW(ev.entry, slab_aperture, s.thick, ev.exit, flg);
    }
    if (lost()) return false;
    hooks.after_lost(*this);
    flag(flg, row.scatter_counter);
    edif(row.edif_label, flg);
    if (row.low_energy) low_energy(row.low_energy);
    hooks.after_edif(*this);
    return finish(row, true, hooks);
  }

  template <class Hooks = no_hooks>
  bool pipe(const element_row& row, const pipe_row& p, Hooks&& hooks = Hooks{}) {
    enter();
    if (!pipe_entrance()) return false;
    physics::aperture walls = p.walls;
    if (!hooks.channel(*this, walls)) return false;
    physics::region_tally t;
    t.pl_del = ev.pl_del;  // kept when the pipe refuses the entrance
    double zpipe_end = 0.0;
    routines.BEAMPIPE(p.iguide, ev.entry, walls, zpipe_end, ev.exit, t);
    scatflg = t.nscat;
    nbx = t.nbx;
    nby = t.nby;
    ev.pl_del = t.pl_del;
    ev.th_del = t.th_del;
    hooks.after_call(*this);
    if (lost()) return false;
    hooks.after_lost(*this);
    pipe_counts(p);
    flag(scatflg > 0, row.scatter_counter);
    edif(row.edif_label, scatflg);
    return finish(row, false, hooks);
  }

  // The mirror channel: no flag and no Edif line.
  template <class Hooks = no_hooks>
  bool mirror(const element_row& row, Hooks&& hooks = Hooks{}) {
    enter();
    routines.SM(ev.entry, ev.exit);
    if (lost()) return false;
    hooks.after_lost(*this);
    return finish(row, true, hooks);
  }

 private:
  // The lines themselves, out of the way of the elements' common path.
  void edif_line(const char* label, bool flag);
  void edif_line(const char* label, std::int32_t scatflg);
  void pltot_lines(const element_row& row);
  void thtot_lines(const element_row& row);

  // Path length, rotation, warnings, pass counter, ladder and further steps.
  template <class Hooks>
  bool finish(const element_row& row, bool straight, Hooks& hooks) {
    if (row.rotation == rotation_rule::field_table) {
      // The leg from entry to exit point at the entry energy.
      const auto& a = ev.entry;
      const auto& b = ev.exit;
      ev.th_del = routines.ROTATION(a.en, a.x, a.y, a.z, b.x, b.y, b.z, ev.ztar);
    }
    if (straight) ev.pl_del = straight_path();
    ev.pltot = ev.pltot + ev.pl_del;
    if (row.adds_pltar) ev.pltar = ev.pltar + ev.pl_del;
    if (row.rotation == rotation_rule::uniform_field) {
      uniform_field_rotation(row.field_factor);
    } else {
      ev.thtot = ev.thtot + ev.th_del;
    }
    hooks.after_rotation(*this);
    pltot_warning(row);
    if (row.pass_counter) *row.pass_counter += 1.0;
    if (!hooks.after_pltot(*this)) return false;
    thtot_warning(row);
    bounce_ladder(row.ladder);
    return hooks.further(*this);
  }
};

// Histogram values and weights go in single precision.
inline float single(double v) { return static_cast<float>(v); }

// 57.295826 in single precision: degrees per radian.
inline constexpr double deg_per_rad = double(57.295826f);

// INT(count + w) for a count and a single-precision weight, the sum formed in
// double precision and truncated toward zero. A sum beyond the 32-bit range
// saturates; a NaN weight leaves the count unchanged.
std::int32_t add_truncated(std::int32_t count, float w);

}  // namespace driver
