/*
 * Interpolates a 13-point table linearly over 1.6 to 4.0. Below the first point it returns the
 * first value; above the last point it extends the final interval's line.
 */
#include "physics/library_extras.h"
#include "physics/table_interp.h"

namespace physics {

double DSG0(double xdsg) {
  static constexpr float xt[13] = {1.6f, 1.8f, 2.0f, 2.2f, 2.4f, 2.6f, 2.8f,
                                   3.0f, 3.2f, 3.4f, 3.6f, 3.8f, 4.0f};
  static constexpr double yt[13] = {0.0001433225, 0.0001622665, 0.0001820104, 0.0002010544,
                                    0.000224013,  0.000247057,  0.0002730156, 0.0002990743,
                                    0.0003382476, 0.0003928795, 0.0004820847, 0.0006123778,
                                    0.0007687297};
  if (xdsg < double(xt[0])) return yt[0];
  double y = xdsg;  // NaN stays NaN
  for (int i = 0; i < 12; ++i) {
    if (interp_interval(xt[i], xt[i + 1], yt[i], yt[i + 1], xdsg, y)) return y;
  }
  // For example, 4.2 gives a slope of about 0.00078176 and a value of about 0.00092508.
  if (xdsg > double(xt[12])) {
    // The last interval's line, extended.
    const double s = (yt[12] - yt[11]) / (double(xt[12]) - double(xt[11]));
    return s * xdsg + (yt[11] - s * double(xt[11]));
  }
  return y;
}

}  // namespace physics
