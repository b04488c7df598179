#include "physics/scatt.h"

#include "physics/collision.h"
#include "physics/helium_tables.h"
#include "physics/sqw_slice.h"
#include "textout/textout.h"

namespace physics {

namespace {

// Density factor and density [g/cm3] of the liquid at temp_he: the same for
// every segment, so they are looked up once.
struct liquid_density {
  double f = 0.0, rho = 0.0;
};

const liquid_density& liquid_at_temp_he() {
  static const liquid_density d = [] {
    liquid_density l;
    NDEN(temp_he, l.f);
    HEDEN(temp_he, l.rho);
    return l;
  }();
  return d;
}

}  // namespace

void SCATT(const double& q, segment& seg, const aperture& walls, const double& z_end,
           double& xsig, double& ts, const double& lambda, bool& lost,
           ranlux::uniform_source& rng, hbook::store& store, std::string_view sqw_path) {
  lost = false;
  const neutron_state& s = seg.in;
  const reflectivities refl = wall_reflectivities(s.thx, s.thy, lambda);
  const direction dir = direction_of(s.thx, s.thy);

  VANTREL(temp_he, s.en, xsig);
  const double f = liquid_at_temp_he().f;      // density factor of the flight
  const double rho = liquid_at_temp_he().rho;  // [g/cm3]
  const double n = rho * 0.6022 / 4.0;  // atoms per barn cm (Avogadro / molar mass)

  float xi[4];  // flight, azimuth, not used, reflection test
  rng.RANLUX(xi, 4);

  double dz;
  if (!fly_to_collision(seg, dir, double(xi[0]), n * xsig * f, walls, z_end, dz)) {
    finish_without_collision(seg, dir, walls, z_end, refl, double(xi[3]), lost);
    return;
  }
  seg.nscat = 1;
  const double w = draw_sqw_slice(store, q, sqw_path);  // [1/ps]
  const double k = wave_number_from_energy(s.en);
  const double ep = energy_after_transfer(s.en, w);
  if (ep < 0.01) {
    textout::write(textout::console(), textout::free_line().t(" Scatt  tar, ep<0.01 ").d(ep));
    lost = true;
    return;
  }
  // Polar angle from the momentum transfer: q^2 = k^2 + k'^2 - 2 k k' cos ts.
  // A q the two wave numbers cannot close is a full forward or backward turn.
  const double kp = wave_number_from_energy(ep);
  double c = (kp * kp + k * k - q * q) / (k * 2.0 * kp);
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  const double ps = two_pi_5 * double(xi[1]);
  ts = std::acos(c);
  if (ep <= 0.01) {
    textout::write(textout::console(), textout::free_line().t(" ep < 0.01:").d(ep));
    lost = true;
    return;
  }
  const new_direction d = update_direction(dir.trig, ts, ps, true);
  finish_segment(seg.xs, seg.ys, seg.zs, d.thx, d.thy, ep, z_end - s.z - dz, walls, z_end, refl,
                 double(xi[3]), seg.out, lost);
}

}  // namespace physics
