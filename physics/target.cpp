/*
 * Carries a neutron through the liquid half of a target cell. TARGET first resets the tally fields
 * it owns, then lets enter_channel reject a neutron outside the walls at the entrance. After that
 * it hands segment_loop two pieces: a collision kernel (SCATT, fed the pre-drawn q and the S(q,w)
 * path) and a spin rotation for each straight leg, taken from the field table relative to ztar.
 */
#include "physics/field.h"
#include "physics/scatt.h"
#include "physics/segment_loop.h"
#include "physics/target_cells.h"

namespace physics {

void TARGET(const double& q, const neutron_state& in, const double& xmin, const double& xmax,
            const double& ztar, neutron_state& out, region_tally& tally,
            const field_table& field, ranlux::uniform_source& rng, hbook::store& store,
            std::string_view sqw_path) {
  // The copy keeps the entry values readable while `out`, which may be the same object as `in`, is
  // being written.
  const neutron_state entry = in;
  const double qt = q;
  const double ref = ztar;
  const aperture walls{xmin, xmax, -5.0, 5.0};

  const double lambda = wavelength_from_energy(entry.en);
  const double thc = lambda * 0.00346;
  // -1e6 is the "no collision" value of xsig and thscat; nscat, nseg and th_del start from zero.
  tally.xsig = -1.0e6;
  tally.thscat = -1.0e6;
  tally.nscat = 0;
  tally.nseg = 0;
  tally.th_del = 0.0;
  const double z_end = entry.z + cell_length;

  // A rejected neutron returns here with the tally already reset.
  if (!enter_channel(entry, walls, out, tally)) return;

  // The kernel writes its cross section and scattering angle straight into
  // the tally.
  auto kernel = [&](segment& seg, bool& lost) {
    SCATT(qt, seg, walls, z_end, tally.xsig, tally.thscat, lambda, lost, rng, store, sqw_path);
  };
  auto leg_rotation = [&](double en, double x1, double y1, double z1, double x2, double y2,
                          double z2) { return ROTATION(field, en, x1, y1, z1, x2, y2, z2, ref); };
  segment_loop(segment_rules{.count_segments = true}, entry, z_end, thc, tally.xsig, kernel,
               leg_rotation, out, tally);
}

}  // namespace physics
