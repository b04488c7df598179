// Records, the top directory and its keys, and the objects' words in them.
// The banks inside one object are rzbanks.cpp's.
#include "hbook/rzfile.h"

#include <algorithm>
#include <string>

#include "hbook/rzbanks.h"

namespace hbook::rz {
namespace {

std::string num(long long v) { return std::to_string(v); }
// Key ids are stored as unsigned words; this keeps negative ids negative.
std::int32_t as_int(std::uint32_t w) { return static_cast<std::int32_t>(w); }

constexpr std::uint32_t L = write_record_words;
// One bit per record of the quota, rounded up to whole words.
constexpr std::uint32_t NWREC = (default_quota - 1) / 32 + 1;  // bitmap words
constexpr std::uint32_t NWKEY = 2;
constexpr std::uint32_t KTAGS = 34;
// The key tag names take two words per key word after KTAGS, so the record list starts right after
// them.
constexpr std::uint32_t LD = KTAGS + 2 * NWKEY;
constexpr std::uint32_t CYCLE_WORDS = 4;
constexpr std::uint32_t EXCHANGE_BIT = 1u << 11;

// The top directory as it grows key by key (D[i] is word i). When one more
// key and its cycle do not fit, it takes one more record: the blocks after
// the record list move up one word, the cycles move up one record, and the
// old copies of the cycles stay behind in the free words, as the library
// leaves them.
class directory_builder {
 public:
  // D_[1]..D_[2L] cover records 2 and 3 from the start. The block list sits after the record count
  // and its two entries. The subdirectory and key blocks begin empty after the bitmap, and cycles
  // grow down from past LE.
  directory_builder() : D_(2 * L + 1, 0), records_{2, 3} {
    lb_ = LD + 3;
    ls_ = lk_ = lf_ = lb_ + 3 + NWREC;
    le_ = 2 * L;
    lc_ = le_ + 1;
  }

  // A key takes NWKEY+1 words at lf and a cycle takes CYCLE_WORDS below lc, and at least one word
  // must stay free between them after both are added.
  bool room_for_one_more() const { return lc_ >= lf_ + (NWKEY + 1) + CYCLE_WORDS + 1; }
  std::uint32_t keys() const { return nkeys_; }

  // The one-word shift of lb..lf opens the word at the old lb, where finish writes the new record
  // number, so lb stays at LD+1 plus the record count. Cycles shift a whole record to stay at the
  // end, and each key's cycle pointer follows them by adding L.
  void grow(std::uint32_t record) {
    D_.resize(D_.size() + L, 0);
    std::copy_backward(D_.begin() + lb_, D_.begin() + lf_, D_.begin() + lf_ + 1);
    std::copy_backward(D_.begin() + lc_, D_.begin() + le_ + 1, D_.begin() + le_ + 1 + L);
    ++lb_, ++ls_, ++lk_, ++lf_;
    lc_ += L;
    le_ += L;
    for (std::uint32_t k = 0; k < nkeys_; ++k) D_[lk_ + k * (NWKEY + 1)] += L;
    records_.push_back(record);
  }

  // Fills the same fields that file::file unpacks. The key's first word points to its cycle, then
  // come the id and a second key word of 0. The cycle's first word holds next_record in its high
  // half, and its third word holds the object's record and word.
  void add(std::int32_t id, std::uint32_t record, std::uint32_t word, std::uint32_t next_record,
           std::uint32_t nwords, std::uint32_t date) {
    lc_ -= CYCLE_WORDS;
    D_[lc_] = next_record << 16;  // no previous cycle
    D_[lc_ + 1] = date;
    D_[lc_ + 2] = (record << 16) | word;
    D_[lc_ + 3] = nwords | (1u << 20);  // cycle 1
    D_[lf_] = lc_;
    D_[lf_ + 1] = std::uint32_t(id);
    D_[lf_ + 2] = 0;
    lf_ += NWKEY + 1;
    ++nkeys_;
  }

  // The header words; `last` is the file's last record, `current` and
  // `next_word` where appending would go on.
  void finish(std::uint32_t date, std::uint32_t last, std::uint32_t current, std::uint32_t next_word,
              std::uint64_t data_words) {
    // Records used is last-1 because record 1 is the lock record.
    const std::uint32_t nrd = std::uint32_t(records_.size());
    D_[1] = name_code("HRPU");
    D_[2] = name_code("T");
    D_[3] = name_code(" ");
    D_[4] = name_code(" ");
    D_[7] = D_[8] = 0x20202020;  // no password
    D_[9] = 5 | EXCHANGE_BIT;    // name length 5, exchange mode
    D_[10] = D_[11] = date;
    D_[12] = default_quota;
    D_[13] = last - 1;  // records used
    const std::uint64_t used = std::uint64_t(le_) + data_words;
    // The used-word count is split into units and millions; for example, 1,234,567 gives 234567 in
    // D[14] and 1 in D[15].
    D_[14] = std::uint32_t(used % 1000000);
    D_[15] = std::uint32_t(used / 1000000);
    D_[16] = 0;  // format version
    D_[18] = D_[19] = current;
    D_[20] = current == 0 ? 0 : next_word;
    D_[22] = lc_ - lf_ - 1;  // free words
    D_[24] = LD;
    D_[25] = lb_;
    D_[26] = ls_;
    D_[27] = lk_;
    D_[28] = lf_;
    D_[29] = lc_;
    D_[30] = le_;
    D_[31] = nkeys_;
    D_[32] = NWKEY;
    D_[33] = 0x12;  // key types: integer, integer
    D_[KTAGS] = name_code("HBOO");
    D_[KTAGS + 1] = name_code("K-ID");
    D_[KTAGS + 2] = name_code("VARI");
    D_[KTAGS + 3] = name_code("ABLE");
    D_[LD] = nrd;
    for (std::uint32_t k = 0; k < nrd; ++k) D_[LD + 1 + k] = records_[k];
    D_[lb_] = NWREC;
    D_[lb_ + 1] = L;
    D_[lb_ + 2] = date;
    std::fill(D_.begin() + lb_ + 3, D_.begin() + lb_ + 3 + NWREC, 0u);
    // Bit r-1 marks record r. For example, record 33 sets bit 0 of the second bitmap word, and
    // record 1's bit stays clear.
    for (std::uint32_t r = 2; r <= last; ++r) D_[lb_ + 3 + (r - 1) / 32] |= 1u << ((r - 1) % 32);
  }

  const std::vector<std::uint32_t>& records() const { return records_; }
  // Word `w` (from 0) of directory record k.
  const std::uint32_t* record_words(std::size_t k) const { return D_.data() + 1 + k * L; }

 private:
  std::vector<std::uint32_t> D_;
  std::vector<std::uint32_t> records_;
  std::uint32_t lb_, ls_, lk_, lf_, lc_, le_;
  std::uint32_t nkeys_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------

namespace {
// Character k of the 6-bit code is table[k - 1]; 0 ends a name.
constexpr std::string_view table = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/()$= ,.";
}  // namespace

// Packs up to four characters at six bits each, the first in the lowest bits. For example, "AB"
// gives 1 | 2<<6 = 129. Trailing blanks are dropped but a lone blank stays, lower case is folded,
// and a character not in the table gets 45, the blank's code.
std::uint32_t name_code(std::string_view four) {
  std::size_t n = std::min<std::size_t>(four.size(), 4);
  while (n > 1 && four[n - 1] == ' ') --n;
  std::uint32_t w = 0;
  for (std::size_t k = 0; k < n; ++k) {
    char c = four[k];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const std::size_t pos = table.find(c);
    const std::uint32_t code = pos == std::string_view::npos ? 45 : std::uint32_t(pos + 1);
    w |= code << (6 * k);
  }
  return w;
}

// Counts minutes since the epoch constant and wraps them into 24 bits; the double modulo keeps
// earlier times non-negative. For example, one hour after it gives 60 << 8 = 15360.
std::uint32_t rz_date(long long unix_seconds) {
  constexpr long long epoch_1986 = 504921600;  // 1986-01-01 00:00 UTC
  const long long minutes = (unix_seconds - epoch_1986) / 60;
  return std::uint32_t(((minutes % (1 << 24)) + (1 << 24)) % (1 << 24)) << 8;
}

// Assembles big-endian words and ignores a trailing partial word. It then finds the record length
// and gathers the top directory's records into dir_ in list order. Last it checks the block
// pointers and reads each key's cycle into keys_. Broken structure throws format_error, while a
// bad cycle pointer only marks that key.
file::file(std::span<const std::uint8_t> bytes) {
  words_.resize(bytes.size() / 4);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const std::uint8_t* b = bytes.data() + 4 * i;
    words_[i] = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
  }
  const std::size_t nw = words_.size();

  // The record length: the top directory (record 2) names it at word LB+1,
  // and its records times the length give its last word LE.
  auto plausible = [&](std::size_t lrec) {
    // Word i, counted from 1, of what would be record 2 for this length, or 0 past the end.
    auto d = [&](std::size_t i) { return lrec + i - 1 < nw ? words_[lrec + i - 1] : 0u; };
    if (lrec + 50 > nw) return false;
    const std::uint32_t ld = d(24), lb = d(25), le = d(30);
    if (ld < 34 || lb <= ld || std::size_t(lb) + 1 > lrec) return false;
    if (d(lb + 1) != lrec) return false;
    const std::uint32_t nrd = d(ld);
    // The record count times the length must equal LE; for example, two records of 1024 words give
    // LE 2048.
    return nrd >= 1 && std::uint64_t(nrd) * lrec == le;
  };
  std::size_t lrec = 0;
  if (plausible(write_record_words)) {
    lrec = write_record_words;
  } else {
    // Otherwise each length from 40 up to half the file, capped at 65536, is tried smallest first,
    // and the first that passes is kept.
    const std::size_t top = std::min<std::size_t>(65536, nw / 2);
    for (std::size_t cand = 40; cand <= top && lrec == 0; ++cand)
      if (plausible(cand)) lrec = cand;
  }
  if (lrec == 0) {
    if (nw < 2 * 40) throw format_error("too short for a histogram file (" + num(bytes.size()) + " bytes)");
    throw format_error("not a histogram file (no top directory found)");
  }
  lrec_ = std::uint32_t(lrec);
  // A partial last record counts as a record, so reads into it rely on has_record_words.
  nrec_ = std::uint32_t((nw + lrec - 1) / lrec);

  // Directory words over its records, in the order its record list gives.
  dir_.assign(words_.begin() + std::ptrdiff_t(lrec), words_.begin() + std::ptrdiff_t(std::min(nw, 2 * lrec)));
  // Takes 1-based indexes into dir_, which grows as the listed records are appended below, so this
  // one range check covers the whole directory.
  auto D = [&](std::uint32_t i) -> std::uint32_t {
    if (i < 1 || i > dir_.size())
      throw format_error("directory word " + num(i) + " is outside the directory");
    return dir_[i - 1];
  };
  const std::uint32_t ld = D(24), nrd = D(ld);
  // Record 1 is not the directory's, so its nrd records need nrd + 1.
  if (nrd > nrec_ - 1)
    throw format_error("top directory of " + num(nrd) + " records needs a file of at least " +
                       num(static_cast<long long>(nrd) + 1) + " records, the file has " + num(nrec_) +
                       " (truncated)");
  // The first listed record must be 2, the one already copied into dir_.
  if (D(ld + 1) != 2) throw format_error("top directory does not start in record 2");
  // Marks records already taken so a record listed twice is refused instead of being appended
  // again.
  std::vector<bool> used(nrec_ + 1, false);
  used[2] = true;
  dir_records_.push_back(2);
  for (std::uint32_t k = 1; k < nrd; ++k) {
    const std::uint32_t r = D(ld + 1 + k);
    if (r < 2 || r > nrec_)
      throw format_error("directory record " + num(r) + " is outside the file (" + num(nrec_) + " records)");
    if (used[r]) throw format_error("directory record " + num(r) + " listed twice");
    used[r] = true;
    const std::size_t from = std::size_t(r - 1) * lrec;
    if (from + lrec > nw) throw format_error("directory record " + num(r) + " is cut short (file truncated)");
    dir_.insert(dir_.end(), words_.begin() + std::ptrdiff_t(from), words_.begin() + std::ptrdiff_t(from + lrec));
    dir_records_.push_back(r);
  }
  if (dir_.size() < std::size_t(nrd) * lrec) throw format_error("top directory is cut short (file truncated)");

  if (D(16) != 0) throw format_error("record-file format version " + num(D(16)) + " is not supported");
  const std::uint32_t ls = D(26), lk = D(27), lf = D(28), lc = D(29), le = D(30);
  const std::uint32_t lb = D(25);
  // The blocks must lie in order up to LE, and LE must equal the number of directory words
  // gathered.
  if (!(lb < ls && ls <= lk && lk <= lf && lf <= lc && lc <= le + 1 && le == dir_.size()))
    throw format_error("directory pointers are inconsistent");
  const std::uint32_t nkeys = D(31), nwkey = D(32);
  if (nwkey < 1 || nwkey > 100) throw format_error("bad number of key words " + num(nwkey));
  if (std::uint64_t(nkeys) * (nwkey + 1) > lf - lk)
    throw format_error(num(nkeys) + " keys do not fit in the key block");

  keys_.reserve(nkeys);
  for (std::uint32_t k = 0; k < nkeys; ++k) {
    const std::uint32_t p = lk + k * (nwkey + 1);
    key_entry e;
    e.id = as_int(D(p + 1));
    e.key2 = nwkey >= 2 ? as_int(D(p + 2)) : 0;
    const std::uint32_t lcyc = D(p);
    // A bad pointer marks only this key; object_words throws its problem later, so the other keys
    // still decode.
    if (lcyc < lc || std::uint64_t(lcyc) + CYCLE_WORDS - 1 > le) {
      e.problem = "cycle pointer " + num(lcyc) + " is outside the directory";
    } else {
      const std::uint32_t w1 = D(lcyc), w3 = D(lcyc + 2), w4 = D(lcyc + 3);
      e.next_record = w1 >> 16;
      e.record = w3 >> 16;
      e.word = w3 & 0xFFFF;
      // The length is the low 20 bits; the bits above hold the cycle number that add writes.
      e.nwords = w4 & 0xFFFFF;
    }
    keys_.push_back(std::move(e));
  }
}

// True when words w..w+n-1, counted from 1, lie in one record and inside the file's words; a short
// last record fails here. 64-bit sums keep large w or n from wrapping.
bool file::has_record_words(std::uint32_t record, std::uint32_t w, std::uint32_t n) const {
  if (record < 1 || record > nrec_ || w < 1 || std::uint64_t(w) + n - 1 > lrec_) return false;
  return std::uint64_t(record - 1) * lrec_ + w - 1 + n <= words_.size();
}

// Has no bounds check; every caller passes the range to has_record_words first.
std::uint32_t file::word_at(std::uint32_t record, std::uint32_t w) const {
  return words_[std::size_t(record - 1) * lrec_ + w - 1];
}

// Takes the rest of the first record from key.word, then whole records in a row from next_record.
// For example, with lrec 1024, 1500 words at word 1000 take 25 words there, 1024 from next_record
// and 451 from the record after it.
std::vector<std::uint32_t> file::object_words(const key_entry& key) const {
  if (!key.problem.empty()) throw format_error(key.problem);
  // At least the three leading words that decode_object reads.
  if (key.nwords < 3) throw format_error("object of " + num(key.nwords) + " words is too short");
  if (key.record < 2 || key.record > nrec_ || key.word < 1 || key.word > lrec_)
    throw format_error("object starts at record " + num(key.record) + " word " + num(key.word) +
                       ", outside the file");
  std::vector<std::uint32_t> out;
  out.reserve(key.nwords);
  std::uint32_t n = std::min(key.nwords, lrec_ - key.word + 1);
  if (!has_record_words(key.record, key.word, n))
    throw format_error("object runs past the end of the file (truncated)");
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(word_at(key.record, key.word + i));
  std::uint32_t r = key.next_record;
  if (out.size() < key.nwords && (r < 2 || r > nrec_))
    throw format_error("object continues in record " + num(r) + ", outside the file");
  while (out.size() < key.nwords) {  // at most nwords / lrec passes
    n = std::min<std::uint32_t>(key.nwords - std::uint32_t(out.size()), lrec_);
    if (!has_record_words(r, 1, n)) throw format_error("object runs past the end of the file (truncated)");
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(word_at(r, 1 + i));
    ++r;
  }
  return out;
}

// Reads D(23) entries but stops at LK. Names use name_code's table, four characters per word and
// at most 16, and end at a zero or out-of-range code. Words outside dir_ read as 0.
std::vector<std::string> file::subdirectories() const {
  std::vector<std::string> names;
  auto D = [&](std::uint64_t i) { return i >= 1 && i <= dir_.size() ? dir_[i - 1] : 0u; };
  // 7 words each from LS: the name in 4 words, its length, record, date.
  const std::uint64_t n = D(23), ls = D(26), lk = D(27);
  for (std::uint64_t k = 0; k < n && ls + 7 * (k + 1) <= lk; ++k) {
    const std::uint64_t e = ls + 7 * k;
    const std::uint32_t length = std::min<std::uint32_t>(D(e + 4), 16);
    std::string name;
    for (std::uint32_t c = 0; c < length; ++c) {
      const std::uint32_t code = (D(e + c / 4) >> (6 * (c % 4))) & 63;
      if (code == 0 || code > table.size()) break;
      name += table[code - 1];
    }
    names.push_back(std::move(name));
  }
  return names;
}

// A damaged object becomes a corrupt object carrying the message, so one bad key does not stop its
// caller from reading the rest.
object file::decode(const key_entry& key) const {
  try {
    return decode_object(object_words(key), key.id);
  } catch (const format_error& e) {
    object r;
    r.k = object::kind::corrupt;
    r.message = e.what();
    return r;
  } catch (const std::bad_alloc&) {
    object r;
    r.k = object::kind::corrupt;
    r.message = "object too large to decode";
    return r;
  }
}

// Record 1 stays zero, and records 2 and 3 start as the directory. Histograms that
// histogram_problem rejects go into `skipped`. The rest are placed in memory from store_top down,
// and their objects are appended to data records, spilling into new ones. The directory is copied
// into its records only after all data.
image write_file(std::span<const histogram* const> hists, std::uint32_t date,
                 std::span<const std::vector<std::uint32_t>* const> banks) {
  image img;
  std::vector<std::vector<std::uint32_t>> records;  // records[r-1] = record r
  records.assign(3, std::vector<std::uint32_t>(L, 0));  // lock record, directory 2 and 3
  std::uint32_t current = 0, next_word = 1;  // last data record, its first free word
  std::uint64_t data_words = 0;

  // Which histograms go in, and the memory chain that links their headers.
  std::vector<const histogram*> todo;
  std::vector<const std::vector<std::uint32_t>*> todo_banks;
  for (std::size_t n = 0; n < hists.size(); ++n) {
    const histogram* h = hists[n];
    const std::vector<std::uint32_t>* as_read = n < banks.size() ? banks[n] : nullptr;
    std::string why = histogram_problem(*h, as_read);
    if (why.empty()) {
      todo.push_back(h);
      todo_banks.push_back(as_read);
    } else {
      img.skipped.emplace_back(h->id, std::move(why));
    }
  }
  std::vector<placed> where;
  std::uint32_t top = store_top;
  for (std::size_t n = 0; n < todo.size(); ++n) {
    where.push_back(place(*todo[n], todo_banks[n], top));
    top = where.back().bottom;
  }

  auto new_record = [&]() {
    records.emplace_back(L, 0);
    return std::uint32_t(records.size());
  };

  directory_builder dir;
  for (std::size_t n = 0; n < todo.size(); ++n) {
    const histogram& h = *todo[n];
    // Headers form a chain. Each one links to the next histogram's header, or 0 for the last, and
    // back to its origin: directory_link for the first, the previous header for the others.
    const std::uint32_t next = n + 1 < todo.size() ? where[n + 1].header_address : 0;
    const std::uint32_t origin = n == 0 ? directory_link : where[n - 1].header_address;
    const std::vector<std::uint32_t> o = object_words_of(h, todo_banks[n], where[n], next, origin);

    // Before the first data record nothing is free; otherwise, for example, next_word 1000 with L
    // 1024 leaves 25.
    const std::uint32_t room_left = current == 0 ? 0 : L + 1 - next_word;
    // Counts the records the file would have after this object, including one more for the
    // directory when it must grow. The lock record is left out of the quota test. A histogram that
    // would exceed the quota is skipped, and later ones are still tried.
    const std::uint64_t records_after = records.size() + (dir.room_for_one_more() ? 0 : 1) +
                                        (o.size() > room_left ? (o.size() - room_left + L - 1) / L : 0);
    if (records_after - 1 > default_quota) {
      img.skipped.emplace_back(h.id, "file quota of " + num(default_quota) + " records reached");
      continue;
    }
    // Room for its key and cycle first: the directory takes the next free record.
    if (!dir.room_for_one_more()) dir.grow(new_record());

    std::uint32_t record, word, next_record = 0;
    std::size_t done = 0;
    // A new data record starts before the first object and after an object that filled the last
    // one exactly.
    if (current == 0 || next_word > L) {
      current = new_record();
      next_word = 1;
    }
    record = current;
    word = next_word;
    while (true) {
      const std::size_t n_here = std::min<std::size_t>(o.size() - done, L + 1 - next_word);
      std::copy_n(o.begin() + std::ptrdiff_t(done), n_here, records[current - 1].begin() + (next_word - 1));
      done += n_here;
      next_word += std::uint32_t(n_here);
      if (done == o.size()) break;
      current = new_record();
      next_word = 1;
      // The continuation records come out in a row, since nothing else takes a record during the
      // copy; object_words relies on this when it reads from next_record upward.
      if (next_record == 0) next_record = current;
    }
    data_words += o.size();
    dir.add(h.id, record, word, next_record, std::uint32_t(o.size()), date);
  }

  // The directory is finished after all data so that its bitmap and record count cover every
  // record, data and directory alike.
  const std::uint32_t last = std::uint32_t(records.size());
  dir.finish(date, last, current, next_word, data_words);
  for (std::size_t k = 0; k < dir.records().size(); ++k)
    std::copy_n(dir.record_words(k), L, records[dir.records()[k] - 1].begin());

  // Each record is written as big-endian bytes, the order file::file reads.
  img.bytes.resize(std::size_t(last) * L * 4);
  std::uint8_t* out = img.bytes.data();
  for (const auto& rec : records)
    for (std::uint32_t w : rec) {
      *out++ = std::uint8_t(w >> 24);
      *out++ = std::uint8_t(w >> 16);
      *out++ = std::uint8_t(w >> 8);
      *out++ = std::uint8_t(w);
    }
  return img;
}

}  // namespace hbook::rz
