#include "driver/field_reach.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

#include "driver/element_step.h"
#include "driver/failure.h"
#include "driver/source.h"
#include "physics/beampipe.h"
#include "physics/field.h"
#include "physics/target_cells.h"

namespace driver {

namespace {
// The slabs between the cells, as the pi-coil stage runs them: window,
// pi-coil window, air gap, pi-coil window, air gap, window [cm].
constexpr double between_cells[] = {0.15, 0.05, 4.0, 0.05, 4.0, 0.15};

// The longest wavelength the run keeps (wavelength_kept) [A].
constexpr float slowest_kept_wavelength = 20.0f;

// The target reference ztar and the planes of cell_crossing_coordinates()
// in beam z [cm].
struct crossing_planes {
  double ztar;
  std::array<double, 9> z;
};

crossing_planes cell_crossing_planes() {
  // z [cm] as the elements work it out: a slab adds its thickness to its
  // entry z, a pipe or a cell half ends at its entry z plus its length; the
  // order of the additions decides the last bits. The elements from the
  // start plane to the exit of the target-region entrance window (ztar), as
  // the upstream stage runs them: air gap, window, guide, two windows, input
  // coil, window, two air gaps, entrance window.
  double z = 0.0;
  for (const double thick :
       {3.0, 0.1, physics::pipe_length(1), 0.2, 0.12, physics::pipe_length(2), 0.12, 5.0, 5.0, 0.35})
    z = z + thick;
  crossing_planes p{z, {}};
  std::size_t k = 0;
  p.z[k++] = z;
  z = z + physics::cell_length;
  p.z[k++] = z;
  // Between the cells, as the pi-coil stage runs them.
  for (const double thick : between_cells) {
    z = z + thick;
    p.z[k++] = z;
  }
  z = z + physics::cell_length;
  p.z[k++] = z;
  return p;
}

}  // namespace

std::array<double, 9> cell_crossing_coordinates() {
  const crossing_planes p = cell_crossing_planes();
  std::array<double, 9> zt{};
  for (std::size_t k = 0; k < zt.size(); ++k) zt[k] = physics::table_coordinate(p.z[k], p.ztar);
  return zt;
}

std::array<physics::leg_element, 8> cell_crossing_legs(double& ztar) {
  const crossing_planes p = cell_crossing_planes();
  ztar = p.ztar;
  // The longest legs. A cell half's legs join points of its channel: x over
  // 4.85 cm (from 0.15 to 5 on either side of the septum), y over 10 cm, z
  // over the cell's length. The longest is the diagonal, sqrt(4.85^2 + 10^2
  // + 41.6^2) = 43.059 cm; across the beam at most sqrt(4.85^2 + 10^2) =
  // 11.114 cm, also the longest leg without z extent. A slab carries one
  // leg, from its entry to its exit point, both inside the aperture of
  // +-6 cm: across at most sqrt(12^2 + 12^2) = 16.971 cm, with the slab's
  // thickness t as its z extent, so at most sqrt(12^2 + 12^2 + t^2) (17.436
  // cm for the 4 cm air gaps). The points on the walls and planes are worked
  // out to within a few roundings, which the factor 1 + 1e-9 covers (and
  // takes from the slabs' extent).
  constexpr double margin = 1e-9;
  const double wide = 5.0 - 0.15, high = 10.0;
  const double cell_across = std::sqrt(wide * wide + high * high);
  const double cell_leg =
      std::sqrt(wide * wide + high * high + physics::cell_length * physics::cell_length);
  const double side = slab_aperture.xmax - slab_aperture.xmin;
  const double up = slab_aperture.ymax - slab_aperture.ymin;
  const double slab_across = std::sqrt(side * side + up * up);
  std::array<physics::leg_element, 8> legs{};
  for (std::size_t k = 0; k < legs.size(); ++k) {
    physics::leg_element e{p.z[k], p.z[k + 1], cell_leg * (1 + margin),
                           cell_across * (1 + margin), true, 0.0};
    if (k > 0 && k < 7) {
      const double t = between_cells[k - 1];
      e.longest_leg = std::sqrt(side * side + up * up + t * t) * (1 + margin);
      e.across = slab_across * (1 + margin);
      e.flat_legs = false;
      e.shortest_dz = t * (1 - margin);
    }
    legs[k] = e;
  }
  return legs;
}

void check_field_reach(const physics::field_table& field) {
  const double first = field.zfield[0];
  const double last = field.zfield[physics::field_table::npoints - 1];
  for (const double zt : cell_crossing_coordinates())
    if (zt < first || zt > last) throw physics::field_out_of_range(zt, first, last);
}

namespace {

// The grid point nearest to table coordinate x, inside the table.
int nearest_point(const physics::field_table& field, double x) {
  const auto& z = field.zfield;
  const int k = int(std::upper_bound(z.begin(), z.end(), x) - z.begin()) - 1;
  if (k < 0) return 0;
  if (k >= physics::field_table::npoints - 1) return physics::field_table::npoints - 1;
  return x - z[k] <= z[k + 1] - x ? k : k + 1;
}

std::string coordinate(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

void check_field_rotation(const physics::field_table& field, const field_table_lines& lines,
                          const std::string& name) {
  double ztar = 0.0;
  const auto legs = cell_crossing_legs(ztar);
  // The slowest neutron the spectrum keeps. A collision in the liquid can
  // slow a neutron further; the bound stays at the slowest the source gives.
  const double v = physics::speed_from_energy(start_energy(slowest_kept_wavelength));
  const auto bad = physics::first_rotation_overflow(field, legs, ztar, v);
  if (!bad) return;

  const std::string file = "field table file " + name;
  const std::string rotation =
      "the rotation of a 20 A neutron is beyond the range of a double on ";
  if (bad->what == physics::rotation_overflow::cause::span) {
    const double from = std::min(bad->low_at, bad->high_at);
    const double to = std::max(bad->low_at, bad->high_at);
    const int k1 = nearest_point(field, from), k2 = nearest_point(field, to);
    const std::string at = k1 == k2 ? "line " + std::to_string(lines.integral[k1])
                                    : "lines " + std::to_string(lines.integral[k1]) + " and " +
                                          std::to_string(lines.integral[k2]);
    const std::string values = k1 == k2 ? "value " + std::to_string(k1 + 1)
                                        : "values " + std::to_string(k1 + 1) + " and " +
                                              std::to_string(k2 + 1);
    throw run_failure(file + ": " + at + ": " + rotation + "a leg from table coordinate " +
                      coordinate(from) + " to " + coordinate(to) + " mm: the field integrals " +
                      "looked up at its ends, next to " + (k1 == k2 ? "this line" : "these lines") +
                      ", differ by more than a double holds once multiplied by 18.324718 " +
                      "(field-integral section, " + values + ")");
  }
  const int k = bad->k;
  const std::string interval =
      " (field-integral section, values " + std::to_string(k + 1) + " and " +
      std::to_string(k + 2) + ", at the coordinates of lines " +
      std::to_string(lines.coordinate[k]) + " and " + std::to_string(lines.coordinate[k + 1]) + ")";
  const std::string at = file + ": line " + std::to_string(lines.integral[k + 1]) + ": " + rotation;
  if (bad->what == physics::rotation_overflow::cause::local_field) {
    throw run_failure(at + "a leg across the beam, without z extent, in the local field between "
                           "this field integral and the one before it" + interval);
  }
  throw run_failure(at + "a leg through the interval between this field integral and the one "
                         "before it, at the largest mean field its lookups can give a leg" +
                    interval);
}

}  // namespace driver
