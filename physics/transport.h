// Shared transport types, units and the guarded numerics.
//
// Units: lengths cm, energies meV, direction angles rad, precession angles
// mrad, wavelengths Angstrom, q and k in 1/Angstrom, energy transfer in 1/ps,
// cross sections barn, number densities atoms/(barn cm).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace physics {

// State a neutron carries from element to element.
struct neutron_state {
  double en = 0.0;   // kinetic energy [meV]
  double x = 0.0;    // horizontal position [cm]
  double y = 0.0;    // vertical position [cm]
  double z = 0.0;    // position along the beam, 0 at the start plane [cm]
  double thx = 0.0;  // horizontal projected angle, tan(thx) = dx/dz [rad]
  double thy = 0.0;  // vertical projected angle, tan(thy) = dy/dz [rad]
};

// Inclusive bounds [cm]; a NaN coordinate is outside.
struct aperture {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};

inline bool inside(const aperture& a, double x, double y) {
  return a.xmin <= x && x <= a.xmax && a.ymin <= y && y <= a.ymax;
}

// Per-call outputs of the walled elements (pipes and target-cell halves).
struct region_tally {
  std::int32_t nscat = 0;    // segments with a collision
  std::int32_t nbx = 0;      // x-wall reflections (pipes)
  std::int32_t nby = 0;      // y-wall reflections (pipes)
  std::int32_t nseg = 0;     // segments ended without loss or kill (liquid half)
  double pl_del = 0.0;       // path length [cm]
  double th_del = 0.0;       // spin rotation [mrad]
  double xsig = -1.0e6;      // liquid cross section of the last segment [barn]
  double thscat = -1.0e6;    // lab scattering angle of the last collision [rad]
};

// Running integral of Bz along the beam axis, read once from the field file.
struct field_table {
  static constexpr int npoints = 1101;
  std::array<double, npoints> zfield{};  // table coordinate, strictly ascending [mm]
  std::array<double, npoints> bzint{};   // running field integral at zfield [mG mm]
};

// Written into the exit state of a lost neutron.
inline constexpr double lost_marker = -1.0e6;

// All six values of a lost neutron's exit state.
inline void mark_lost(neutron_state& s) {
  s.x = lost_marker;
  s.y = lost_marker;
  s.z = lost_marker;
  s.thx = lost_marker;
  s.thy = lost_marker;
  s.en = lost_marker;
}

// The run is stopped by a table lookup out of range (the message has been
// written to the console already).
class run_stopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Guarded numerics, used for every distance, speed and direction angle.

namespace detail {
double rsqrt_negative(double argsqrt);  // the two stream-17 lines, then 0.0
// std::pow(x, p), remembered in the given slot (0..3) for its last
// arguments: a cross section changes only with the energy, which changes only
// at a collision.
struct remembered_power {
  std::uint64_t kx = 0, kp = 0;
  double value = 0.0;
  bool filled = false;
};
inline thread_local remembered_power remembered_powers[4];
double remember_power(remembered_power& e, std::uint64_t kx, std::uint64_t kp, double x,
                      double p);
// The look-up inline; the power itself out of line.
inline double remembered_pow(int slot, double x, double p) {
  remembered_power& e = remembered_powers[slot & 3];
  const auto kx = std::bit_cast<std::uint64_t>(x);
  const auto kp = std::bit_cast<std::uint64_t>(p);
  if (e.filled && e.kx == kx && e.kp == kp) return e.value;
  return remember_power(e, kx, kp, x, p);
}
}

// Square root guarded against negative arguments (two lines to stream 17,
// result 0.0) and NaN (0.0, silent). -0.0 is not negative and gives -0.0.
// Never modifies its argument.
inline double RSQRT(const double& argsqrt) {
  if (argsqrt < 0.0) return detail::rsqrt_negative(argsqrt);
  if (argsqrt != argsqrt) return 0.0;
  return std::sqrt(argsqrt);
}

// Half of pi as the single-precision 3.14159 (1.5707950592041016), slightly
// below the true pi/2: what RATAN answers beyond +-1e10.
inline constexpr double ratan_limit = double(3.14159f) / 2.0;

// Arc tangent guarded beyond +-1e10 (+-ratan_limit) and against NaN (0.0).
// +-1e10 themselves take the ordinary arc tangent.
inline double RATAN(const double& argatan) {
  if (argatan > 1.0e10) return ratan_limit;
  if (argatan < -1.0e10) return -ratan_limit;
  if (argatan != argatan) return 0.0;
  return std::atan(argatan);
}

// ---------------------------------------------------------------------------
// Units and conversions. Each constant is used exactly as written.
//   0.6582122       hbar [meV ps]
//   4.135665730796  h [meV ps]
//   0.1045407751    neutron mass [meV ps^2 / Angstrom^2]; 0.2090815502 twice it
//   4.782822774383658  its inverse

// Wavelength [Angstrom] from energy [meV].
inline double wavelength_from_energy(const double& en) {
  return 4.135665730796 / RSQRT(0.2090815502 * en);
}

// Energy [meV] from wavelength [Angstrom].
inline double energy_from_wavelength(const double& lambda) {
  const double r = 4.135665730796 / lambda;
  return r * r * 4.782822774383658;
}

// Wave number [1/Angstrom] from energy [meV].
inline double wave_number_from_energy(const double& en) {
  return RSQRT(0.2090815502 * en) / 0.6582122;
}

// Speed [Angstrom/ps] from energy [meV].
inline double speed_from_energy(const double& en) {
  return RSQRT(2 * en / 0.1045407751);
}

// speed_from_energy, remembered for the last energy by its bits: a neutron
// keeps its energy from element to element until it collides. A negative
// energy is worked out every time, for the lines its square root writes.
// The first entry is that of +0.0, whose speed is +0.0: a constant start,
// so that the remembered pair needs no guard of its own.
inline double remembered_speed(double en) {
  static thread_local std::uint64_t key = 0;
  static thread_local double speed = 0.0;
  if (!(en >= 0.0)) return speed_from_energy(en);
  const auto k = std::bit_cast<std::uint64_t>(en);
  if (k != key) {
    key = k;
    speed = speed_from_energy(en);
  }
  return speed;
}

// Energy [meV] after an energy transfer w [1/ps].
inline double energy_after_transfer(const double& en, const double& w) {
  return en - 0.6582122 * w;
}

// ---------------------------------------------------------------------------
// Free-gas scatterers: the material of a slab or the gas of a channel.
// The mass-ratio constants are stored values, not recomputed from A.
struct scatterer {
  double inv_a;         // 1/A, A = nucleus mass / neutron mass
  double a_sq;          // A^2
  double inv_a1_sq;     // 1/(A+1)^2
  double c1, p1;        // sigma = c1 / (E/1000)^p1 [barn] for E < es
  double es;            // switch energy [meV]
  double c2, p2;        // sigma = c2 / (E/1000)^p2 [barn] for E >= es
  double n;             // number density [atoms/(barn cm)]
  int memo_slot = 0;    // slot of its remembered power; a shared slot is only slower

  // Cross section [barn] at energy en [meV] (the fit takes eV).
  double sigma(const double& en) const {
    if (en < es) return c1 / detail::remembered_pow(memo_slot, en / 1000, p1);
    return c2 / detail::remembered_pow(memo_slot, en / 1000, p2);
  }
};

// The fit constants are single-precision values promoted to double.
inline constexpr scatterer air{
    0.066586480955414, 225.5422316373906, 0.003897444839933303,
    double(1.0742f), double(0.47f), double(2.2f), double(6.7799f), double(0.162f),
    5.4e-05};

inline constexpr scatterer aluminium{
    0.03707119684397163, 727.6571231584181, 0.0012777799519040592,
    double(0.1378f), double(0.456f), double(2.2f), double(1.0602f), double(0.129f),
    0.06026, 1};

// Helium gas filling the beam pipes (density held in single precision).
inline constexpr scatterer helium_pipe_gas{
    0.2500975480861244, 15.987521149179045, 0.040024974258392514,
    double(0.0899f), double(0.474f), 6.0, double(0.46f), double(0.173f),
    double(2.69e-5f), 2};

// Helium gas in the gas halves of the target cells; the fit is the pipe
// gas's, and so is the remembered power.
inline constexpr scatterer helium_cell_gas{
    0.2500975480861244, 15.987521149179045, 0.040024974258392514,
    double(0.0899f), double(0.474f), 6.0, double(0.46f), double(0.173f),
    0.001727, 2};

}  // namespace physics
