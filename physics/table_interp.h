// One interval of the table interpolation shared by the liquid-helium tables
// and the field lookup: a point of the table gives its own value, a point
// strictly inside the interval the straight line through its two ends,
// written as slope times argument plus intercept (not as a fraction of the
// difference; the two differ in the last bit).
#pragma once

namespace physics {

// Returns true when the interval wrote `y`.
inline bool interp_interval(double x1, double x2, double y1, double y2, double x, double& y) {
  if (x == x1) {
    y = y1;
  } else if (x == x2) {
    y = y2;
  } else if (x1 < x && x < x2) {
    const double slope = (y2 - y1) / (x2 - x1);
    const double intercept = y1 - slope * x1;
    y = slope * x + intercept;
  } else {
    return false;
  }
  return true;
}

}  // namespace physics
