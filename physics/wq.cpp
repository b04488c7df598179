#include "physics/library_extras.h"
#include "physics/table_interp.h"
#include "physics/transport.h"
#include "textout/textout.h"

namespace physics {

namespace {
// Dispersion of superfluid helium: q [1/A] in steps of 0.1, w [1/ps].
constexpr float q_tab[37] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f,
                             1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f,
                             2.0f, 2.1f, 2.2f, 2.3f, 2.4f, 2.5f, 2.6f, 2.7f, 2.8f, 2.9f,
                             3.0f, 3.1f, 3.2f, 3.3f, 3.4f, 3.5f, 3.6f};
constexpr float w_tab[37] = {
    0.0f,      0.235735f, 0.484567f, 0.739947f, 0.969134f, 1.198321f, 1.407863f, 1.538827f,
    1.656695f, 1.722177f, 1.774562f, 1.807303f, 1.800755f, 1.768014f, 1.695984f, 1.597761f,
    1.466797f, 1.342381f, 1.211417f, 1.139387f, 1.172128f, 1.30964f,  1.52573f,  1.774562f,
    2.029942f, 2.154358f, 2.226388f, 2.265677f, 2.29187f,  2.318063f, 2.337707f, 2.357352f,
    2.376997f, 2.396641f, 2.403189f, 2.409738f, 2.416286f};

// Lowers wp until a neutron of energy en and wave number ko can transfer it
// at momentum q, i.e. until q > |ko - k'|.
void lower_until_allowed(const double& q, double& wp, const double& en, const double& ko) {
  const double d = wp / 20.0;
  for (;;) {
    if (wp < 0.0) {
      wp = 0.0;
      textout::write(textout::console(), textout::free_line().t(" setting wp=0").d(d));
      return;
    }
    const double ep = en - 0.6582122 * wp;
    if (ep >= 0.0) {
      const double kp = RSQRT(0.2090815502 * ep) / 0.6582122;
      const double kp2 = 0.2090815502 * ep / 0.43324330022884006;
      if (q * q - ko * ko > kp2 - 2.0 * ko * kp) return;
    }
    // A step that no longer lowers wp (wp = 0 at q = 0, or a denormal wp)
    // would repeat forever: end as at the bottom of the ladder.
    if (wp - d == wp) {
      wp = 0.0;
      textout::write(textout::console(), textout::free_line().t(" setting wp=0").d(d));
      return;
    }
    wp = wp - d;
  }
}
}  // namespace

void WQ(const double& q, double& wp, const double& en, const double& ko, const float& rsign) {
  if (q >= double(3.6f)) {
    wp = w_tab[36];
  } else {
    for (int i = 0; i < 36; ++i) {
      if (q < 0.0) {
        textout::write(textout::console(), textout::free_line()
                                               .i(i + 1)
                                               .d(q)
                                               .r(q_tab[0])
                                               .r(q_tab[36])
                                               .t(" The value is out of range ... wq code"));
        wp = w_tab[0];
      } else {
        interp_interval(q_tab[i], q_tab[i + 1], w_tab[i], w_tab[i + 1], q, wp);
      }
    }
    if (q < 0.0) {
      textout::free_line line;
      line.t(" wq:  q<0 ");
      for (float qt : q_tab) line.r(qt);
      textout::write(textout::console(), line);
    } else if (q < 0.1) {
      lower_until_allowed(q, wp, en, ko);
    }
  }
  if (rsign >= 0.5f) wp = -wp;
}

}  // namespace physics
