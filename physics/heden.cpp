#include "physics/helium_tables.h"
#include "physics/table_interp.h"
#include "textout/textout.h"

namespace physics {

namespace {
// 0.2 K to 2.6 K in 0.1 K steps, then 2.8 K to 4.4 K in 0.2 K steps.
constexpr float t_he[34] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f,
                            1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f, 2.1f, 2.2f, 2.3f, 2.4f, 2.5f,
                            2.6f, 2.8f, 3.0f, 3.2f, 3.4f, 3.6f, 3.8f, 4.0f, 4.2f, 4.4f};
// g/cm3
constexpr float rho_he[34] = {0.145f,  0.145f,  0.145f,  0.145f,  0.145f,  0.145f,  0.145f,
                              0.145f,  0.145f,  0.145f,  0.145f,  0.145f,  0.145f,  0.1451f,
                              0.1451f, 0.1452f, 0.1453f, 0.1454f, 0.1456f, 0.1458f, 0.146f,
                              0.1457f, 0.1453f, 0.1448f, 0.1442f, 0.1429f, 0.1412f, 0.1392f,
                              0.1369f, 0.1343f, 0.1315f, 0.1284f, 0.1251f, 0.1216f};
}  // namespace

void HEDEN(const double& T, double& density) {
  const double tlo = t_he[0];
  const double thi = t_he[33];
  // The range test sits inside the interval loop: an out-of-range
  // temperature reports once per interval and writes no density.
  for (int i = 0; i < 33; ++i) {
    if (T < tlo || T > thi) {
      auto& con = textout::console();
      textout::write(con, textout::free_line().d(T).d(tlo).d(thi));
      textout::write(con, textout::free_line().t("The value is out of range ... heden code"));
    } else {
      interp_interval(t_he[i], t_he[i + 1], rho_he[i], rho_he[i + 1], T, density);
    }
  }
}

}  // namespace physics
