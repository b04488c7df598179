// Inputs booked with per-bin errors, as a physicist's own files are: a short
// run on the library's lam.hbook and sqw.hbook (errors-bank/) with the other
// three inputs from the sample set loads them without a word, and writes
// the histograms it carries (99 after its conversion, 699 copied from and
// the rest untouched) exactly as the library wrote them after the same
// handling (run-store.hbook), bank by bank, errors banks included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hbook/rzfile.h"
#include "hbook/tests/rz_image.h"
#include "run_fixture.h"
#include "sample_inputs/sample_inputs.h"

namespace {

using namespace driver_test;

class CarriedHistograms : public temp_dir_test {};

// The object of key `id` in a file.
std::vector<std::uint32_t> object_of(const hbook::rz::file& f, std::int32_t id) {
  for (const hbook::rz::key_entry& k : f.keys())
    if (k.id == id) return f.object_words(k);
  ADD_FAILURE() << "no id " << id;
  return {};
}

TEST_F(CarriedHistograms, WithErrorBanksAreWrittenAsTheLibraryWritesThem) {
  textout::memory_sink log;
  sample_inputs::write_sample_inputs(dir_, log);
  const fs::path errors_bank = fs::path(LHE_FIXTURES_DIR) / "errors-bank";
  for (const char* name : {"lam.hbook", "sqw.hbook"})
    fs::copy_file(errors_bank / name, dir_ / "hbooks" / name, fs::copy_options::overwrite_existing);

  // 3 February, 09:05:30.123: seed 18603.
  const run_result r = run_in(dir_, 2000, at(2, 3, 9, 5, 30, 123));
  ASSERT_EQ(r.status, 0) << r.error;
  for (const std::string& line : r.console) {
    EXPECT_EQ(line.find("HRGET"), std::string::npos) << line;
    EXPECT_EQ(line.find("HRIN"), std::string::npos) << line;
  }

  const std::string ours_text = read_bytes(dir_ / "h18603.hbook");
  const std::string theirs_text = read_bytes(errors_bank / "run-store.hbook");
  const hbook::testing::bytes ours(ours_text.begin(), ours_text.end());
  const hbook::testing::bytes theirs(theirs_text.begin(), theirs_text.end());
  const hbook::rz::file out(ours), lib(theirs);
  // The run drew q and slices: 305 (West q sim) was filled.
  {
    const hbook::rz::key_entry* k305 = nullptr;
    for (const hbook::rz::key_entry& k : out.keys())
      if (k.id == 305) k305 = &k;
    ASSERT_NE(k305, nullptr);
    EXPECT_GT(out.decode(*k305).h.entries, 0);
  }
  for (std::int32_t id : {99, 151, 152, 161, 162, 200, 699}) {
    SCOPED_TRACE("id " + std::to_string(id));
    hbook::testing::expect_same_banks(object_of(out, id), object_of(lib, id));
  }
}

}  // namespace
