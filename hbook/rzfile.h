// Histogram files: direct-access record files in the machine-independent
// exchange layout (every word a big-endian 32-bit word, floats IEEE single,
// text as ASCII), one histogram per key of the top directory. This is the
// layout the physicists' analysis tools read and write; the reader takes any
// record length, the writer writes 1024-word records exactly as those tools
// do (format version 0, default quota).
//
// Pure format code: bytes in, histograms out and back (the banks inside
// one object: rzbanks.h). Opening, caching and writing files safely is done
// by the store (hrget_hrput.cpp, rzcache.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hbook/histogram.h"

namespace hbook::rz {

inline constexpr std::uint32_t write_record_words = 1024;  // record length we write
inline constexpr std::uint32_t default_quota = 32000;      // records (128 MB)
inline constexpr std::uint32_t max_object_words = (1u << 20) - 1;  // 20-bit length field

// What is wrong with a file as a whole; the caller adds the file's name.
class format_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One key of the top directory and the place of its newest cycle.
struct key_entry {
  std::int32_t id = 0;             // first key word: the histogram number
  std::int32_t key2 = 0;           // second key word: 0 for a histogram
  std::uint32_t record = 0;        // record where the object starts
  std::uint32_t word = 0;          // its first word in that record (from 1)
  std::uint32_t next_record = 0;   // where it goes on, 0 if it fits
  std::uint32_t nwords = 0;        // length of the object in words
  std::string problem;             // non-empty: the key itself is unusable
};

// One object of the file, decoded.
struct object {
  enum class kind { histogram, refused, corrupt };
  kind k = kind::corrupt;
  histogram h;          // kind::histogram: from_file set, id from the key
  // refused: what the object is; corrupt: what is wrong; a histogram of a
  // kind the store only carries (h.what): why a run cannot draw from it.
  std::string message;
  // kind::histogram: the object's words, the banks it was read with, which
  // write_file() can put back as they are.
  std::shared_ptr<const std::vector<std::uint32_t>> words;
};

// A file's top directory, parsed from the file's bytes. The constructor
// checks the directory and throws format_error; objects are checked one by
// one when decoded, so one bad object does not hide the others.
class file {
 public:
  explicit file(std::span<const std::uint8_t> bytes);

  const std::vector<key_entry>& keys() const { return keys_; }
  object decode(const key_entry& key) const;  // never throws

  std::uint32_t record_length() const { return lrec_; }
  std::uint32_t records() const { return nrec_; }
  // The top directory's words in order over its records (index 0 = word 1).
  const std::vector<std::uint32_t>& directory() const { return dir_; }
  const std::vector<std::uint32_t>& directory_records() const { return dir_records_; }
  // Names of the top directory's subdirectories (whose keys are not read).
  std::vector<std::string> subdirectories() const;
  // The words of an object (what decode() works on); throws format_error.
  std::vector<std::uint32_t> object_words(const key_entry& key) const;

 private:
  std::uint32_t word_at(std::uint32_t record, std::uint32_t w) const;  // w from 1
  bool has_record_words(std::uint32_t record, std::uint32_t w, std::uint32_t n) const;

  std::vector<std::uint32_t> words_;  // the whole file, host order
  std::uint32_t lrec_ = 0;            // words per record
  std::uint32_t nrec_ = 0;            // records present (a last partial one counts)
  std::vector<std::uint32_t> dir_;
  std::vector<std::uint32_t> dir_records_;
  std::vector<key_entry> keys_;
};

// A written file image and the histograms that could not go into it.
struct image {
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::int32_t, std::string>> skipped;  // id, why
};

// Writes `hists` in this order, one key (id, 0) each, cycle 1. `date` is
// the packed date-time put in the directory and the cycles (see rz_date).
// A histogram whose `banks` (at the same place, when given) are not null
// goes out as those banks, the words of the object it was read with, as
// the library's HRGET and HRPUT put it back; any other is built from its
// fields. Only a histogram unchanged since it was read is to go out so.
image write_file(std::span<const histogram* const> hists, std::uint32_t date,
                 std::span<const std::vector<std::uint32_t>* const> banks = {});

// Date-time word of the directory and cycles: minutes since 1986 in 24 bits
// (it wraps; readers ignore it).
std::uint32_t rz_date(long long unix_seconds);

// 6-bit character code of the directory names and key tags: up to four
// characters, the first in the lowest bits; trailing blanks after the first
// character code as 0.
std::uint32_t name_code(std::string_view four);

}  // namespace hbook::rz
