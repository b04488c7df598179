// Inputs booked with per-bin errors, as a physicist's own files are: a short
// run on the sample inputs with some of them replaced by the library's own
// files loads them without a word, and writes the histograms it carries (99
// after its conversion, 699 copied from and the rest untouched) exactly as
// the library wrote them after the same handling (the fixtures'
// run-store files), bank by bank, errors banks included.
//   errors-bank/: lam.hbook and sqw.hbook, 1-D histograms with errors;
//   errors-bank-2d/: zt9-parab-xy.hbook whose 2-D 161 has the errors bank
//     without the errors bit (hbar2-), or the bit without a bank (hbarx2d-).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/result_histograms.h"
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
  struct input_set {
    const char* folder;                                     // under the fixtures
    std::vector<std::pair<const char*, const char*>> inputs;  // fixture file, input name
    const char* store;                                      // what the library wrote
  };
  const std::vector<input_set> sets = {
      {"errors-bank", {{"lam.hbook", "lam.hbook"}, {"sqw.hbook", "sqw.hbook"}}, "run-store.hbook"},
      {"errors-bank-2d", {{"hbar2-zt9-parab-xy.hbook", "zt9-parab-xy.hbook"}}, "hbar2-run-store.hbook"},
      {"errors-bank-2d", {{"hbarx2d-zt9-parab-xy.hbook", "zt9-parab-xy.hbook"}}, "hbarx2d-run-store.hbook"},
  };
  for (const input_set& set : sets) {
    SCOPED_TRACE(set.store);
    const fs::path dir = dir_ / set.store;
    fs::create_directories(dir);
    textout::memory_sink log;
    sample_inputs::write_sample_inputs(dir, log);
    const fs::path fixtures = fs::path(LHE_FIXTURES_DIR) / set.folder;
    for (const auto& [from, to] : set.inputs)
      fs::copy_file(fixtures / from, dir / "hbooks" / to, fs::copy_options::overwrite_existing);

    // 3 February, 09:05:30.123: seed 18603.
    const run_result r = run_in(dir, 2000, at(2, 3, 9, 5, 30, 123));
    ASSERT_EQ(r.status, 0) << r.error;
    for (const std::string& line : r.console) {
      EXPECT_EQ(line.find("HRGET"), std::string::npos) << line;
      EXPECT_EQ(line.find("HRIN"), std::string::npos) << line;
    }

    const std::string ours_text = read_bytes(dir / "h18603.hbook");
    const std::string theirs_text = read_bytes(fixtures / set.store);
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
}

// The kinds a physicist's file may hold under the carried ids 161 and 162,
// as the library wrote them, each put in as hbooks/zt9-parab-xy.hbook: a
// run carries both without a word, and its histogram file holds them as
// they were read, bank for bank (the header's status bit 5 set by loading;
// the relocation table becomes one range, as the library writes it).
TEST_F(CarriedHistograms, EveryKindOfTheLibraryIsCarriedAsRead) {
  for (const char* input : {"axis-factor/carried-auto-range.hbook", "carried-kinds/hfunc.hbook",
                            "carried-kinds/maxmin.hbook", "carried-kinds/prof0.hbook"}) {
    SCOPED_TRACE(input);
    const fs::path dir = dir_ / fs::path(input).stem();
    write_inputs(dir);
    const fs::path in = fs::path(LHE_FIXTURES_DIR) / input;
    fs::copy_file(in, dir / "hbooks/zt9-parab-xy.hbook", fs::copy_options::overwrite_existing);
    const run_result r = run_in(dir, 20, at(2, 3, 9, 5, 7, 123));  // seed 4435
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "");
    for (const std::string& line : r.console) EXPECT_EQ(line.find("HRGET"), std::string::npos) << line;

    const std::string in_text = read_bytes(in), out_text = read_bytes(dir / "h4435.hbook");
    const hbook::rz::file lib(hbook::testing::bytes(in_text.begin(), in_text.end()));
    const hbook::rz::file out(hbook::testing::bytes(out_text.begin(), out_text.end()));
    for (std::int32_t id : {161, 162}) {
      SCOPED_TRACE("id " + std::to_string(id));
      std::vector<std::uint32_t> read = object_of(lib, id);
      std::vector<std::uint32_t> written = object_of(out, id);
      // The header's status bit 5 is loading's, and its next link goes to
      // the histogram after it in the store.
      const std::uint32_t in_head = hbook::testing::header_data(read), out_head = hbook::testing::header_data(written);
      EXPECT_EQ(written[out_head - 1], read[in_head - 1] | 0x10u);
      written[out_head - 1] = read[in_head - 1];
      written[out_head - 9] = read[in_head - 9] = 0;
      hbook::testing::expect_same_banks(written, read, false);
    }
  }
}

// A carried histogram that its file, which is there, does not give is not in
// the histogram file. The run goes to its end and writes its report as a
// sound run does; standard error names each histogram lost, its file and
// why, and the status is 2. A file that is not there at all is a run
// without its histograms: the console says so, and the status stays 0.
TEST_F(CarriedHistograms, NotLoadedFromAFileThatIsThereAreNamedWithStatus2) {
  const driver::clock_reading start = at(2, 3, 9, 5, 7, 123);  // seed 4435
  const int events = 20;
  const fs::path sound = dir_ / "sound";
  write_inputs(sound);
  ASSERT_EQ(run_in(sound, events, start).status, 0);
  const std::string sound_report = read_bytes(sound / "xportWUp-0203-0905.o");

  struct row {
    const char* what;
    std::function<void(const fs::path&)> change;  // of hbooks/
    std::vector<std::pair<std::int32_t, std::string>> lost;  // the lines on them: id, why
    std::vector<std::int32_t> missing;  // not in the histogram file
  };
  const auto swap_edges = [](const fs::path& p, std::int32_t id) {
    const std::uint32_t xmin = bank_word(p, id, "HID1", 3), xmax = bank_word(p, id, "HID1", 4);
    set_bank_word(p, id, "HID1", 3, xmax);
    set_bank_word(p, id, "HID1", 4, xmin);
  };
  const row rows[] = {
      {"151 damaged", [](const fs::path& h) { set_bank_word(h / "gradx.hbook", 151, "HID1", 2, 0); },
       {{151, "it is damaged in the file (bad number of bins 0)"}}, {151}},
      {"200 with its edges flipped", [&](const fs::path& h) { swap_edges(h / "psm.hbook", 200); },
       {{200, "it is damaged in the file (x axis factor 10 does not fit 10 bins from 1 to 0 (booking gives -10))"}},
       {200}},
      {"162 not in its file",
       [](const fs::path& h) {
         fs::remove(h / "zt9-parab-xy.hbook");
         write_hbook(h / "zt9-parab-xy.hbook", [](hbook::store& s) {
           s.HBOOK2(161, "parabxy a", 4, 0.0f, 1.0f, 4, 0.0f, 1.0f, 0.0f);
         });
       },
       {{162, "the file holds no histogram 162"}}, {162}},
      {"a directory for psm.hbook",
       [](const fs::path& h) {
         fs::remove(h / "psm.hbook");
         fs::create_directory(h / "psm.hbook");
       },
       {{200, "the file cannot be read (Is a directory)"}}, {200}},
      {"a FIFO for gradx.hbook",
       [](const fs::path& h) {
         fs::remove(h / "gradx.hbook");
         ASSERT_EQ(::mkfifo((h / "gradx.hbook").c_str(), 0600), 0);
       },
       {{151, "the file is not a readable histogram file (not a regular file)"},
        {152, "the file is not a readable histogram file (not a regular file)"}},
       {151, 152}},
      {"zt9-parab-xy.hbook not there", [](const fs::path& h) { fs::remove(h / "zt9-parab-xy.hbook"); },
       {}, {161, 162}},
      {"an ntuple for 161",
       [](const fs::path& h) {
         fs::copy_file(fs::path(LHE_FIXTURES_DIR) / "carried-kinds/ntup.hbook", h / "zt9-parab-xy.hbook",
                       fs::copy_options::overwrite_existing);
       },
       {{161, "it is not a histogram the store loads (ntuple, not a histogram)"}}, {161}},
  };
  const std::map<std::int32_t, const char*> file_of = {
      {151, "gradx.hbook"}, {152, "gradx.hbook"}, {161, "zt9-parab-xy.hbook"},
      {162, "zt9-parab-xy.hbook"}, {200, "psm.hbook"}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const fs::path dir = dir_ / c.what;
    write_inputs(dir);
    c.change(dir / "hbooks");
    const run_result r = run_in(dir, events, start);

    std::string lines;
    for (const auto& [id, why] : c.lost) {
      lines += "main_EUp: histogram " + std::to_string(id) + " of " +
               (dir / "hbooks" / file_of.at(id)).string() + " NOT carried to histogram file " +
               (dir / "h4435.hbook").string() + ": " + why + "\n";
    }
    EXPECT_EQ(r.error, lines);
    EXPECT_EQ(r.status, c.lost.empty() ? 0 : 2);
    EXPECT_TRUE(read_bytes(dir / "xportWUp-0203-0905.o") == sound_report) << "report differs";

    loaded_file out(dir / "h4435.hbook");
    std::set<std::int32_t> expected = {99, 151, 152, 161, 162, 200, 699};
    for (const auto& h : driver::result_histogram_table()) expected.insert(h.id);
    for (std::int32_t id : c.missing) expected.erase(id);
    const std::vector<std::int32_t> ids = out.store.ids();
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()), expected);
    if (c.lost.empty()) {
      // The library's two lines for each histogram of the missing file.
      const std::string rz =
          " RZOPEN. Error - input file " + (dir / "hbooks/zt9-parab-xy.hbook").string() + " does not exist";
      const std::string hropen = " ***** ERROR in HROPEN : Cannot open file :  ";
      std::vector<std::string> said;
      for (const std::string& l : r.console)
        if (l == rz || l == hropen) said.push_back(l);
      EXPECT_EQ(said, (std::vector<std::string>{rz, hropen, rz, hropen}));
    }
  }
}

}  // namespace
