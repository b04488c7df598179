#include "hbook/store.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <stdexcept>

#include "hbook/draw.h"
#include "hbook/messages.h"
#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace hbook {

namespace {

// Free words the booking routines keep in reserve beyond the new histogram.
constexpr std::int64_t booking_margin_words = 1000;
constexpr std::int64_t minimum_store_words = 10000;
// Removed histograms kept for their buffers.
constexpr std::size_t max_spares = 8;
// Bounds of the conversion and copy memos (floats kept, entries).
constexpr std::size_t max_cumulative_memo_floats = std::size_t(1) << 20;
constexpr std::size_t max_copy_memos = 16;
constexpr std::int64_t max_copy_memo_floats = std::int64_t(1) << 16;

std::string_view trimmed_title(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

bool same_floats(const float* a, const float* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(float)) == 0;
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool is_blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

// What the store says of a kind it only carries when asked to draw from or
// copy one (out of the way of the draws).
[[gnu::cold, gnu::noinline]] void say_not_supported(textout::line_sink& console, const histogram& h,
                                                    std::string_view routine, std::int32_t id) {
  std::string s = kind_text(h.what);
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  HBUG(console, s + " (not supported)", routine, id);
}

// Bin of x on an axis of n equal bins from lo to hi: 0 is the underflow,
// n+1 the overflow, which also takes x == hi and NaN. The position is formed
// multiply-before-divide in double and rounded to single before truncation,
// so a value just below an edge may land one bin up.
inline std::int32_t axis_bin(float x, std::int32_t n, float lo, float hi) {
  if (x < lo) return 0;
  if (!(x < hi)) return n + 1;
  const float t = static_cast<float>(
      (static_cast<double>(x) - static_cast<double>(lo)) * static_cast<double>(n) /
          (static_cast<double>(hi) - static_cast<double>(lo)) +
      1.0);
  const auto b = static_cast<std::int64_t>(t);
  return b > static_cast<std::int64_t>(n) + 1 ? n + 1 : static_cast<std::int32_t>(b);
}

// e + w^2 as the library's x87 code forms it: product and sum in the
// registers' 64-bit significand, rounded to single once when stored. On
// x86-64 long double is that format; double would round twice differently.
inline void add_square(float& e, float w) {
  const long double lw = w;
  e = static_cast<float>(static_cast<long double>(e) + lw * lw);
}

inline std::int32_t next_entry_count(std::int32_t e) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(e) + 1u);
}

std::size_t expected_cells(const histogram& h) {
  if (h.dim == 2) {
    return (static_cast<std::size_t>(h.nx) + 2) * (static_cast<std::size_t>(h.ny) + 2);
  }
  return static_cast<std::size_t>(h.nx) + 2;
}

}  // namespace

store::store(textout::line_sink& console, ranlux::rndm_generator& rndm)
    : console_(&console), rndm_(&rndm) {}

void store::HLIMIT(std::int32_t nwords) {
  const std::int64_t n = std::llabs(static_cast<long long>(nwords));
  limit_words_ = n > minimum_store_words ? n : minimum_store_words;
}

// ---------------------------------------------------------------------------
// Lookup, creation, removal.

histogram* store::lookup(std::int32_t id) { return index_.get(id); }

const histogram* store::find(std::int32_t id) const {
  settle();
  return index_.get(id);
}

void store::apply_fills() const {
  for (int k = 0; k < fill_delay; ++k) {
    pending_fill& p = pending_[(pending_next_ + k) % fill_delay];
    if (p.cell != nullptr) *p.cell = *p.cell + p.w;
    p = {};
  }
  pending_next_ = 0;
}

std::vector<std::int32_t> store::ids() const {
  std::vector<std::int32_t> out;
  out.reserve(hists_.size());
  for (const auto& h : hists_) out.push_back(h->id);
  return out;
}

histogram* store::access(std::int32_t id) {
  if (id == idlast_) return last_;
  histogram* h = index_.get(id);
  idlast_ = h != nullptr ? id : 0;
  last_ = h;
  return h;
}

void store::forget_last() {
  idlast_ = 0;
  last_ = nullptr;
}

bool store::fits(const histogram& h, std::string_view routine) {
  if (used_words_ + store_words(h) + booking_margin_words > limit_words_) {
    HBUG(*console_, "Not enough space in memory", routine, h.id);
    return false;
  }
  return true;
}

std::unique_ptr<histogram> store::take_node(bool to_assign) {
  if (spares_.empty()) return std::make_unique<histogram>();
  std::unique_ptr<histogram> p = std::move(spares_.back());
  spares_.pop_back();
  if (to_assign) return p;
  std::string title = std::move(p->title);
  std::vector<float> contents = std::move(p->contents);
  *p = histogram{};
  title.clear();
  contents.clear();
  p->title = std::move(title);
  p->contents = std::move(contents);
  return p;
}

[[gnu::noinline]] void store::release_banks(histogram& h) {
  for (auto& held : held_) {
    if (held.first != &h) continue;
    held = std::move(held_.back());
    held_.pop_back();
    break;
  }
  h.banks_held = false;
}

const std::vector<std::uint32_t>* store::banks_of(const histogram& h) const {
  if (!h.banks_held) return nullptr;
  for (const auto& held : held_)
    if (held.first == &h) return held.second.get();
  return nullptr;
}

void store::give_back(std::unique_ptr<histogram> h) {
  if (spares_.size() < max_spares) spares_.push_back(std::move(h));
}

void store::add(std::unique_ptr<histogram> p) {
  forget_last();
  used_words_ += store_words(*p);
  index_.set(p->id, p.get());
  hists_.push_back(std::move(p));
}

void store::remove(histogram* h) {
  if (has_pending(h)) apply_fills();
  if (h == unloaded_) unloaded_ = nullptr;  // its bins are not needed any more
  if (h == unloaded_errors_) unloaded_errors_ = nullptr;
  if (h == unloaded_banks_) unloaded_banks_ = nullptr;
  forget_last();
  if (h == loaded_) loaded_ = nullptr;
  used_words_ -= store_words(*h);
  if (h->banks_held) release_banks(*h);
  index_.erase(h->id);
  // Scratch histograms are the newest, so search from the back.
  for (auto it = hists_.end(); it != hists_.begin();) {
    --it;
    if (it->get() == h) {
      give_back(std::move(*it));  // its buffers serve the next histogram
      hists_.erase(it);
      return;
    }
  }
}

bool store::insert(histogram h) {
  std::unique_ptr<histogram> p = take_node(true);
  *p = std::move(h);
  p->banks_held = false;  // put in by hand: written from its fields
  p->banks_extra_words = 0;
  return insert(std::move(p));
}

bool store::insert(std::unique_ptr<histogram> h) {
  if (h->id == 0) {
    give_back(std::move(h));
    return false;
  }
  if (h->contents.size() != expected_cells(*h) ||
      (!h->errors.empty() && static_cast<std::int64_t>(h->errors.size()) != error_cells(*h))) {
    throw std::invalid_argument("hbook::store::insert: contents or errors do not match the binning");
  }
  if (histogram* old = lookup(h->id)) {
    if (!old->from_file) {
      give_back(std::move(h));
      return false;
    }
    HBUG(*console_, "+Already existing histogram replaced", "HRIN", h->id);
    remove(old);
  }
  if (!fits(*h, "HRIN")) {
    give_back(std::move(h));
    return false;
  }
  h->from_file = true;
  add(std::move(h));
  return true;
}

// ---------------------------------------------------------------------------
// Booking.

void store::HBOOK1(std::int32_t id, std::string_view title, std::int32_t nx, float xmin,
                   float xmax, float vmx) {
  book1(id, title, nx, xmin, xmax, vmx);
}

void store::HBOOK2(std::int32_t id, std::string_view title, std::int32_t nx, float xmin,
                   float xmax, std::int32_t ny, float ymin, float ymax, float vmx) {
  book2(id, title, nx, xmin, xmax, ny, ymin, ymax, vmx);
}

// A maximum content of at least 1 asks for packed channels of fewer than 32
// bits (above 16 bits the package uses full words anyway). The store keeps
// full single-precision words and says so.
void store::warn_packing(std::int32_t id, float vmx, std::string_view routine) {
  if (vmx >= 1.0f && vmx < 65536.0f) {
    HBUG(*console_, "+Packed channels not supported, booked with 32-bit contents", routine, id);
  }
}

bool store::book1(std::int32_t id, std::string_view title, std::int32_t nx, float xmin,
                  float xmax, float vmx, const std::vector<float>* cells) {
  if (id == 0) {
    HBUG(*console_, "ID=0 is an illegal identifier", "HBOOK1", 0);
    return false;
  }
  if (nx == 0) nx = 100;
  if (nx < 0) {
    HBUG(*console_, "Number of bins must not be negative", "HBOOK1", id);
    return false;
  }
  if (xmax <= xmin) {
    HBUG(*console_, "Automatic range (XMAX.LE.XMIN) not supported", "HBOOK1", id);
    return false;
  }
  if (histogram* old = lookup(id)) {
    HBUG(*console_, "+Already existing histogram replaced", "HBOOK1", id);
    remove(old);
  }
  warn_packing(id, vmx, "HBOOK1");
  std::unique_ptr<histogram> node = take_node();
  histogram& h = *node;
  h.id = id;
  h.dim = 1;
  h.kbits = 1;
  h.title.assign(trimmed_title(title));
  h.nx = nx;
  h.xmin = xmin;
  h.xmax = xmax;
  h.xfactor = bins_per_unit(nx, xmin, xmax);
  if (!fits(h, "HBOOK1")) {
    give_back(std::move(node));
    return false;
  }
  if (cells != nullptr && cells->size() == static_cast<std::size_t>(nx) + 2) {
    h.contents.assign(cells->begin(), cells->end());
  } else {
    h.contents.assign(static_cast<std::size_t>(nx) + 2, 0.0f);
  }
  add(std::move(node));
  return true;
}

bool store::book2(std::int32_t id, std::string_view title, std::int32_t nx, float xmin,
                  float xmax, std::int32_t ny, float ymin, float ymax, float vmx) {
  if (id == 0) {
    HBUG(*console_, "ID=0 is an illegal identifier", "HBOOK2", 0);
    return false;
  }
  if (xmin >= xmax) {
    HBUG(*console_, "XMIN.GE.XMAX", "HBOOK2", id);
    return false;
  }
  if (ymin >= ymax) {
    HBUG(*console_, "YMIN.GE.YMAX", "HBOOK2", id);
    return false;
  }
  if (nx <= 0 || ny <= 0) {
    HBUG(*console_, "NX.LE.0.or.NY.LE.0", "HBOOK2", id);
    return false;
  }
  if (histogram* old = lookup(id)) {
    HBUG(*console_, "+Already existing histogram replaced", "HBOOK2", id);
    remove(old);
  }
  warn_packing(id, vmx, "HBOOK2");
  std::unique_ptr<histogram> node = take_node();
  histogram& h = *node;
  h.id = id;
  h.dim = 2;
  h.kbits = 2;
  h.title.assign(trimmed_title(title));
  h.nx = nx;
  h.xmin = xmin;
  h.xmax = xmax;
  h.xfactor = bins_per_unit(nx, xmin, xmax);
  h.ny = ny;
  h.ymin = ymin;
  h.ymax = ymax;
  h.yfactor = bins_per_unit(ny, ymin, ymax);
  if (!fits(h, "HBOOK2")) {
    give_back(std::move(node));
    return false;
  }
  h.contents.assign(expected_cells(h), 0.0f);
  add(std::move(node));
  return true;
}

// ---------------------------------------------------------------------------
// Filling.

// A fill keeps status bit 5 (from_file): the library's fills never touch it.
// With an errors bank, a bin inside the range also gets w^2 added, as the
// library's fills do once the bank is booked (HBARX on 1-D, HBAR2 on 2-D).
// A 2-D histogram with the errors bit and no bank (HBARX on a 2-D asks for
// errors on its projections, which the store does not keep) is filled
// like one without errors, and keeps the bit.
void store::HF1(std::int32_t id, float x, float w) {
  histogram* h = access(id);
  if (h == nullptr || h->dim != 1) return;
  // A loaded one goes out built from its fields from now on. (The last one
  // loaded is among these; one whose bins are still unloaded may not be.)
  if (h->from_file) {
    if (h->what != histogram::kind::plain) return;  // only carried
    if (h == loaded_) loaded_ = nullptr;
    drop_banks(*h);
  }
  if (h == unloaded_ || h == unloaded_errors_) copy_unloaded();
  h->entries = next_entry_count(h->entries);
  h->draw_guide = nullptr;
  const std::int32_t i = axis_bin(x, h->nx, h->xmin, h->xmax);
  defer_fill(h, &h->contents[static_cast<std::size_t>(i)], w);
  if (!h->errors.empty() && i >= 1 && i <= h->nx) add_square(h->errors[static_cast<std::size_t>(i - 1)], w);
}

void store::HF2(std::int32_t id, float x, float y, float w) {
  histogram* h = access(id);
  if (h == nullptr || h->dim != 2) return;
  if (h->from_file) {  // as in HF1
    if (h == loaded_) loaded_ = nullptr;
    drop_banks(*h);
  }
  if (h == unloaded_ || h == unloaded_errors_) copy_unloaded();
  h->entries = next_entry_count(h->entries);
  h->draw_guide = nullptr;
  const std::int32_t i = axis_bin(x, h->nx, h->xmin, h->xmax);
  const std::int32_t j = axis_bin(y, h->ny, h->ymin, h->ymax);
  defer_fill(h, &h->cell(i, j), w);
  if (!h->errors.empty() && i >= 1 && i <= h->nx && j >= 1 && j <= h->ny)
    add_square(h->errors[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(h->nx) +
                         static_cast<std::size_t>(i - 1)],
               w);
}

// ---------------------------------------------------------------------------
// Drawing.

namespace {

void build_guide(const std::vector<float>& out, std::vector<std::uint16_t>& guide, int buckets) {
  guide.clear();
  const std::size_t n = out.size() - 1;  // cells 0..n
  if (n >= 65535) return;
  for (std::size_t j = 1; j <= n; ++j) {
    if (std::isnan(out[j]) || (j > 1 && out[j] < out[j - 1])) return;
  }
  guide.resize(static_cast<std::size_t>(buckets) + 1);
  std::size_t below = 0;
  for (int g = 0; g <= buckets; ++g) {
    const float edge = static_cast<float>(g) / static_cast<float>(buckets);  // exact
    while (below < n && out[below + 1] < edge) ++below;
    guide[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(below);
  }
}

}  // namespace

// In place: bins 1..nx become their running sum divided by the total, the
// underflow becomes 0, the overflow stays. Entries -1 marks the result.
const store::cumulative_memo* store::convert_cumulative(histogram& h) {
  const std::int32_t n = h.nx;
  h.draw_guide = nullptr;
  if (n < 1) {  // the zero test then reads the underflow: not a function of the bins
    if (&h == unloaded_) copy_unloaded();
    compute_cumulative(h);
    return nullptr;
  }
  const auto nbins = static_cast<std::size_t>(n);
  float* c = h.contents.data();
  const std::uint64_t key =
      (std::uint64_t(static_cast<std::uint32_t>(h.id)) << 32) | static_cast<std::uint32_t>(n);
  // A histogram loaded unmodified from the object the memo's input came
  // from has that input.
  const source_tag source = &h == loaded_ ? loaded_source_ : source_tag{};
  if (&h == loaded_) loaded_ = nullptr;  // its contents are about to change
  auto it = cumulative_memos_.find(key);
  const bool same_source =
      it != cumulative_memos_.end() && source.serial != 0 && it->second.source == source;
  if (&h == unloaded_ && !same_source) copy_unloaded();
  if (it != cumulative_memos_.end() &&
      (same_source || same_floats(it->second.in.data(), c + 1, nbins))) {
    cumulative_memo& m = it->second;
    m.source = source;
    h.entries = -1;
    if (m.zero_integral) HBUG(*console_, "Integral is zero", "HRNDM1", h.id);
    std::memcpy(c, m.out.data(), (nbins + 1) * sizeof(float));
    if (&h == unloaded_) {  // of the file's cells only the overflow stays
      c[nbins + 1] = unloaded_from_->contents[nbins + 1];
      unloaded_ = nullptr;
    }
    h.from_file = false;
    drop_banks(h);
    if (!m.guide.empty()) h.draw_guide = m.guide.data();
    return &m;
  }
  cumulative_memo* m = nullptr;
  if (it != cumulative_memos_.end()) {
    m = &it->second;
  } else if (cumulative_memo_floats_ + 2 * nbins + 1 + guide_buckets / 2 + 1 <=
             max_cumulative_memo_floats) {
    m = &cumulative_memos_[key];
    cumulative_memo_floats_ += 2 * nbins + 1 + guide_buckets / 2 + 1;
  }
  if (m != nullptr) m->in.assign(c + 1, c + 1 + nbins);
  const bool zero = compute_cumulative(h);
  if (m != nullptr) {
    m->out.assign(c, c + 1 + nbins);
    m->zero_integral = zero;
    m->source = source;
    build_guide(m->out, m->guide, guide_buckets);
    if (!m->guide.empty()) h.draw_guide = m->guide.data();
  }
  return m;
}

bool store::compute_cumulative(histogram& h) {
  h.entries = -1;
  const bool zero = to_cumulative(h.contents.data(), h.nx);
  if (zero) HBUG(*console_, "Integral is zero", "HRNDM1", h.id);
  h.from_file = false;
  if (&h == loaded_) loaded_ = nullptr;  // a fill looks for it among the loaded ones only
  drop_banks(h);
  return zero;
}

float store::HRNDM1(std::int32_t id) {
  histogram* h = nullptr;
  // Fast path: the same id as the last draw and the last access. It trusts
  // the binning cached at that draw; a histogram booked anew under the same
  // id in between is drawn from as it stands, unconverted. That is the
  // package's behaviour; only where the new one has fewer bins than the
  // cache, which would read past its contents, is the full path taken.
  // A packed histogram is never drawn from, not even here.
  if (id == idlast_ && id == jdlast_ && last_ != nullptr && last_->dim == 1 &&
      last_->nbits >= 32 && last_->nx >= draw_nx_) {
    h = last_;
  } else {
    jdlast_ = id;
    h = access(id);
    if (h == nullptr) return 0.0f;
    if (h->dim != 1) {
      HBUG(*console_, "Not a one-dimensional histogram", "HRNDM1", id);
      return 0.0f;
    }
    if (h->what != histogram::kind::plain) {
      say_not_supported(*console_, *h, "HRNDM1", id);
      jdlast_ = 0;  // so that the next draw of it comes here too
      return 0.0f;
    }
    draw_nx_ = h->nx;
    draw_xmin_ = h->xmin;
    draw_xwid_ = bin_width(h->xmin, h->xmax, h->nx);
    if (h->entries != -1) {
      if (h->nbits < 32) {
        if (!packing_reported_) HBUG(*console_, "Histogram with packing", "HRNDM1", id);
        packing_reported_ = true;
        return 0.0f;
      }
      if (has_pending(h)) apply_fills();
      convert_cumulative(*h);
    }
  }

  if (has_pending(h)) apply_fills();
  if (h == unloaded_) copy_unloaded();
  const float r = rndm_->RNDM();
  const float* c = h->contents.data();
  // Binary search of r in c[1..n]: an exact hit gives that bin, otherwise
  // the largest bin whose cumulative value lies below r (0 if none).
  std::int32_t below = 0;
  std::int32_t above = draw_nx_ + 1;
  // Contents still the result of a conversion with a guide: start from r's
  // bucket. Without an exact hit the result is the number of bins below r
  // either way; with one, equal values could give another bin, so the full
  // search decides.
  if (const std::uint16_t* guide = h->draw_guide; guide != nullptr && draw_nx_ == h->nx) {
    const auto g = static_cast<std::size_t>(r * static_cast<float>(guide_buckets));  // exact
    std::int32_t lo = guide[g];
    std::int32_t hi = static_cast<std::int32_t>(guide[g + 1]) + 1;
    bool hit = false;
    while (hi - lo > 1) {
      const std::int32_t mid = (lo + hi) / 2;
      const bool lt = r < c[mid];
      if (!lt && !(r > c[mid])) {
        hit = true;
        break;
      }
      const std::int32_t take_above = -static_cast<std::int32_t>(lt);
      hi = (mid & take_above) | (hi & ~take_above);
      lo = (mid & ~take_above) | (lo & take_above);
    }
    if (!hit) {
      below = lo;
      above = lo + 1;
    }
  }
  const std::int32_t k = cumulative_bin(c, below, above, r);
  return value_in_bin(c, k, draw_xmin_, draw_xwid_, r);
}

// ---------------------------------------------------------------------------
// Copying a bin range.

void store::HCOPYR(std::int32_t id1, std::int32_t id2, std::string_view title, std::int32_t ibx1,
                   std::int32_t ibx2, std::int32_t iby1, std::int32_t iby2,
                   std::string_view chopt) {
  settle();
  if (id2 == id1) {
    HBUG(*console_, "Identifiers must be different", "HCOPYR", id1);
    return;
  }
  if (id2 == 0) {
    HBUG(*console_, "New histogram ID must not be 0", "HCOPYR", id2);
    return;
  }
  const histogram* src = lookup(id1);
  if (src == nullptr) {
    HBUG(*console_, "Source histogram does not exist!", "HCOPYR", id1);
    return;
  }
  if (src->what != histogram::kind::plain) {
    say_not_supported(*console_, *src, "HCOPYR", id1);
    return;
  }
  if (ibx1 > ibx2) {
    HBUG(*console_, "Bin range in X is bad", "HCOPYR", id1);
    return;
  }
  if (src->dim == 2 && iby1 > iby2) {
    HBUG(*console_, "Bin range in Y is bad", "HCOPYR", id1);
    return;
  }
  const std::int64_t nbx = static_cast<std::int64_t>(ibx2) - ibx1 + 1;
  const std::int64_t nby = static_cast<std::int64_t>(iby2) - iby1 + 1;
  if (nbx > INT32_MAX || (src->dim == 2 && nby > INT32_MAX)) {
    HBUG(*console_, "Failed to book new histogram", "HCOPYR", id2);
    return;
  }
  if (lookup(id2) != nullptr) {
    HBUG(*console_, "+Existing Histogram will be replaced", "HCOPYR", id2);
    HDELET(id2);
  }
  const std::string_view new_title = is_blank(title) ? std::string_view(src->title) : title;
  if (chopt.find_first_of("Ee") != std::string_view::npos)
    HBUG(*console_, "+Option E (errors) not supported, copied without errors", "HCOPYR", id1);

  // New axis: from the lower edge of the first bin copied (bin 0 starts one
  // width below the source's range), nb source widths long.
  struct axis {
    float w, lo, hi;
  };
  const auto new_axis = [](std::int32_t n, float lo, float hi, std::int32_t first,
                           std::int64_t nb) {
    axis a;
    a.w = bin_width(lo, hi, n);
    a.lo = static_cast<float>(static_cast<double>(static_cast<std::int64_t>(first) - 1) * a.w +
                              static_cast<double>(lo));
    a.hi = static_cast<float>(static_cast<double>(a.lo) + static_cast<double>(nb) * a.w);
    return a;
  };
  const axis ax = new_axis(src->nx, src->xmin, src->xmax, ibx1, nbx);

  if (src->dim == 1) {
    const auto nsrc = static_cast<std::size_t>(src->nx);
    const float* in = src->contents.data() + 1;
    const bool memo_fits = src->nx >= 1 && static_cast<std::int64_t>(src->nx) + nbx + 2 <= max_copy_memo_floats;
    const copy_memo* known = nullptr;
    if (memo_fits) {
      for (const copy_memo& m : copy_memos_) {
        if (m.nx == src->nx && m.ibx1 == ibx1 && m.ibx2 == ibx2 && same_bits(m.xmin, src->xmin) &&
            same_bits(m.xmax, src->xmax) && same_floats(m.in.data(), in, nsrc)) {
          known = &m;
          break;
        }
      }
    }
    if (!book1(id2, new_title, static_cast<std::int32_t>(nbx), ax.lo, ax.hi, 0.0f,
               known != nullptr ? &known->out : nullptr)) {
      HBUG(*console_, "Failed to book new histogram", "HCOPYR", id2);
      return;
    }
    if (known != nullptr) {
      // Booked with the cells the fills below would give; as they would,
      // one entry per source bin and the copy as the last accessed one.
      histogram* copy = lookup(id2);
      copy->entries = src->nx;
      idlast_ = id2;
      last_ = copy;
      return;
    }
    // Every source bin is refilled at its centre; bins outside the range
    // land in the copy's underflow and overflow.
    float pos = static_cast<float>(static_cast<double>(src->xmin) - 0.5 * ax.w);
    for (std::int32_t ix = 1; ix <= src->nx; ++ix) {
      pos = pos + ax.w;
      HF1(id2, pos, src->contents[static_cast<std::size_t>(ix)]);
    }
    if (memo_fits) {
      if (copy_memos_.size() >= max_copy_memos) copy_memos_.erase(copy_memos_.begin());
      copy_memo& m = copy_memos_.emplace_back();
      m.nx = src->nx;
      m.ibx1 = ibx1;
      m.ibx2 = ibx2;
      m.xmin = src->xmin;
      m.xmax = src->xmax;
      m.in.assign(in, in + nsrc);
      apply_fills();
      m.out = lookup(id2)->contents;
    }
    return;
  }

  const axis ay = new_axis(src->ny, src->ymin, src->ymax, iby1, nby);
  if (!book2(id2, new_title, static_cast<std::int32_t>(nbx), ax.lo, ax.hi,
             static_cast<std::int32_t>(nby), ay.lo, ay.hi, 0.0f)) {
    HBUG(*console_, "Failed to book new histogram", "HCOPYR", id2);
    return;
  }
  float ypos = static_cast<float>(static_cast<double>(src->ymin) - 0.5 * ay.w);
  for (std::int32_t iy = 1; iy <= src->ny; ++iy) {
    ypos = ypos + ay.w;
    float xpos = static_cast<float>(static_cast<double>(src->xmin) - 0.5 * ax.w);
    for (std::int32_t ix = 1; ix <= src->nx; ++ix) {
      xpos = xpos + ax.w;
      HF2(id2, xpos, ypos, src->cell(ix, iy));
    }
  }
}

// ---------------------------------------------------------------------------
// Deleting.

void store::HDELET(std::int32_t id) {
  forget_last();
  if (id == 0) {
    apply_fills();
    unloaded_ = nullptr;
    unloaded_errors_ = nullptr;
    unloaded_banks_ = nullptr;
    held_.clear();
    hists_.clear();
    index_.clear();
    loaded_ = nullptr;
    used_words_ = 0;
    return;
  }
  histogram* h = lookup(id);
  if (h == nullptr) {
    HBUG(*console_, "Unknown histogram", "HDELET", id);
    return;
  }
  remove(h);
}

}  // namespace hbook
