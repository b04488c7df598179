#include "driver/input_checks.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "driver/draw_reach.h"
#include "driver/failure.h"
#include "driver/result_histograms.h"
#include "driver/run_context.h"
#include "driver/startup.h"
#include "hbook/draw.h"
#include "hbook/rzcache.h"
#include "ranlux/ranlux.h"
#include "textout/textout.h"

namespace driver {

namespace {

// What keeps HRNDM1 from drawing sensibly from a histogram.
enum class flaw {
  none, two_dimensional, packed, bad_axis, not_finite, negative, zero_sum, sum_overflows
};

struct finding {
  flaw f = flaw::none;
  std::int32_t bin = 0;  // the first bad bin
  float value = 0.0f;    // its contents
};

// A draw gives xmin + (k + f) (xmax - xmin) / nx for bin k + 1: only finite
// edges in order, with a finite width above 0, give finite values in order.
bool sound_axis(const hbook::histogram& h) {
  const float w = hbook::bin_width(h.xmin, h.xmax, h.nx);
  return std::isfinite(h.xmin) && std::isfinite(h.xmax) && h.xmin < h.xmax && std::isfinite(w) &&
         w > 0.0f;
}

// The draw reads bins 1..last (all when `last` is beyond nx) and normalises
// by their sum. A histogram drawn from directly must not be packed (HRNDM1
// refuses it); the q distribution is drawn from through a copy of bins up
// to `last`, which has full contents whatever the source's.
finding inspect(const hbook::histogram& h, std::int32_t last, bool direct) {
  if (h.dim != 1) return {flaw::two_dimensional};
  if (direct && h.nbits < 32) return {flaw::packed};
  if (!sound_axis(h)) return {flaw::bad_axis};
  const std::int32_t upto = std::min(last, h.nx);
  for (std::int32_t i = 1; i <= upto; ++i) {
    const float v = h.contents[static_cast<std::size_t>(i)];
    if (!std::isfinite(v)) return {flaw::not_finite, i, v};
    if (v < 0.0f) return {flaw::negative, i, v};
  }
  // Summed as the draw's conversion sums.
  const float sum = hbook::cumulative_total(h.contents.data(), upto);
  if (!(sum > 0.0f)) return {flaw::zero_sum, upto};
  if (std::isinf(sum)) return {flaw::sum_overflows, upto};
  return {};
}

std::string number(std::int64_t v) { return std::to_string(v); }

std::string number(float v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string describe(const finding& f, const hbook::histogram& h) {
  const std::string bins = "bins 1 to " + number(std::int64_t(f.bin));
  switch (f.f) {
    case flaw::none:
      break;
    case flaw::two_dimensional:
      return "is not one-dimensional";
    case flaw::packed:
      return "has packed contents, which cannot be drawn from";
    case flaw::bad_axis:
      return "has an unusable axis: " + number(std::int64_t(h.nx)) + (h.nx == 1 ? " bin" : " bins") +
             " from " + number(h.xmin) + " to " + number(h.xmax) +
             " (a draw needs finite edges in rising order and a bin width above 0 that single "
             "precision holds)";
    case flaw::not_finite:
      return "has a bin that is not a finite number: bin " + number(std::int64_t(f.bin)) +
             " holds " + number(f.value);
    case flaw::negative:
      return "has a negative bin: bin " + number(std::int64_t(f.bin)) + " holds " + number(f.value);
    case flaw::zero_sum:
      return "has no positive sum: " + bins + " sum to 0";
    case flaw::sum_overflows:
      return "has no finite sum: " + bins + " sum to more than single precision holds";
  }
  return {};
}

[[noreturn]] void stop(const std::string& why) { throw run_failure(why + "; run stopped"); }

// Histograms that sit only in a subdirectory of `f` are not loaded: what to
// say after naming those not found (nothing when `f` has no subdirectory).
std::string subdirectory_note(const hbook::cached_file& f) {
  if (f.subdirectories.empty()) return {};
  std::string names;
  for (const std::string& s : f.subdirectories) names += (names.empty() ? "" : ", ") + s;
  return ", and the run reads no subdirectory (the file has " + names + ")";
}


// Stops the run unless histogram `id`, loaded from `file` into `hb`, is
// there and sound to draw from, directly or through a copy of bins 1..last.
// Returns it.
const hbook::histogram& check_drawable(hbook::store& hb, std::int32_t id, const char* role,
                                       const std::string& file, bool direct, std::int32_t last) {
  const std::string name = "histogram " + number(std::int64_t(id)) + ", " + role + ",";
  const hbook::histogram* h = hb.find(id);
  if (h == nullptr) stop(name + " cannot be loaded from " + file + ": " + why_not_loaded(hb, id, file));
  // A kind the store loads only to carry it.
  if (h->what != hbook::histogram::kind::plain)
    stop(name + " in " + file + " is a " + hbook::kind_text(h->what) + ", which cannot be drawn from");
  const finding f = inspect(*h, last, direct);
  if (f.f != flaw::none) {
    std::string why = name + " in " + file + " " + describe(f, *h);
    if (f.f == flaw::zero_sum && f.bin < h->nx) why += ", and the draw uses no other bins";
    stop(why);
  }
  return *h;
}

// The wavelengths a run keeps [A], both included.
constexpr float lamda_kept_min = 1.0f, lamda_kept_max = 20.0f;

// Stops the run unless some number of the generator draws a wavelength that
// the run keeps from the spectrum `h` (checked sound to draw from).
void check_kept_wavelengths(const hbook::histogram& h, const std::string& file) {
  hbook::histogram cumulative = h;
  hbook::to_cumulative(cumulative.contents.data(), cumulative.nx);
  for (const draw_run& r : draw_runs(cumulative)) {
    const std::int64_t u = first_at_least(cumulative, r, lamda_kept_min);
    if (u <= r.last && drawn_value(cumulative, u) <= lamda_kept_max) return;
  }
  std::int32_t first = 0, last = 0;
  for (std::int32_t i = 1; i <= h.nx; ++i) {
    if (h.contents[static_cast<std::size_t>(i)] > 0.0f) {
      if (first == 0) first = i;
      last = i;
    }
  }
  // Bin edges as the draw computes them.
  const double w = hbook::bin_width(h.xmin, h.xmax, h.nx);
  const auto edge = [&](std::int32_t k) { return float(double(h.xmin) + w * double(k)); };
  stop("histogram 99, the wavelength spectrum, in " + file +
       " gives no wavelength that the run keeps: its non-empty bins cover " + number(edge(first - 1)) +
       " to " + number(edge(last)) + " A, and the run keeps " + number(lamda_kept_min) + " to " +
       number(lamda_kept_max) + " A");
}

// The numbers of result histograms, sorted.
std::vector<std::int32_t> result_ids() {
  std::vector<std::int32_t> ids;
  for (const booking_row& row : result_histogram_table()) ids.push_back(row.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Ranges that a refusal names of one list of slice numbers: a list of any
// length keeps the message to one short line.
constexpr std::size_t named_ranges = 6;

// The first named_ranges ranges of `ids`, and how many more there are.
std::string first_ranges(const std::vector<id_range>& ids) {
  if (ids.size() <= named_ranges) return id_list(ids);
  const std::size_t rest = ids.size() - named_ranges;
  return id_list({ids.begin(), ids.begin() + named_ranges}) + " and " +
         number(std::int64_t(rest)) + (rest == 1 ? " more range" : " more ranges");
}

// The slices that a q drawn from 699 can address, each held in `file` as a
// one-dimensional histogram that can be drawn from, and none numbered like
// a result histogram (whose number the slice draw would load, draw from and
// delete in its place; such a number is named for that alone).
void check_slices(hbook::store& hb, const std::string& file, const slice_reach& searched) {
  const std::vector<id_range>& reach = searched.ids;
  struct group {
    explicit group(const char* l) : label(l) {}
    const char* label;
    std::vector<id_range> ids;
  };
  group missing{"missing"}, damaged{"damaged"}, refused{"not a histogram the store loads"},
      carried_only{"profiles or with variable bin widths"}, two_dim{"not one-dimensional"},
      packed{"with packed contents"},
      bad_axis{"with an unusable axis"}, negative{"with a negative bin"},
      not_finite{"with a bin that is not a finite number"}, zero_sum{"with no positive sum"},
      overflow{"whose sum overflows single precision"}, taken{"numbered like a result histogram"};

  const std::vector<std::int32_t> results = result_ids();
  const auto is_result = [&](std::int32_t id) {
    return std::binary_search(results.begin(), results.end(), id);
  };
  // first..last into `missing`, but for the numbers of result histograms.
  const auto add_missing = [&](std::int64_t first, std::int64_t last) {
    for (std::int32_t id : results) {
      if (id < first || id > last) continue;
      if (id > first) append_range(missing.ids, {std::int32_t(first), id - 1});
      first = std::int64_t(id) + 1;
    }
    if (first <= last) append_range(missing.ids, {std::int32_t(first), std::int32_t(last)});
  };

  const hbook::store::file_view v = hb.file_contents(file);
  if (v.file == nullptr || !v.file->problem.empty()) {
    stop("the S(q,w) slices of " + file + " cannot be read: " +
         (v.file == nullptr ? std::string(std::strerror(v.error)) : v.file->problem));
  }
  const hbook::cached_file& f = *v.file;
  for (const id_range& r : reach) {
    // The file's numbers in the range, in order; the gaps between are missing.
    auto it = std::lower_bound(f.by_id.begin(), f.by_id.end(), r.first,
                               [](const auto& e, std::int32_t id) { return e.first < id; });
    std::int64_t next = r.first;
    for (; it != f.by_id.end() && it->first <= r.last; ++it) {
      const std::int32_t id = it->first;
      if (id > next) add_missing(next, id - 1);
      next = std::int64_t(id) + 1;
      if (is_result(id)) continue;
      const hbook::rz::object& o = f.objects[it->second];
      group* bad = nullptr;
      if (o.k == hbook::rz::object::kind::corrupt) {
        bad = &damaged;
      } else if (o.k == hbook::rz::object::kind::refused) {
        bad = &refused;
      } else if (o.h.what != hbook::histogram::kind::plain) {
        bad = &carried_only;
      } else {
        switch (inspect(o.h, o.h.nx, true).f) {
          case flaw::none: break;
          case flaw::two_dimensional: bad = &two_dim; break;
          case flaw::packed: bad = &packed; break;
          case flaw::bad_axis: bad = &bad_axis; break;
          case flaw::not_finite: bad = &not_finite; break;
          case flaw::negative: bad = &negative; break;
          case flaw::zero_sum: bad = &zero_sum; break;
          case flaw::sum_overflows: bad = &overflow; break;
        }
      }
      if (bad != nullptr) append_range(bad->ids, {id, id});
    }
    if (next <= r.last) add_missing(next, r.last);
  }
  for (std::int32_t id : results) {
    for (const id_range& r : reach)
      if (r.first <= id && id <= r.last) append_range(taken.ids, {id, id});
  }

  std::string found;
  for (const group* g : {&missing, &damaged, &refused, &carried_only, &two_dim, &packed, &bad_axis,
                         &negative, &not_finite, &zero_sum, &overflow, &taken}) {
    if (g->ids.empty()) continue;
    found += (found.empty() ? "" : "; ") + std::string(g->label) + " " + first_ranges(g->ids);
    if (g == &missing && !f.subdirectories.empty())
      found += " in the file's top directory" + subdirectory_note(f);
  }
  if (!found.empty()) {
    std::string addressed = first_ranges(reach);
    if (searched.more) {
      const std::string top = number(std::int64_t(reach.back().last));
      if (reach.size() > named_ranges) addressed += " up to " + top;
      addressed += ", and further slices above " + top + ", not checked";
    }
    stop("S(q,w) slices of " + file + " that a q drawn from histogram 699 can address (" +
         addressed + ") are missing or cannot be drawn from: " + found);
  }
}

// Slices beyond as many as `file` holds after which the search of the
// slices a q drawn from 699 can address stops: the reach of a sound 699 lies
// within the file, and of a longer one the refusal names only the first.
constexpr std::int64_t searched_beyond_file = 1000;

// The smallest slices that a q drawn from 699 can address, as many as
// `file` holds and searched_beyond_file more.
slice_reach searched_reach(hbook::store& hb, const std::string& file) {
  const hbook::store::file_view v = hb.file_contents(file);
  const std::int64_t held = v.file == nullptr ? 0 : std::int64_t(v.file->by_id.size());
  return predraw_slice_ids(hb, held + searched_beyond_file);
}

}  // namespace

std::string id_list(const std::vector<id_range>& ids) {
  std::string s;
  for (const id_range& r : ids) {
    if (!s.empty()) s += ", ";
    s += number(std::int64_t(r.first));
    if (r.last != r.first) s += "-" + number(std::int64_t(r.last));
  }
  return s;
}

std::string why_not_loaded(hbook::store& hb, std::int32_t id, const std::string& file) {
  const hbook::store::file_view v = hb.file_contents(file);
  if (v.error == ENOENT) return "the file does not exist";
  if (v.error != 0) return std::string("the file cannot be read (") + std::strerror(v.error) + ")";
  if (!v.file->problem.empty())
    return "the file is not a readable histogram file (" + v.file->problem + ")";
  const std::int64_t k = v.file->first_of(id);
  if (k < 0) {
    if (v.file->subdirectories.empty())
      return "the file holds no histogram " + number(std::int64_t(id));
    return "the file's top directory holds no histogram " + number(std::int64_t(id)) +
           subdirectory_note(*v.file);
  }
  const hbook::rz::object& o = v.file->objects[static_cast<std::size_t>(k)];
  if (o.k == hbook::rz::object::kind::corrupt) return "it is damaged in the file (" + o.message + ")";
  if (o.k == hbook::rz::object::kind::refused) return "it is not a histogram the store loads (" + o.message + ")";
  return "the histogram store did not take it (see the console)";
}

void check_drawn_inputs(run_context& ctx) {
  // The input histograms as start-up loads them later: from the same copies
  // of the files (pinned, so that the run draws from what was checked), in
  // the same order, into a store of the same size. Its messages are left
  // for start-up's own loads to print.
  textout::memory_sink quiet;
  ranlux::rndm_generator rndm;
  hbook::store hb(quiet, rndm);
  hb.use_file_cache(ctx.input_files);
  hb.HLIMIT(histogram_store_words);
  for (const input_histogram& h : input_histograms) {
    // A file that cannot be read loads nothing; the library's report of it
    // (partly on standard error) comes with start-up's own load.
    const std::string file = ctx.file(h.file);
    if (ctx.input_files->pin(file).error == 0) hb.HRGET(h.id, file, "");
  }

  const std::string lam = ctx.file("hbooks/lam.hbook");
  const hbook::histogram& spectrum =
      check_drawable(hb, 99, "the wavelength spectrum", lam, true, INT32_MAX);
  check_kept_wavelengths(spectrum, lam);

  // Without a sound q distribution the first neutron in a liquid half would
  // be redrawn without end, or flood the console.
  const std::string& sqw = ctx.sqw_file;
  check_drawable(hb, 699, "the q distribution of the liquid-helium kinematics", sqw, false,
                 predraw_last_qbin);
  const slice_reach reach = searched_reach(hb, sqw);
  if (reach.ids.empty()) {
    const std::string name =
        "histogram 699, the q distribution of the liquid-helium kinematics, in " + sqw;
    if (!reach.positive_q) {
      stop(name + " gives no q above 0; the run draws q <= 0 again, so no pre-draw would find a q");
    }
    stop(name + " gives no q that has an S(q,w) slice: the run draws q <= 0 again, and every q "
                "above 0 it gives is too large for a slice number (INT(1000 q + 700) beyond "
                "2147483647)");
  }
  check_slices(hb, sqw, reach);
}

}  // namespace driver
