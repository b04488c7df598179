/*
 * Carries a neutron through one empty target cell of length cell_length, between x walls xmin and
 * xmax and y walls at +-5 cm. Like BEAMPIPE, it copies the entry state, resets nscat and th_del,
 * enters the channel and runs segment_loop. Here the kernel is SCATE, and each leg's rotation
 * comes from ROTATION over the field table, referred to ztar.
 */
#include "physics/field.h"
#include "physics/segment.h"
#include "physics/segment_loop.h"
#include "physics/target_cells.h"

namespace physics {

void EMPTY(const neutron_state& in, const double& xmin, const double& xmax, const double& ztar,
           neutron_state& out, region_tally& tally, const field_table& field,
           ranlux::uniform_source& rng) {
  const neutron_state entry = in;
  const double ref = ztar;
  const aperture walls{xmin, xmax, -5.0, 5.0};

  const double lambda = wavelength_from_energy(entry.en);
  const double thc = lambda * 0.00346;
  double xsig = -1.0e6;
  double ts = -1.0e6;
  tally.nscat = 0;
  tally.th_del = 0.0;
  const double z_end = entry.z + cell_length;

  if (!enter_channel(entry, walls, out, tally)) return;

  auto kernel = [&](segment& seg, bool& lost) {
    SCATE(seg, walls, z_end, xsig, ts, lambda, lost, rng);
  };
  auto leg_rotation = [&](double en, double x1, double y1, double z1, double x2, double y2,
                          double z2) { return ROTATION(field, en, x1, y1, z1, x2, y2, z2, ref); };
  segment_loop(segment_rules{}, entry, z_end, thc, xsig, kernel, leg_rotation, out, tally);
}

}  // namespace physics
