/*
 * Gives the liquid-helium density relative to its 2.2 K value at temperature T [K], from the
 * 34-point rel_he table paired with the temperatures t_he. A T outside the range from t_he's first
 * to last entry prints T and both bounds and stops the run. Otherwise every adjacent pair of table
 * points is handed to interp_interval with T.
 */
#include "physics/helium_tables.h"
#include "physics/table_interp.h"
#include "physics/transport.h"
#include "textout/textout.h"

namespace physics {

namespace {
// Density over 0.146 g/cm3 (its value at 2.2 K), seven digits.
constexpr float rel_he[34] = {
    0.9931507f, 0.9931507f, 0.9931507f, 0.9931507f, 0.9931507f, 0.9931507f, 0.9931507f,
    0.9931507f, 0.9931507f, 0.9931507f, 0.9931507f, 0.9931507f, 0.9931507f, 0.9938356f,
    0.9938356f, 0.9945205f, 0.9952055f, 0.9958904f, 0.9972603f, 0.9986301f, 1.0f,
    0.9979452f, 0.9952055f, 0.9917809f, 0.9876713f, 0.9787672f, 0.9671233f, 0.9534247f,
    0.9376712f, 0.919863f,  0.900685f,  0.879452f,  0.8568493f, 0.8328767f};
}  // namespace

void NDEN(const double& T, double& rel_density) {
  const double tlo = t_he[0];
  const double thi = t_he[33];
  for (int i = 0; i < 33; ++i) {
    // Both ends are included, so T equal to t_he[0] or t_he[33] is accepted.
    if (T < tlo || T > thi) {
      auto& con = textout::console();
      textout::write(con, textout::free_line().d(T).d(tlo).d(thi));
      textout::write(con, textout::free_line().t("The value is out of range ... nden code"));
      throw run_stopped("NDEN: liquid-helium temperature outside the table");
    }
    interp_interval(t_he[i], t_he[i + 1], rel_he[i], rel_he[i + 1], T, rel_density);
  }
}

}  // namespace physics
