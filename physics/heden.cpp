#include "physics/helium_tables.h"
#include "physics/table_interp.h"
#include "textout/textout.h"

namespace physics {

namespace {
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
