/*
 * Transports a neutron through one helium pipe section. The section number fixes the length, and
 * the entry state is copied. The tally counters and zpipe_end are set before the neutron enters
 * the channel. segment_loop then steps the flight, with SCATB as the collision kernel and no spin
 * rotation.
 */
#include "physics/beampipe.h"

#include <stdexcept>
#include <string>

#include "physics/segment.h"
#include "physics/segment_loop.h"

namespace physics {

double pipe_length(std::int32_t iguide) {
  switch (iguide) {
    case 1: return 111.0;  // guide
    case 2: return 89.0;   // input coil
    case 3: return 125.0;  // output coil
  }
  throw std::invalid_argument("BEAMPIPE: pipe section iguide = " + std::to_string(iguide) +
                              " is not 1, 2 or 3");
}

void BEAMPIPE(const std::int32_t& iguide, const neutron_state& in, const aperture& walls,
              double& zpipe_end, neutron_state& out, region_tally& tally,
              ranlux::uniform_source& rng) {
  const std::int32_t section = iguide;
  const double length = pipe_length(section);
  // Copied before out is written, because in and out may be the same object.
  const neutron_state entry = in;

  const double lambda = wavelength_from_energy(entry.en);
  // Start values shared by reference between the kernel and segment_loop.
  double xsig = -1.0e6;
  double ts = -1.0e6;
  tally.nscat = 0;
  tally.th_del = 0.0;
  tally.nbx = 0;
  tally.nby = 0;
  const double thc = lambda * 0.00346;
  const double z_end = entry.z + length;
  zpipe_end = z_end;

  // A neutron that fails to enter leaves with zpipe_end and the zeroed counters already written.
  if (!enter_channel(entry, walls, out, tally)) return;

  const aperture w = walls;
  auto kernel = [&](segment& seg, bool& lost) {
    SCATB(section, seg, w, z_end, xsig, ts, lambda, lost, rng);
  };
  // The pipes lie outside the target field: the uniform-field rotation with
  // field factor 0.0, i.e. nothing.
  auto no_rotation = [](double, double, double, double, double, double, double) {
    return 0.0;
  };
  segment_loop(segment_rules{.count_reflections = true}, entry, z_end, thc, xsig, kernel,
               no_rotation, out, tally);
}

}  // namespace physics
