#include "hbook/rzbanks.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace hbook::rz {
namespace {

// ---------------------------------------------------------------------------
// Words and text.

constexpr std::uint32_t ascii4(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint32_t IDH_HID1 = ascii4("HID1");
constexpr std::uint32_t IDH_HID2 = ascii4("HID2");
constexpr std::uint32_t IDH_HIDE = ascii4("HIDE");  // header of older files (1-D or 2-D)
constexpr std::uint32_t IDH_HIDP = ascii4("HIDP");  // header of a profile (1-D)
constexpr std::uint32_t IDH_HCO1 = ascii4("HCO1");
constexpr std::uint32_t IDH_HCO2 = ascii4("HCO2");
constexpr std::uint32_t IDH_HCON = ascii4("HCON");  // contents of older files
constexpr std::uint32_t IDH_HCOP = ascii4("HCOP");  // contents of a profile
constexpr std::uint32_t IDH_HI1E = ascii4("HI1E");  // per-bin errors, 1-D
constexpr std::uint32_t IDH_HI2E = ascii4("HI2E");  // per-bin errors, 2-D
constexpr std::uint32_t IDH_HIDN = ascii4("HIDN");  // ntuple headers
constexpr std::uint32_t IDH_HIDT = ascii4("HIDT");

// Header status bits (KBITS), numbered from 1.
constexpr std::uint32_t KB_1D = 1u << 0;
constexpr std::uint32_t KB_2D = (1u << 1) | (1u << 2);
constexpr std::uint32_t KB_NTUPLE = 1u << 3;
constexpr std::uint32_t KB_VARBINS = 1u << 5;
constexpr std::uint32_t KB_PROFILE = 1u << 7;
constexpr std::uint32_t KB_ERRORS = 1u << 8;
constexpr std::uint32_t KB_MAX_SET = 1u << 19;  // HMAXIM
constexpr std::uint32_t KB_MIN_SET = 1u << 20;  // HMINIM

// Status bit 5 of a histogram's header bank: set by the loader, cleared by
// the first draw's conversion; the writer stores it as it stands and the
// reader ignores it (loading sets it anew).
constexpr std::uint32_t ST_FROM_FILE = 1u << 4;

float as_float(std::uint32_t w) { return std::bit_cast<float>(w); }
std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }
std::int32_t as_int(std::uint32_t w) { return static_cast<std::int32_t>(w); }

double as_double(std::uint32_t hi, std::uint32_t lo) {
  return std::bit_cast<double>((std::uint64_t(hi) << 32) | lo);
}

std::string idh_text(std::uint32_t idh) {
  std::string s;
  for (int k = 3; k >= 0; --k) {
    const char c = static_cast<char>((idh >> (8 * k)) & 0xFF);
    if (c < 0x21 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", idh);
      return hex;
    }
    s += c;
  }
  return s;
}

std::string num(long long v) { return std::to_string(v); }

// Title words: ASCII, four characters a word from the left; trailing blanks
// are padding.
std::string title_from(const std::uint32_t* w, std::size_t n) {
  std::string s;
  s.reserve(4 * n);
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 3; k >= 0; --k) s += static_cast<char>((w[i] >> (8 * k)) & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::size_t title_words(const std::string& t) { return (t.size() + 3) / 4; }

void append_title(std::vector<std::uint32_t>& out, const std::string& t) {
  const std::size_t n = title_words(t);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t c = 4 * i + k;
      w = (w << 8) | std::uint8_t(c < t.size() ? t[c] : ' ');
    }
    out.push_back(w);
  }
}

// ---------------------------------------------------------------------------
// Banks of one object.

struct bank {
  std::size_t start = 0;   // offset of its first word in the material
  std::size_t next = 0;    // offset of its "next" word; links come just before
  std::uint32_t nio = 0, nl = 0, nd = 0;
  std::uint32_t idh = 0;
  std::uint32_t address = 0;  // writer's address of the "next" word
  std::size_t data = 0;       // offset of data word 1
};

// A bank whose length disagrees with the binning its header gives: the
// message names the bank and both lengths.
class bank_length_error : public format_error {
 public:
  using format_error::format_error;
};

// The words of a bank from its "next" word on: next, up, origin, IDN, IDH,
// NL, NS, ND and status. Checks that its link counts agree with its offset
// word at `start` and that its data lie inside the material.
bank bank_from(const std::uint32_t* m, std::size_t nwbk, std::size_t start, std::size_t next) {
  bank b;
  b.start = start;
  b.next = next;
  const std::uint32_t* h = m + next;
  b.idh = h[4];
  b.nl = h[5];
  b.nd = h[7];
  b.nio = (h[8] >> 18) & 0xF;
  if (std::size_t(b.nio) + b.nl != (m[start] & 0xFFFF) - 12 || h[6] > b.nl)
    throw format_error("bank " + idh_text(b.idh) + " has inconsistent link counts");
  b.data = next + 9;
  if (b.nd > nwbk - b.data)
    throw format_error("bank " + idh_text(b.idh) + " of " + num(b.nd) + " data words runs past the material");
  return b;
}

struct object_banks {
  struct range {
    std::uint32_t start;         // writer's address of its first word
    std::size_t offset, length;  // where it sits in the material
  };
  const std::uint32_t* material = nullptr;
  std::size_t nwbk = 0;
  std::vector<range> ranges;
  std::vector<bank> banks;  // in the order of the material
  std::uint32_t entry = 0;  // address of the entry bank
  // Non-empty when the walk through the material broke off there; `banks`
  // then holds those before.
  std::string problem;

  const bank* at(std::uint32_t address) const {
    if (address == 0) return nullptr;
    for (const bank& b : banks)
      if (b.address == address) return &b;
    return nullptr;
  }

  // The bank a link points to: one the walk found, or, where the walk broke
  // off, the one the link's address gives by itself (throws if its words
  // make no bank). None for 0 or an address outside the object.
  std::optional<bank> find(std::uint32_t address) const {
    if (problem.empty()) {
      const bank* b = at(address);
      return b ? std::optional<bank>(*b) : std::nullopt;
    }
    if (address == 0) return std::nullopt;
    for (const range& r : ranges) {
      if (address < r.start || address - r.start >= r.length) continue;
      const std::size_t next = r.offset + (address - r.start);
      if (next + 9 > nwbk) throw format_error("bank at word " + num(next) + " runs past the material");
      const std::uint32_t* h = material + next;
      const std::size_t before = 1 + std::size_t((h[8] >> 18) & 0xF) + h[5];
      if (before > next) throw format_error("bank " + idh_text(h[4]) + " has inconsistent link counts");
      if ((material[next - before] & 0xFFFF) < 12)
        throw format_error("bank at word " + num(next - before) + " has a bad offset word");
      bank b = bank_from(material, nwbk, next - before, next);
      b.address = address;
      return b;
    }
    return std::nullopt;
  }
};

// Splits the bank material of an object (its words after the three leading
// words and the relocation table) into banks, and gives each its writer
// address from the table. A leading word or table that makes no sense
// throws; a bank that does not fit stops the walk with `problem` set.
object_banks walk_banks(const std::vector<std::uint32_t>& o) {
  if (o.size() < 3) throw format_error("object shorter than its 3 leading words");
  const std::uint32_t nwtab = o[0], nwbk = o[1];
  const std::size_t room = o.size() - 3;
  if (nwtab < 2 || nwtab % 2 != 0 || nwtab > room)
    throw format_error("bad relocation table length " + num(nwtab));
  if (nwbk > room - nwtab)
    throw format_error("bank material of " + num(nwbk) + " words does not fit in the object of " +
                       num(o.size()) + " words");
  object_banks ob;
  std::size_t total = 0;
  for (std::uint32_t i = 0; i < nwtab; i += 2) {
    const std::uint32_t s = o[3 + i], e = o[4 + i];
    if (e <= s) throw format_error("empty or reversed relocation range");
    ob.ranges.push_back({s, total, std::size_t(e - s)});
    total += std::size_t(e - s);
    if (total > nwbk) break;
  }
  if (total != nwbk)
    throw format_error("relocation table covers " + num(total) + " words, bank material has " +
                       num(nwbk));
  // Ranges of the writer's memory that overlap give one address two places
  // in the material: no writer dumps memory so.
  if (ob.ranges.size() > 1) {
    std::vector<object_banks::range> by_start = ob.ranges;
    std::sort(by_start.begin(), by_start.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });
    for (std::size_t k = 1; k < by_start.size(); ++k)
      if (by_start[k].start - by_start[k - 1].start < by_start[k - 1].length)
        throw format_error("relocation ranges overlap");
  }
  const std::uint32_t* m = o.data() + 3 + nwtab;
  ob.material = m;
  ob.nwbk = nwbk;
  auto address_of = [&](std::size_t off) -> std::uint32_t {
    for (const object_banks::range& r : ob.ranges)
      if (off < r.offset + r.length) return r.start + std::uint32_t(off - r.offset);
    return 0;
  };

  ob.entry = o[2];
  std::size_t p = 0;
  try {
    while (p < nwbk) {  // every pass consumes at least 10 words
      const std::uint32_t noff = m[p] & 0xFFFF;
      if (noff < 12) throw format_error("bank at word " + num(p) + " has a bad offset word");
      const std::size_t next = p + 1 + (noff - 12);
      if (next + 9 > nwbk) throw format_error("bank at word " + num(p) + " runs past the material");
      bank b = bank_from(m, nwbk, p, next);
      b.address = address_of(b.next);
      ob.banks.push_back(b);
      p = b.data + b.nd;
    }
  } catch (const format_error& e) {
    ob.problem = e.what();
  }
  return ob;
}

// Link -k of a bank (k = 1 is the first structural link).
std::uint32_t link(const std::uint32_t* m, const bank& b, std::uint32_t k) {
  return k <= b.nl ? m[b.next - k] : 0;
}

// Channel values of a contents bank; packed channels are unsigned counts.
// `first` is the data word (from 0) of channel 0; `lsb_first` tells the
// packing order within a word. The library writes exactly the words the
// channels take, so a bank of another length belongs to other binning (a
// damaged header, say). Its packed banks take exactly their channels'
// words too (carried-kinds/pack8, pack2); one spare word after channels
// that fill their last word is still let pass, as it always was.
enum class channels_read { ok, bad_bits, too_short, too_long };
channels_read read_channels(const std::uint32_t* d, std::uint32_t nd, std::size_t first,
                            std::size_t count, std::uint32_t nbits, bool lsb_first,
                            std::vector<float>& out) {
  if (nbits < 1 || nbits > 32) return channels_read::bad_bits;
  const std::size_t per = 32 / nbits;
  const std::size_t need = first + (count + per - 1) / per;
  if (need > nd) return channels_read::too_short;  // before allocating
  const bool spare_word = per > 1 && count % per == 0 && nd == need + 1;
  if (nd > need && !spare_word) return channels_read::too_long;
  out.assign(count, 0.0f);
  if (nbits == 32) {
    for (std::size_t c = 0; c < count; ++c) out[c] = as_float(d[first + c]);
    return channels_read::ok;
  }
  const std::uint32_t mask = (1u << nbits) - 1;
  for (std::size_t c = 0; c < count; ++c) {
    const std::uint32_t w = d[first + c / per];
    const std::size_t k = c % per;
    const std::uint32_t shift = lsb_first ? std::uint32_t(k * nbits) : std::uint32_t(32 - (k + 1) * nbits);
    out[c] = static_cast<float>((w >> shift) & mask);
  }
  return channels_read::ok;
}

object refused(std::string what) {
  object r;
  r.k = object::kind::refused;
  r.message = std::move(what);
  return r;
}

// A float as its shortest decimal that reads back the same.
std::string flt(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Floats in the order of their values, as integers: neighbouring floats
// differ by 1, +0 and -0 meet at 0, and a NaN lies beyond the infinities
// (so only the NaN that booking itself gives fits a NaN quotient).
std::int64_t float_order(float v) {
  const std::uint32_t b = bits_of(v);
  return (b & 0x80000000u) ? -std::int64_t(b & 0x7FFFFFFFu) : std::int64_t(b);
}

// The stored factor of an axis must be the one its bins and limits give: a
// damaged limit would otherwise move every bin edge. Builds of the library
// form the quotient in single precision or in x87 registers, and land up to
// a unit in the last place from the double quotient rounded once; two units
// are allowed. An axis booked with an automatic range keeps a factor of 0,
// and so does one whose edges' difference overflows single precision.
void check_factor(const char* axis, std::int32_t n, float lo, float hi, float stored) {
  constexpr std::int64_t ulps_allowed = 2;
  if (stored == 0.0f) return;
  const float booked = bins_per_unit(n, lo, hi);
  const std::int64_t apart = float_order(stored) - float_order(booked);
  if (apart > ulps_allowed || apart < -ulps_allowed)
    throw format_error(std::string(axis) + " axis factor " + flt(stored) + " does not fit " + num(n) +
                       " bins from " + flt(lo) + " to " + flt(hi) + " (booking gives " + flt(booked) + ")");
}

object decode_histogram(const std::vector<std::uint32_t>& o, const object_banks& ob, std::int32_t id) {
  const std::uint32_t* m = o.data() + 3 + o[0];
  const std::optional<bank> head = ob.find(ob.entry);
  if (!head) throw format_error("entry bank not found in the object");

  constexpr const char* profile_text = "profile histogram (not supported)";
  constexpr const char* varbins_text = "histogram with variable bin widths (not supported)";
  bool two_d;
  if (head->idh == IDH_HIDN || head->idh == IDH_HIDT) return refused("ntuple, not a histogram");
  const bool profile_header = head->idh == IDH_HIDP;
  if (head->idh != IDH_HID1 && head->idh != IDH_HID2 && head->idh != IDH_HIDE && !profile_header)
    return refused("object of type " + idh_text(head->idh) + ", not a histogram");
  const std::uint32_t* d = m + head->data;
  if (head->nd < 1) throw format_error("empty histogram header");
  const std::uint32_t kbits = d[0];
  if (kbits & KB_NTUPLE) return refused("ntuple, not a histogram");
  if (head->idh == IDH_HID1 || profile_header) {
    two_d = false;
  } else if (head->idh == IDH_HID2) {
    two_d = true;
  } else {
    if (kbits & KB_1D) two_d = false;
    else if (kbits & KB_2D) two_d = true;
    else if (kbits & KB_PROFILE) return refused(profile_text);
    else if (kbits & KB_VARBINS) return refused(varbins_text);
    else return refused("object with header bits " + num(kbits) + ", not a histogram");
  }
  // Kinds loaded only to be carried to the store's file; the message says
  // what they are, for whoever would draw from one. On a 2-D header bit 8 says that it has projections, slices or
  // bands (header links -2 to -7): its cells are those of a plain 2-D.
  histogram::kind what = histogram::kind::plain;
  std::string note;
  if (two_d) {
    if (kbits & KB_VARBINS) return refused(varbins_text);  // the library books none
  } else if (profile_header || (kbits & KB_PROFILE)) {
    what = histogram::kind::profile;
    note = profile_text;
  } else if (kbits & KB_VARBINS) {
    what = histogram::kind::variable_bins;  // the bin edges hang from header link -2
    note = varbins_text;
  }
  if (!two_d && !(kbits & KB_1D)) throw format_error("1-D header without the 1-D bit");
  if (two_d && !(kbits & KB_2D)) throw format_error("2-D header without the 2-D bit");

  const std::uint32_t fixed = two_d ? 11 : 9;
  if (head->nd < fixed) throw format_error("histogram header of " + num(head->nd) + " words");

  object r;
  r.k = object::kind::histogram;
  r.message = std::move(note);
  histogram& h = r.h;
  h.id = id;
  h.dim = two_d ? 2 : 1;
  h.kbits = as_int(kbits);
  h.from_file = true;
  h.what = what;
  h.nx = as_int(d[2]);
  h.xmin = as_float(d[3]);
  h.xmax = as_float(d[4]);
  if (two_d) {
    h.ny = as_int(d[6]);
    h.ymin = as_float(d[7]);
    h.ymax = as_float(d[8]);
    // HMINIM and HMAXIM store their values where booking put the factors.
    if (kbits & KB_MIN_SET) h.hmin = as_float(d[5]);
    else h.xfactor = as_float(d[5]);
    if (kbits & KB_MAX_SET) h.hmax = as_float(d[9]);
    else h.yfactor = as_float(d[9]);
    h.scale = as_float(d[10]);
  } else {
    h.xfactor = as_float(d[5]);
    h.hmin = as_float(d[6]);
    h.hmax = as_float(d[7]);
    h.norm = as_float(d[8]);
  }
  h.title = title_from(d + fixed, head->nd - fixed);
  if (h.nx < 1 || (two_d && h.ny < 1))
    throw format_error("bad number of bins " + num(h.nx) + (two_d ? " x " + num(h.ny) : ""));

  const std::optional<bank> cont = ob.find(link(m, *head, 1));
  if (!cont) throw format_error("histogram without its contents bank");
  const std::uint32_t want = two_d ? IDH_HCO2 : IDH_HCO1;
  if (cont->idh != want && cont->idh != IDH_HCON && !(what == histogram::kind::profile && cont->idh == IDH_HCOP))
    throw format_error("contents bank of type " + idh_text(cont->idh));
  const std::uint32_t* c = m + cont->data;
  if (cont->nd < (two_d ? 2u : 8u)) throw format_error("contents bank of " + num(cont->nd) + " words");
  const std::uint32_t nbits = c[0];
  h.nbits = as_int(nbits);  // the values are unpacked; the draw still refuses packed ones
  h.entries = as_int(c[1]);
  channels_read got;
  if (!two_d) {
    h.sumw_abs = as_float(c[2]);
    h.sumw2 = as_float(c[3]);
    h.sumwx = as_double(c[4], c[5]);
    h.sumwx2 = as_double(c[6], c[7]);
    got = read_channels(c, cont->nd, 8, std::size_t(h.nx) + 2, nbits, true, h.contents);
  } else {
    const std::uint64_t cells = (std::uint64_t(h.nx) + 2) * (std::uint64_t(h.ny) + 2);
    if (cells > cont->nd * std::uint64_t(32)) throw format_error("more cells than the contents hold");
    std::vector<float> stored;  // rows from the top down
    got = read_channels(c, cont->nd, 2, std::size_t(cells), nbits, false, stored);
    if (got == channels_read::ok) {
      const std::size_t row = std::size_t(h.nx) + 2;
      h.contents.resize(std::size_t(cells));
      for (std::int32_t j = 0; j <= h.ny + 1; ++j)
        std::copy_n(stored.begin() + std::ptrdiff_t(std::size_t(h.ny + 1 - j) * row), row,
                    h.contents.begin() + std::ptrdiff_t(std::size_t(j) * row));
    }
  }
  const std::string binning = num(h.nx) + (two_d ? " x " + num(h.ny) : "") + " bins";
  switch (got) {
    case channels_read::ok:
      break;
    case channels_read::bad_bits:
      throw format_error("bad bits per channel " + num(nbits));
    case channels_read::too_short:
      throw bank_length_error("contents bank of " + num(cont->nd) + " words too short for " + binning);
    case channels_read::too_long:
      throw bank_length_error("contents bank of " + num(cont->nd) + " words too long for " + binning);
  }
  check_factor("x", h.nx, h.xmin, h.xmax, h.xfactor);
  if (two_d) check_factor("y", h.ny, h.ymin, h.ymax, h.yfactor);

  // Per-bin errors: a bank of one float per bin inside the range, hanging
  // from the contents bank's next link. The bank is read whatever the
  // errors bit says, and the bit is kept as it stands: the library books
  // the 2-D bank without setting the bit (HBAR2), and sets the bit on a 2-D
  // histogram without booking a bank (HBARX). A 1-D histogram given errors
  // always has the bank, so there the bit without the bank is damage.
  const std::uint32_t want_err = two_d ? IDH_HI2E : IDH_HI1E;
  const std::optional<bank> err = ob.find(m[cont->next]);
  if (err) {
    if (err->idh != want_err)
      throw format_error("bank " + idh_text(err->idh) + " where the errors bank " + idh_text(want_err) + " belongs");
    const std::uint64_t n = two_d ? std::uint64_t(h.nx) * std::uint64_t(h.ny) : std::uint64_t(h.nx);
    if (err->nd != n)
      throw bank_length_error("errors bank " + idh_text(want_err) + " of " + num(err->nd) + " words too " +
                              (err->nd < n ? "short" : "long") + " for " + binning);
    const std::uint32_t* e = m + err->data;
    h.errors.resize(std::size_t(n));
    for (std::size_t k = 0; k < n; ++k) h.errors[k] = as_float(e[k]);
  } else {
    // A file holds only the banks of the histogram's structure: an errors
    // bank that its link does not reach is one whose link was damaged.
    for (const bank& b : ob.banks)
      if (b.idh == want_err)
        throw format_error("errors bank " + idh_text(want_err) + " is not linked from the contents bank");
    if (!two_d && (kbits & KB_ERRORS)) throw format_error("errors bank " + idh_text(want_err) + " missing");
  }
  return r;
}

object decode_checked(const std::vector<std::uint32_t>& o, const object_banks& ob, std::int32_t id) {
  if (ob.problem.empty()) return decode_histogram(o, ob, id);
  // The banks do not follow one another as their lengths say. When the
  // histogram's banks can still be found through its links, one whose
  // length does not fit the header's binning is the likely cause and is
  // named; otherwise the walk says where it broke off.
  try {
    (void)decode_histogram(o, ob, id);
  } catch (const bank_length_error&) {
    throw;
  } catch (const format_error&) {
  }
  throw format_error(ob.problem);
}

// ---------------------------------------------------------------------------
// Writing.

constexpr std::uint32_t DIR_BANK = 0x1E7593;   // the memory directory's bank
constexpr std::uint32_t STORE_FLOOR = 0x1000;  // restart from the top below this

// I/O characteristic words (control byte, extra descriptor words, status).
struct io_words {
  std::uint32_t control;
  std::vector<std::uint32_t> extra;
  std::uint32_t status;
};
const io_words IO_HID1{0x2D15, {0x00600801}, 0x00040000};
const io_words IO_HID2{0x2D1D, {0x400C0401, 0x0008005A}, 0x00080000};
const io_words IO_HCO1{0x31A3, {0x00400802}, 0x00040000};
const io_words IO_HCO2{0x0123, {}, 0};
const io_words IO_ERRORS{0x0003, {}, 0};  // HI1E, HI2E: all floats

std::uint32_t bank_words(const io_words& io, std::uint32_t nl, std::size_t nd) {
  return std::uint32_t(1 + io.extra.size() + nl + 9 + nd);
}

// Appends one bank; returns the address of its "next" word.
std::uint32_t put_bank(std::vector<std::uint32_t>& out, std::uint32_t start_address,
                       const io_words& io, std::uint32_t idn, std::uint32_t idh,
                       std::uint32_t nl, std::uint32_t link1, std::uint32_t next, std::uint32_t up,
                       std::uint32_t origin, const std::vector<std::uint32_t>& data,
                       std::uint32_t status_bits = 0) {
  const std::uint32_t nio = std::uint32_t(io.extra.size());
  out.push_back((io.control << 16) | (nio + nl + 12));
  out.insert(out.end(), io.extra.begin(), io.extra.end());
  for (std::uint32_t k = nl; k >= 1; --k) out.push_back(k == 1 ? link1 : 0);
  out.insert(out.end(),
             {next, up, origin, idn, idh, nl, nl, std::uint32_t(data.size()), io.status | status_bits});
  out.insert(out.end(), data.begin(), data.end());
  return start_address + 1 + nio + nl;
}

// Words of the errors bank of `h`, 0 without one.
std::uint32_t error_bank_words(const histogram& h) {
  return h.errors.empty() ? 0 : bank_words(IO_ERRORS, 0, h.errors.size());
}

// The banks a histogram was read with, walked again: the decoder took them,
// so the walk goes through and finds the header bank.
struct read_banks {
  object_banks ob;
  const bank* head = nullptr;
};
read_banks walk_read(const std::vector<std::uint32_t>& o) {
  read_banks r{walk_banks(o), nullptr};
  if (r.ob.problem.empty()) r.head = r.ob.at(r.ob.entry);
  return r;
}

// The object built from the fields of `h`: its errors bank lowest, then the
// contents bank, the header at the top.
std::vector<std::uint32_t> object_from_fields(const histogram& h, const placed& at, std::uint32_t next,
                                              std::uint32_t origin) {
  const bool two_d = h.dim == 2;
  const io_words& ioh = two_d ? IO_HID2 : IO_HID1;
  const io_words& ioc = two_d ? IO_HCO2 : IO_HCO1;
  const std::uint32_t nlh = two_d ? 7 : 1;

  std::vector<std::uint32_t> cdata;
  cdata.reserve(h.contents.size() + 8);
  cdata.push_back(32);  // full words, whatever the channels were read as
  cdata.push_back(std::uint32_t(h.entries));
  if (two_d) {
    const std::size_t row = std::size_t(h.nx) + 2;
    for (std::int32_t j = h.ny + 1; j >= 0; --j)
      for (std::size_t i = 0; i < row; ++i) cdata.push_back(bits_of(h.contents[std::size_t(j) * row + i]));
  } else {
    const std::uint64_t wx = std::bit_cast<std::uint64_t>(h.sumwx);
    const std::uint64_t wx2 = std::bit_cast<std::uint64_t>(h.sumwx2);
    cdata.insert(cdata.end(), {bits_of(h.sumw_abs), bits_of(h.sumw2), std::uint32_t(wx >> 32),
                               std::uint32_t(wx), std::uint32_t(wx2 >> 32), std::uint32_t(wx2)});
    for (float v : h.contents) cdata.push_back(bits_of(v));
  }

  std::vector<std::uint32_t> hdata;
  const std::uint32_t err_words = error_bank_words(h);
  const std::uint32_t cont_words = bank_words(ioc, 2, cdata.size());
  const std::uint32_t nwt = std::uint32_t(title_words(h.title));
  const std::uint32_t total = err_words + cont_words + bank_words(ioh, nlh, (two_d ? 11 : 9) + nwt);
  const std::uint32_t kbits = std::uint32_t(h.kbits);
  hdata.push_back(kbits);  // the errors bit as booked or read
  hdata.push_back(total - 2);  // words of the histogram's structure
  hdata.push_back(std::uint32_t(h.nx));
  hdata.push_back(bits_of(h.xmin));
  hdata.push_back(bits_of(h.xmax));
  if (two_d) {
    hdata.push_back(bits_of(kbits & KB_MIN_SET ? h.hmin : h.xfactor));
    hdata.push_back(std::uint32_t(h.ny));
    hdata.push_back(bits_of(h.ymin));
    hdata.push_back(bits_of(h.ymax));
    hdata.push_back(bits_of(kbits & KB_MAX_SET ? h.hmax : h.yfactor));
    hdata.push_back(bits_of(h.scale));
  } else {
    hdata.push_back(bits_of(h.xfactor));
    hdata.push_back(bits_of(h.hmin));
    hdata.push_back(bits_of(h.hmax));
    hdata.push_back(bits_of(h.norm));
  }
  append_title(hdata, h.title);

  std::vector<std::uint32_t> o{2, total, at.header_address, at.bottom, at.top};
  o.reserve(5 + total);
  // The errors bank hangs from the contents bank's next link, whose
  // address is the contents bank's own.
  const std::uint32_t cont_start = at.bottom + err_words;
  const std::uint32_t cont_address = cont_start + 1 + std::uint32_t(ioc.extra.size()) + 2;
  std::uint32_t err_address = 0;
  if (!h.errors.empty()) {
    std::vector<std::uint32_t> edata(h.errors.size());
    std::transform(h.errors.begin(), h.errors.end(), edata.begin(), bits_of);
    err_address = put_bank(o, at.bottom, IO_ERRORS, 2, two_d ? IDH_HI2E : IDH_HI1E, 0, 0, 0,
                           at.header_address, cont_address, edata);
  }
  put_bank(o, cont_start, ioc, 1, two_d ? IDH_HCO2 : IDH_HCO1, 2, 0, err_address, at.header_address,
           at.header_address - 1, cdata);
  put_bank(o, cont_start + cont_words, ioh, std::uint32_t(h.id), two_d ? IDH_HID2 : IDH_HID1, nlh,
           cont_address, next, DIR_BANK, origin, hdata, h.from_file ? ST_FROM_FILE : 0);
  return o;
}

// The banks as read, in their order and at their widths, as the library's
// HRGET and HRPUT put them back: one range of memory, every link moved with
// the material it points into, and a link that pointed outside the object
// 0, as reading leaves it. The header joins the chain of the memory
// directory, and its status word carries bit 5 as loading sets it.
std::vector<std::uint32_t> object_from_banks(const histogram& h, const std::vector<std::uint32_t>& in,
                                             const placed& at, std::uint32_t next, std::uint32_t origin) {
  const read_banks rb = walk_read(in);
  const std::uint32_t nwbk = in[1];
  const std::uint32_t* m = in.data() + 3 + in[0];
  std::vector<std::uint32_t> o;
  o.reserve(5 + std::size_t(nwbk));
  o.insert(o.end(), {2, nwbk, at.header_address, at.bottom, at.top});
  o.insert(o.end(), m, m + nwbk);
  std::uint32_t* out = o.data() + 5;
  const auto moved = [&](std::uint32_t address) -> std::uint32_t {
    if (address == 0) return 0;
    for (const object_banks::range& r : rb.ob.ranges)
      if (address >= r.start && address - r.start < r.length)
        return at.bottom + std::uint32_t(r.offset + (address - r.start));
    return 0;
  };
  // Links -NL .. -1, then next, up and origin.
  for (const bank& b : rb.ob.banks)
    for (std::size_t w = b.start + 1 + b.nio; w < b.next + 3; ++w) out[w] = moved(out[w]);
  const std::size_t e = rb.head->next;
  out[e] = next;
  out[e + 1] = DIR_BANK;
  out[e + 2] = origin;
  out[e + 8] = (out[e + 8] & ~ST_FROM_FILE) | (h.from_file ? ST_FROM_FILE : 0);
  return o;
}

}  // namespace

object decode_object(std::vector<std::uint32_t> words, std::int32_t id) {
  const object_banks ob = walk_banks(words);
  object r = decode_checked(words, ob, id);
  if (r.k == object::kind::histogram) {
    r.h.banks_extra_words = std::int32_t(std::int64_t(words[1]) - 2 - structure_words(r.h));
    r.words = std::make_shared<const std::vector<std::uint32_t>>(std::move(words));
  }
  return r;
}

std::string histogram_problem(const histogram& h, const std::vector<std::uint32_t>* banks) {
  if (banks != nullptr) {
    // As read; only banks that no longer walk (not what the reader gives) are refused.
    const read_banks rb = walk_read(*banks);
    if (rb.head == nullptr) return "its banks as read do not make a histogram";
    if (std::uint64_t(banks->at(1)) + 5 > max_object_words)
      return "too large for one record-file object (" + num(banks->at(1)) + " words)";
    return {};
  }
  if (h.dim != 1 && h.dim != 2) return "histogram of dimension " + num(h.dim);
  if (h.nx < 1 || (h.dim == 2 && h.ny < 1)) return "histogram without bins";
  const std::uint64_t cells =
      h.dim == 2 ? (std::uint64_t(h.nx) + 2) * (std::uint64_t(h.ny) + 2) : std::uint64_t(h.nx) + 2;
  if (h.contents.size() != cells) return "contents do not match the binning";
  if (!h.errors.empty() && h.errors.size() != std::uint64_t(error_cells(h)))
    return "errors do not match the binning";
  if (cells + h.errors.size() + title_words(h.title) + 100 > max_object_words)
    return "too large for one record-file object (" + num(static_cast<long long>(cells)) + " cells)";
  return {};
}

placed place(const histogram& h, const std::vector<std::uint32_t>* banks, std::uint32_t top) {
  placed p;
  if (banks != nullptr) {
    const std::uint32_t nwbk = (*banks)[1];
    if (top < STORE_FLOOR + nwbk) top = store_top;
    p.top = top;
    p.bottom = top - nwbk;
    p.header_address = p.bottom + std::uint32_t(walk_read(*banks).head->next);
    return p;
  }
  // The header at the top, its contents below it and the errors bank, if
  // any, lowest.
  const std::size_t nwt = title_words(h.title);
  const std::uint32_t err = error_bank_words(h);
  std::uint32_t head, cont;
  if (h.dim == 2) {
    head = bank_words(IO_HID2, 7, 11 + nwt);
    cont = bank_words(IO_HCO2, 2, 2 + h.contents.size());
  } else {
    head = bank_words(IO_HID1, 1, 9 + nwt);
    cont = bank_words(IO_HCO1, 2, 8 + h.contents.size());
  }
  if (top < STORE_FLOOR + head + cont + err) top = store_top;
  p.top = top;
  p.bottom = top - head - cont - err;
  p.header_address = top - head + 1 + std::uint32_t(h.dim == 2 ? IO_HID2.extra.size() + 7
                                                                : IO_HID1.extra.size() + 1);
  return p;
}

std::vector<std::uint32_t> object_words_of(const histogram& h, const std::vector<std::uint32_t>* banks,
                                           const placed& at, std::uint32_t next, std::uint32_t origin) {
  return banks != nullptr ? object_from_banks(h, *banks, at, next, origin) : object_from_fields(h, at, next, origin);
}

}  // namespace hbook::rz
