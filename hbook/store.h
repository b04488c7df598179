// The histogram store: booking, filling, drawing, copying, deleting, and
// loading/saving histogram files. Routine names follow the classic histogram
// package the input and output files belong to; semantics match it to the bit.
//
// Messages are the package's one-line reports (hbook/messages.h) on the
// console sink given at construction. All contents and arithmetic results
// stored are single precision; the bin formula of HF1/HF2 and the HRNDM1
// draw are evaluated in double and rounded to single once, as the reference
// library (built for the x87 unit) does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hbook/histogram.h"
#include "hbook/id_index.h"

namespace textout {
class line_sink;
}
namespace ranlux {
class rndm_generator;
}

namespace hbook {

class file_cache;
struct cached_file;

// What HRPUT did: the file it wrote, or why it wrote none.
struct put_result {
  bool written = false;
  std::string path;  // the file written: the name given, or the numbered name taken
  std::string why;   // when nothing was written
};

class store {
 public:
  // Messages of the store go to `console`; HRNDM1 draws from `rndm`.
  store(textout::line_sink& console, ranlux::rndm_generator& rndm);
  store(const store&) = delete;
  store& operator=(const store&) = delete;

  // Store size in words: max(|nwords|, 10000). Until HLIMIT is called the
  // store has the minimum size of 10000 words.
  void HLIMIT(std::int32_t nwords);

  // vmx < 1 (the program passes 0) gives 32-bit real contents. nx = 0 means
  // 100 bins. An automatic range (xmax <= xmin) and negative nx are refused.
  void HBOOK1(std::int32_t id, std::string_view title, std::int32_t nx, float xmin, float xmax,
              float vmx);
  void HBOOK2(std::int32_t id, std::string_view title, std::int32_t nx, float xmin, float xmax,
              std::int32_t ny, float ymin, float ymax, float vmx);
  // A fill of a histogram with an errors bank adds w^2 to the errors of a
  // bin inside the range, whatever the errors bit says (the library's 2-D
  // bank comes without it); the bit alone keeps no errors. Fills leave a
  // loaded histogram marked as loaded. A profile or a histogram with
  // variable bin widths, loaded only to be carried, takes no fills.
  void HF1(std::int32_t id, float x, float w);
  void HF2(std::int32_t id, float x, float y, float w);
  // The first draw turns the contents in place into their normalised
  // cumulative sum (entries -1, underflow 0); per-bin errors stay as they
  // are. One RNDM number per draw; a missing id gives 0.0 and takes none,
  // and so does a profile or a histogram with variable bin widths, which
  // is said each time.
  float HRNDM1(std::int32_t id);
  // Copies bins ibx1..ibx2 (bin 0 allowed) into a new histogram id2; source
  // bins outside the range land in its underflow and overflow. The copy has
  // no per-bin errors, whether the source has them or not; option E (copy
  // the errors too) is not supported and says so. A profile or a histogram
  // with variable bin widths is not copied, and that is said.
  void HCOPYR(std::int32_t id1, std::int32_t id2, std::string_view title, std::int32_t ibx1,
              std::int32_t ibx2, std::int32_t iby1, std::int32_t iby2, std::string_view chopt);
  void HDELET(std::int32_t id);

  // Files (exchange-mode RZ, 1024-word records). File names are used as given.
  // HRGET puts what it reads into the store through insert(). HRPUT(0, ...)
  // writes the histograms in the order of ids(), the order of creation, as
  // the reference library does (its files list the keys in booking order).
  // A histogram loaded and not changed since (filled, converted by a draw)
  // goes out as the banks it was read with, every one of them, as the
  // library's HRGET and HRPUT write it back; its words in the store are
  // those banks' (store_words()).
  // HRPUT prints the library's lines and also returns what it did.
  void HRGET(std::int32_t id, std::string_view file, std::string_view chopt);
  put_result HRPUT(std::int32_t id, std::string_view file, std::string_view chopt);
  // A histogram file as HRGET reads it, through the same cache of decoded
  // files, so that looking at it costs no second read and later loads from
  // it still find it decoded. `error` is the errno of a file that cannot be
  // read at all; otherwise `file` holds its keys and decoded objects (see
  // rzcache.h), valid until the store next reads a file.
  struct file_view {
    int error = 0;
    const cached_file* file = nullptr;
  };
  file_view file_contents(std::string_view file);
  // Reads files through `files` from now on, a cache that another store may
  // share (to read a file once for both). Stores that share one must not
  // interleave their loads: a load copies its bins from the cache at the
  // store's next use of it.
  void use_file_cache(std::shared_ptr<file_cache> files) { files_ = std::move(files); }
  // The date-time HRPUT stamps into the files it writes [seconds since 1970,
  // UTC]; until set, the time of writing. A run at a fixed clock sets it so
  // that its file is the same bytes every time.
  void set_file_time(long long unix_seconds) {
    file_time_ = unix_seconds;
    file_time_set_ = true;
  }

  // Read-back for the driver and tests.
  const histogram* find(std::int32_t id) const;
  std::vector<std::int32_t> ids() const;  // in the store's order (order of creation)
  std::int64_t words_used() const { return used_words_; }
  std::int64_t words_limit() const { return limit_words_; }

 private:
  friend struct store_test_access;  // the tests reach insert() through it

  // Plain lookup, no effect on the last-accessed cache.
  histogram* lookup(std::int32_t id);
  // For HRGET: puts a histogram read from a file into the store and marks it
  // as from_file. If the id is already in memory, a copy that came from a file
  // and was not converted by a draw is replaced (with the HRIN warning); one
  // booked or converted in memory is kept silently and `h` is dropped. A histogram that
  // does not fit gives "Not enough space in memory" (HRIN). Returns whether
  // `h` went in.
  bool insert(histogram h);
  bool insert(std::unique_ptr<histogram> h);
  // One object of a decoded file into the store, with its messages.
  void load(const cached_file& f, std::size_t k, std::string_view name);

  // Lookup that makes `id` the last accessed histogram (0 if it is missing).
  histogram* access(std::int32_t id);
  void forget_last();
  // Whether `h` fits in the store with the booking margin; if not, says so
  // in the name of `routine`.
  bool fits(const histogram& h, std::string_view routine);
  void add(std::unique_ptr<histogram> h);
  void remove(histogram* h);
  // A histogram changed from what was read goes out built from its fields
  // from now on: it lets go of its banks as read, and counts as booked.
  void drop_banks(histogram& h) {
    if (&h == unloaded_banks_) {
      unloaded_banks_ = nullptr;  // never to be taken
    } else if (h.banks_held) {
      release_banks(h);
    }
    used_words_ -= h.banks_extra_words;
    h.banks_extra_words = 0;
  }
  void release_banks(histogram& h);  // out of the way of the draws and fills
  // The banks as read that the store holds for `h`, or nullptr.
  const std::vector<std::uint32_t>* banks_of(const histogram& h) const;
  // A histogram in its default state, with the buffers of one removed
  // earlier when there is one; left as it was if it is to be assigned to.
  std::unique_ptr<histogram> take_node(bool to_assign = false);
  void give_back(std::unique_ptr<histogram> h);
  void warn_packing(std::int32_t id, float vmx, std::string_view routine);
  // `cells`, if given, are the contents to start with instead of zeros.
  bool book1(std::int32_t id, std::string_view title, std::int32_t nx, float xmin, float xmax,
             float vmx, const std::vector<float>* cells = nullptr);
  bool book2(std::int32_t id, std::string_view title, std::int32_t nx, float xmin, float xmax,
             std::int32_t ny, float ymin, float ymax, float vmx);
  struct cumulative_memo;
  // Returns the memo whose result the contents now are, if any.
  const cumulative_memo* convert_cumulative(histogram& h);

  // Fills are applied a few fills late: the bin's cache line, fetched when
  // the fill comes, has arrived by the time it is added to. Every reader of
  // contents and every removal applies the pending ones first, in order.
  void defer_fill(histogram* h, float* cell, float w) {
    __builtin_prefetch(cell, 1);
    pending_fill& p = pending_[pending_next_];
    if (p.cell != nullptr) *p.cell = *p.cell + p.w;
    p = {h, cell, w};
    pending_next_ = (pending_next_ + 1) % fill_delay;
  }
  void apply_fills() const;  // logically const: contents become what they are
  // A histogram loaded by HRGET gets its bins, errors and banks as read from
  // the file's object only when they are read: a slice loaded, drawn once
  // and deleted has its bins replaced by the memo of their conversion, its
  // errors never read and its banks dropped by the conversion, so none of
  // them is copied.
  void copy_unloaded() const {
    if (unloaded_ != nullptr || unloaded_errors_ != nullptr || unloaded_banks_ != nullptr) copy_unloaded_now();
  }
  void copy_unloaded_now() const;
  // Before anything reads or frees contents.
  void settle() const {
    apply_fills();
    copy_unloaded();
  }
  bool has_pending(const histogram* h) const {
    bool any = false;
    for (const pending_fill& p : pending_) any |= p.h == h;
    return any;
  }
  bool compute_cumulative(histogram& h);  // whether the integral was zero

  struct pending_fill {
    const histogram* h = nullptr;
    float* cell = nullptr;
    float w = 0.0f;
  };
  static constexpr int fill_delay = 16;
  mutable pending_fill pending_[fill_delay];
  mutable int pending_next_ = 0;  // the oldest
  // The histogram whose bins, the one whose errors and the one whose banks
  // as read are still only in the file cache's object (unloaded_from_ and
  // unloaded_words_, valid until the cache's next use).
  mutable histogram* unloaded_ = nullptr;
  mutable histogram* unloaded_errors_ = nullptr;
  mutable histogram* unloaded_banks_ = nullptr;
  const histogram* unloaded_from_ = nullptr;
  const std::shared_ptr<const std::vector<std::uint32_t>>* unloaded_words_ = nullptr;
  // The banks as read of the histograms that hold them (banks_held), shared
  // with the file cache: what HRPUT writes for a histogram loaded and not
  // changed since.
  mutable std::vector<std::pair<const histogram*, std::shared_ptr<const std::vector<std::uint32_t>>>> held_;

  textout::line_sink* console_;
  ranlux::rndm_generator* rndm_;
  std::int64_t limit_words_ = 10000;
  std::int64_t used_words_ = 0;
  std::vector<std::unique_ptr<histogram>> hists_;  // in order of creation
  id_index index_;

  // The package's "last accessed" histogram (IDLAST), set by every lookup of
  // a fill or draw and cleared by booking, deleting and loading.
  std::int32_t idlast_ = 0;
  histogram* last_ = nullptr;
  // HRNDM1's own cache: the id of the last draw (JDLAST) and its binning.
  std::int32_t jdlast_ = 0;
  std::int32_t draw_nx_ = 0;
  float draw_xmin_ = 0.0f;
  float draw_xwid_ = 0.0f;
  bool packing_reported_ = false;
  long long file_time_ = 0;
  bool file_time_set_ = false;

  // Files: decoded files kept while unchanged (rzcache.h).
  std::shared_ptr<file_cache> files_;
  // Histograms removed, kept with their buffers for the next ones booked,
  // copied or loaded (the newest last).
  std::vector<std::unique_ptr<histogram>> spares_;

  // The cumulative form is a function of the bins 1..nx alone, and the
  // program converts the same few contents over and over (a slice loaded
  // afresh, a copy of the same bins): each conversion's input and result are
  // kept by id and number of bins, and bit-equal input reuses the result.
  // Where a histogram came from: which object of which read of a file.
  struct source_tag {
    std::uint64_t serial = 0;  // 0: none
    std::size_t k = 0;
    bool operator==(const source_tag&) const = default;
  };
  struct cumulative_memo {
    std::vector<float> in;   // bins 1..nx before
    std::vector<float> out;  // cells 0..nx after
    bool zero_integral = false;
    source_tag source;       // the object `in` was loaded from, if known
    // Where `out` is ordered (non-decreasing, no NaN): guide[g] is the number
    // of bins 1..nx below g / guide_buckets, so that a draw in bucket g lies
    // between guide[g] and guide[g + 1]. Empty otherwise.
    std::vector<std::uint16_t> guide;
  };
  static constexpr int guide_buckets = 512;
  std::unordered_map<std::uint64_t, cumulative_memo> cumulative_memos_;
  std::size_t cumulative_memo_floats_ = 0;
  // The histogram last loaded by HRGET and its object, so that its
  // conversion can be matched to the memo without comparing bins; valid
  // while it is in the store unmodified (cleared by a fill, a conversion or
  // its removal).
  const histogram* loaded_ = nullptr;
  source_tag loaded_source_;

  // Likewise HCOPYR of a 1-D range: the copy's contents follow from the
  // source's binning and bins and the range.
  struct copy_memo {
    std::int32_t nx = 0, ibx1 = 0, ibx2 = 0;
    float xmin = 0.0f, xmax = 0.0f;
    std::vector<float> in;   // source bins 1..nx
    std::vector<float> out;  // the copy's cells 0..nbx+1
  };
  std::vector<copy_memo> copy_memos_;
};

}  // namespace hbook
