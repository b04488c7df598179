#include "sample_inputs/sample_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "driver/field_file.h"
#include "driver/run.h"
#include "hbook/rzfile.h"
#include "physics/field.h"
#include "hbook/store.h"
#include "ranlux/ranlux.h"
#include "sample_inputs/models.h"
#include "textout/textout.h"

namespace {

namespace fs = std::filesystem;

fs::path make_temp_dir() {
  std::string tmpl = (fs::temp_directory_path() / "sample-inputs-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One sample input set, written once for all tests of this file.
class SampleInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(make_temp_dir());
    textout::memory_sink log;
    sample_inputs::write_sample_inputs(*dir_, log);
    log_ = new std::vector<std::string>(log.lines);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete log_;
  }
  static fs::path* dir_;
  static std::vector<std::string>* log_;
};
fs::path* SampleInputs::dir_ = nullptr;
std::vector<std::string>* SampleInputs::log_ = nullptr;

TEST_F(SampleInputs, SameBytesEveryTime) {
  EXPECT_TRUE(log_->empty());
  const fs::path again = make_temp_dir();
  textout::memory_sink log;
  sample_inputs::write_sample_inputs(again, log);
  for (const auto& f : sample_inputs::sample_files()) {
    ASSERT_TRUE(fs::exists(*dir_ / f)) << f;
    EXPECT_EQ(read_bytes(again / f), read_bytes(*dir_ / f)) << f;
  }
  fs::remove_all(again);
}

// The histogram files carry the fixed date, not the clock's.
TEST_F(SampleInputs, HistogramFilesCarryTheFixedDate) {
  for (const auto& f : sample_inputs::sample_files()) {
    if (f == "Bz.dat") continue;
    const std::string bytes = read_bytes(*dir_ / f);
    const hbook::rz::file file(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(file.directory().at(9), sample_inputs::file_date()) << f;   // creation
    EXPECT_EQ(file.directory().at(10), sample_inputs::file_date()) << f;  // modification
  }
}

TEST_F(SampleInputs, RefusesToOverwriteExistingFiles) {
  const fs::path dir = make_temp_dir();
  std::ofstream(dir / "Bz.dat") << "a user's own table\n";
  textout::memory_sink log;
  try {
    sample_inputs::write_sample_inputs(dir, log);
    FAIL() << "no failure";
  } catch (const sample_inputs::sample_failure& e) {
    EXPECT_NE(std::string(e.what()).find("Bz.dat"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_bytes(dir / "Bz.dat"), "a user's own table\n");
  EXPECT_FALSE(fs::exists(dir / "hbooks"));
  fs::remove_all(dir);
}

// Straight flight along the axis through the target region, leg by leg
// through the program's own rotation, with the sign flip at the pi coil.
// Legs in cm behind the target-region entrance (ztar = 0).
double axial_rotation(const physics::field_table& t, double lambda) {
  const double en = 81.80411433012426 / (lambda * lambda);
  auto leg = [&](double z1, double z2) { return physics::ROTATION(t, en, 0, 0, z1, 0, 0, z2, 0.0); };
  // Upstream cell 41.6, windows 0.15 and 0.05, gap 4.0, window 0.05: flip;
  // gap 4.0, window 0.15, downstream cell 41.6.
  const double before = leg(0.0, 41.6) + leg(41.6, 41.75) + leg(41.75, 41.8) + leg(41.8, 45.8) +
                        leg(45.8, 45.85);
  const double after = leg(45.85, 49.85) + leg(49.85, 50.0) + leg(50.0, 91.6);
  return -before + after;
}

TEST_F(SampleInputs, FieldTableTurnsDetectedNeutronsIntoTheRotationHistograms) {
  const std::string bz = (*dir_ / "Bz.dat").string();
  const physics::field_table t = driver::read_field_table(bz, bz);
  EXPECT_EQ(t.zfield[0], 0.0);
  EXPECT_EQ(t.zfield[1100], 1100.0);
  // A field of a few mG.
  double bmax = 0.0;
  for (int k = 0; k < 1101; ++k) bmax = std::max(bmax, std::fabs(sample_inputs::field(k)));
  EXPECT_LT(bmax, 10.0);
  // The angle grows with the wavelength and stays inside -800 .. 0 mrad.
  double previous = 0.0;
  for (double lambda : {1.0, 2.0, 5.0, 10.0, 16.0, 20.0}) {
    const double th = axial_rotation(t, lambda);
    EXPECT_LT(th, previous) << lambda;
    EXPECT_GT(th, -400.0) << lambda;  // room for slowed and scattered neutrons
    previous = th;
  }
  EXPECT_NEAR(axial_rotation(t, 5.0), -72.0, 3.0);
}

struct loaded {
  textout::memory_sink quiet;
  ranlux::rndm_generator rndm;
  hbook::store store{quiet, rndm};
  explicit loaded(const fs::path& p) {
    store.HLIMIT(2000000);
    store.HRGET(0, p.string(), "");
  }
};

TEST_F(SampleInputs, SpectrumCoversTheKeptWavelengths) {
  loaded f(*dir_ / "hbooks/lam.hbook");
  const hbook::histogram* h = f.store.find(99);
  ASSERT_NE(h, nullptr);
  double total = 0.0, kept = 0.0, peak = 0.0;
  int peak_bin = 0;
  for (int i = 1; i <= h->nx; ++i) {
    const double c = h->contents[i];
    const double lambda = (i - 0.5) * 0.1;
    total += c;
    if (lambda >= 1.0 && lambda <= 20.0) kept += c;
    if (c > peak) peak = c, peak_bin = i;
  }
  EXPECT_GT(kept / total, 0.99);
  EXPECT_LT(kept, total);  // some long wavelengths are dropped
  EXPECT_GE(peak_bin * 0.1, 3.0);
  EXPECT_LE(peak_bin * 0.1, 5.0);
}

// The kinematics pre-draw of a liquid passage, with every slice loaded
// once: q from the q distribution up to the incident wave number, w from
// the slice of q, until the final energy is not negative and the scattering
// angle exists.
TEST_F(SampleInputs, KinematicsDrawSucceedsAtEveryWavelength) {
  loaded f(*dir_ / "hbooks/sqw.hbook");
  hbook::store& s = f.store;
  ASSERT_NE(s.find(699), nullptr);
  for (int id = 700; id <= 800; ++id) ASSERT_NE(s.find(id), nullptr) << id;

  for (double lambda : {1.0, 2.0, 4.0, 8.0, 14.0, 20.0}) {
    const double en0 = 81.80411433012426 / (lambda * lambda);
    const double ko = std::sqrt(en0 * 0.2090815502) / 0.6582122;
    const int iqmax = static_cast<int>(ko * 1000.0);
    const int nqbin = iqmax < 100 ? iqmax : 100;
    s.HCOPYR(699, 302, "", 0, nqbin, 0, 0, "");
    int tries = 0, accepted = 0;
    for (int n = 0; n < 400; ++n) {
      for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 200) << "no acceptable draw at " << lambda << " A";
        ++tries;
        const double q = s.HRNDM1(302);
        if (q == 0.0) continue;
        const int id = static_cast<int>(q * 1000.0 + 700.0);
        const double w = s.HRNDM1(id);
        const double ep = en0 - w * 0.6582122;
        if (ep < 0.0) continue;
        const double kp = std::sqrt(ep * 0.2090815502) / 0.6582122;
        const double costh = ((ko * ko + kp * kp) - q * q) / ((ko * 2.0) * kp);
        if (std::fabs(costh) > 1.0) continue;
        ++accepted;
        break;
      }
    }
    s.HDELET(302);
    EXPECT_GT(double(accepted) / tries, 0.3) << lambda;
  }
}

// Each slice: a Rayleigh line at w = 0, Brillouin lines at +-c q, and
// detailed balance at 4.24 K between w and -w: S(q,w) / S(q,-w) =
// exp(hbar w / kT), hbar / kT = 0.6582122 / (0.08617333 * 4.24) ps.
TEST_F(SampleInputs, SlicesHaveSoundPeaksAndDetailedBalance) {
  loaded f(*dir_ / "hbooks/sqw.hbook");
  const double hbar_kt = 0.6582122 / (0.08617333 * 4.24);
  for (int id : {705, 730, 760, 799}) {
    const hbook::histogram* h = f.store.find(id);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->nx, 400);
    const double q = (id - 700 + 0.5) * 1.0e-3;
    const double width = (h->xmax - h->xmin) / h->nx;
    auto bin_of = [&](double w) { return static_cast<int>((w - h->xmin) / width) + 1; };
    const int centre = bin_of(0.0), sound = bin_of(1.8 * q);
    for (int k = 1; k < 200; ++k) {
      const double w = (k - 0.5) * width;  // centre of the k-th bin above 0
      const double up = h->contents[200 + k], down = h->contents[201 - k];
      EXPECT_NEAR(up / down, std::exp(hbar_kt * w), 1e-5 * std::exp(hbar_kt * w)) << id << " " << k;
    }
    // Outside the central line the sound peak stands above its surroundings.
    if (sound - centre >= 3) {
      EXPECT_GT(h->contents[sound], h->contents[sound - 2]) << id;
      EXPECT_GT(h->contents[sound], h->contents[sound + 2]) << id;
    }
  }
}

TEST_F(SampleInputs, ARunOnTheSampleInputsWritesEveryHistogram) {
  const fs::path dir = make_temp_dir();
  textout::memory_sink log;
  sample_inputs::write_sample_inputs(dir, log);
  textout::memory_sink console, unit17;
  std::ostringstream err;
  int status = 0;
  {
    textout::scoped_unit c(textout::scoped_unit::which::console, console);
    textout::scoped_unit u(textout::scoped_unit::which::unit17, unit17);
    driver::run_config cfg;
    cfg.working_directory = dir;
    cfg.nevents = 5000;
    cfg.clock = [] { return driver::clock_reading{2025, 2, 3, 60, 9, 5, 7, 123}; };
    status = driver::run_and_report(cfg, err);
  }
  ASSERT_EQ(status, 0) << err.str();
  loaded out(dir / "h4435.hbook");
  EXPECT_EQ(out.store.ids().size(), 96u);
  ASSERT_NE(out.store.find(101), nullptr);
  EXPECT_EQ(out.store.find(101)->entries, 5000);
  fs::remove_all(dir);
}

}  // namespace
