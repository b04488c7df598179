#include "physics/helium_tables.h"

#include "physics/table_interp.h"

namespace physics {

namespace {
// Energies of the wavelengths 17 A down to 1 A, then 100 meV.
constexpr float e_tab[18] = {0.2830584f, 0.3195464f, 0.3635728f, 0.4173667f, 0.4840467f,
                             0.5680825f, 0.6760652f, 0.8180388f, 1.009925f,  1.278186f,
                             1.669467f,  2.27233f,   3.272155f,  5.112742f,  9.08932f,
                             20.45097f,  81.80388f,  100.0f};
// Total cross section [barn] per temperature band (rows), per energy.
constexpr float sig_tab[6][18] = {
    // T <= 1.5 K
    {0.009f, 0.009f, 0.009f, 0.009f, 0.009f, 0.01f, 0.011f, 0.014f, 0.025f, 0.056f, 0.123f,
     0.235f, 0.44f, 0.5688f, 0.6458f, 0.7f, 0.7411f, 0.76f},
    // 1.5 < T <= 2.17 K
    {0.026f, 0.026f, 0.026f, 0.025f, 0.021f, 0.015f, 0.011f, 0.013f, 0.03f, 0.063f, 0.137f,
     0.252f, 0.476f, 0.5707f, 0.6496f, 0.6984f, 0.7401f, 0.76f},
    // 2.17 < T <= 3.5 K
    {0.047f, 0.047f, 0.047f, 0.049f, 0.051f, 0.053f, 0.054f, 0.058f, 0.072f, 0.106f, 0.185f,
     0.315f, 0.478f, 0.615f, 0.677f, 0.715f, 0.743f, 0.76f},
    // 3.5 < T <= 4.1 K
    {0.138f, 0.134f, 0.13f, 0.126f, 0.122f, 0.12f, 0.116f, 0.12f, 0.129f, 0.154f, 0.217f,
     0.336f, 0.537f, 0.615f, 0.667f, 0.7085f, 0.7378f, 0.76f},
    // 4.1 < T <= 4.4 K
    {0.175f, 0.175f, 0.164f, 0.155f, 0.15f, 0.148f, 0.152f, 0.162f, 0.182f, 0.217f, 0.336f,
     0.467f, 0.575f, 0.6397f, 0.6855f, 0.7188f, 0.7408f, 0.76f},
    // T > 4.4 K
    {0.265f, 0.265f, 0.243f, 0.222f, 0.203f, 0.191f, 0.184f, 0.18f, 0.186f, 0.221f, 0.283f,
     0.405f, 0.562f, 0.604f, 0.666f, 0.71f, 0.7409f, 0.76f},
};

int band_of(double T) {
  // 1.5 and 3.5 are exact; the other limits are single-precision values.
  if (T <= 1.5) return 0;
  if (T <= double(2.17f)) return 1;
  if (T <= 3.5) return 2;
  if (T <= double(4.1f)) return 3;
  if (T <= double(4.4f)) return 4;
  return 5;
}
}  // namespace

// A band's value is linear between neighbouring tabulated energies and
// clamped to its end values. Of the 17 intervals only the highest one that
// holds E between its bounds (bounds included) sets the value: the table
// ascends strictly, so the intervals above lie wholly above E. A NaN energy
// lies in none and leaves xsig as it was.
void VANTREL(const double& T, const double& E, double& xsig) {
  const float* sig = sig_tab[band_of(T)];
  const double e_first = e_tab[0];
  const double e_last = e_tab[17];
  if (E < e_first) {
    xsig = sig[0];
    return;
  }
  if (E > e_last) {
    xsig = sig[17];
    return;
  }
  if (!(E == E)) return;
  int i = 16;
  while (i > 0 && !(double(e_tab[i]) <= E)) --i;
  interp_interval(e_tab[i], e_tab[i + 1], sig[i], sig[i + 1], E, xsig);
}

}  // namespace physics
