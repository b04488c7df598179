#include <bit>
#include <cmath>
#include <cstdint>

#include "physics/detector.h"
#include "textout/textout.h"

namespace physics {

void NHE3(std::span<const double> /*alamspec*/, std::span<const double> /*nspec*/) {
  // Layer boundaries along the depth of the detector gas [cm].
  static constexpr float depth[5] = {0.0f, 2.385f, 6.195f, 13.815f, 25.245f};
  constexpr double density = 5.9179998424951915e-06;  // 3He atoms per barn cm

  const std::uint64_t neg_zero_bits = std::bit_cast<std::uint64_t>(-0.0);
  const double exp_neg_zero = std::exp(-0.0);

  double layer[4] = {0.0, 0.0, 0.0, 0.0};
  double weight = 0.0;
  for (int m = 1; m <= 1000; ++m) {
    const double lambda = m * double(0.016f);  // [A]
    // Speed of the wavelength [m/s]: h / (m_n lambda), m_n in kg times 1e-10 m/A.
    const double vm = 6.626e-34 / (lambda * 1.674760022360444e-37);
    const double x = 12398.4105986 / lambda;
    const double e = x * x / 1879000000.0;                // [eV]
    const double sigma = 823.94189 * std::pow(e, -0.50345);  // absorption [barn], 1/v law
    const double mu = -sigma * density;                   // [1/cm], negative

    // Maxwellian-shaped spread of speeds about vm; the cross section scales
    // as 1/v, so the attenuation coefficient at speed v is mu vm / v.
    double a[4] = {0.0, 0.0, 0.0, 0.0};
    double wm = 0.0;
    for (int iv = 20; iv <= 1075; ++iv) {
      const double v = iv;
      const double c = mu * vm / v;
      const double w = v * v * std::exp(-(v * v) / (vm * vm));
      double transmitted[5];
      // The front face: c is finite and negative, so c * 0 is -0.0 every
      // time, and its exponential is the one worked out before the loops.
      const double front = c * double(depth[0]);
      transmitted[0] = std::bit_cast<std::uint64_t>(front) == neg_zero_bits ? exp_neg_zero
                                                                             : std::exp(front);
      for (int k = 1; k < 5; ++k) transmitted[k] = std::exp(c * double(depth[k]));
      for (int k = 0; k < 4; ++k) a[k] += (transmitted[k] - transmitted[k + 1]) * w;
      wm += w;
    }
    for (int k = 0; k < 4; ++k) layer[k] += a[k];
    weight += wm;
  }

  double percent[4];
  for (int k = 0; k < 4; ++k) percent[k] = layer[k] / weight * 100.0;

  using namespace textout;
  auto& con = console();
  write(con, free_line());
  write(con, free_line().t("3He Detector absorption"));
  con.put_line(fmt_x(3) + " j  z-position(cm)   current??   abs.ratio  ");
  for (int k = 0; k < 4; ++k) {
    con.put_line(fmt_x(2) + fmt_i(k + 1, 3) + fmt_x(4) + fmt_f(depth[k + 1], 6, 2) + fmt_x(10) +
                 fmt_f(percent[k], 6, 2) + fmt_x(5) + fmt_f(percent[k] / percent[0], 6, 2));
  }
  con.put_line(fmt_x(10) + "Total Current " + fmt_x(1) +
               fmt_f(percent[0] + percent[1] + percent[2] + percent[3], 6, 2));
}

}  // namespace physics
