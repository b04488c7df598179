#include "driver/input_checks.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "driver/failure.h"
#include "driver/result_histograms.h"
#include "driver/run_context.h"
#include "hbook/draw.h"
#include "hbook/rzcache.h"

namespace driver {

namespace {

// What keeps HRNDM1 from drawing sensibly from a histogram.
enum class flaw { none, two_dimensional, packed, not_finite, negative, zero_sum, sum_overflows };

struct finding {
  flaw f = flaw::none;
  std::int32_t bin = 0;  // the first bad bin
  float value = 0.0f;    // its contents
};

// The draw reads bins 1..nx and normalises by the sum of bins 1..last. A
// histogram drawn from directly must not be packed (HRNDM1 refuses it); the
// q distribution is drawn from through a copy of bins up to `last`, which
// has full contents whatever the source's.
finding inspect(const hbook::histogram& h, std::int32_t last, bool direct) {
  if (h.dim != 1) return {flaw::two_dimensional};
  if (direct && h.nbits < 32) return {flaw::packed};
  for (std::int32_t i = 1; i <= h.nx; ++i) {
    const float v = h.contents[static_cast<std::size_t>(i)];
    if (!std::isfinite(v)) return {flaw::not_finite, i, v};
    if (v < 0.0f) return {flaw::negative, i, v};
  }
  // Summed as the draw's conversion sums.
  const float sum = hbook::cumulative_total(h.contents.data(), last);
  if (!(sum > 0.0f)) return {flaw::zero_sum, last};
  if (std::isinf(sum)) return {flaw::sum_overflows, last};
  return {};
}

std::string number(std::int64_t v) { return std::to_string(v); }

std::string number(float v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string describe(const finding& f) {
  const std::string bins = "bins 1 to " + number(std::int64_t(f.bin));
  switch (f.f) {
    case flaw::none:
      break;
    case flaw::two_dimensional:
      return "is not one-dimensional";
    case flaw::packed:
      return "has packed contents, which cannot be drawn from";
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

// The line of a stopped run, also in the report file, then the stop.
[[noreturn]] void stop(run_context& ctx, const std::string& why) {
  const std::string text = why + "; run stopped";
  ctx.report().put_line(" " + text);
  throw run_failure(text);
}

// Why histogram `id` is not in the store after HRGET from `file`.
std::string why_not_loaded(run_context& ctx, std::int32_t id, const std::string& file) {
  const hbook::store::file_view v = ctx.hbook.file_contents(file);
  if (v.error == ENOENT) return "the file does not exist";
  if (v.error != 0) return std::string("the file cannot be read (") + std::strerror(v.error) + ")";
  if (!v.file->problem.empty())
    return "the file is not a readable histogram file (" + v.file->problem + ")";
  const std::int64_t k = v.file->first_of(id);
  if (k < 0) return "the file holds no histogram " + number(std::int64_t(id));
  const hbook::rz::object& o = v.file->objects[static_cast<std::size_t>(k)];
  if (o.k == hbook::rz::object::kind::corrupt) return "it is damaged in the file (" + o.message + ")";
  if (o.k == hbook::rz::object::kind::refused) return "it is not a histogram the store loads (" + o.message + ")";
  return "the histogram store did not take it (see the console)";
}

// Stops the run unless histogram `id`, loaded from `file`, is in the store
// and sound to draw from, directly or through a copy of bins 1..last (all
// when `last` is beyond nx).
void check_drawable(run_context& ctx, std::int32_t id, const char* role, const std::string& file,
                    bool direct, std::int32_t last) {
  const std::string name = "histogram " + number(std::int64_t(id)) + ", " + role + ",";
  const hbook::histogram* h = ctx.hbook.find(id);
  if (h == nullptr) stop(ctx, name + " cannot be loaded from " + file + ": " + why_not_loaded(ctx, id, file));
  const std::int32_t upto = last < h->nx ? last : h->nx;
  const finding f = inspect(*h, upto, direct);
  if (f.f != flaw::none) {
    std::string why = name + " in " + file + " " + describe(f);
    if (f.f == flaw::zero_sum && upto < h->nx) why += ", and the draw uses no other bins";
    stop(ctx, why);
  }
}

void append(std::vector<id_range>& ids, std::int32_t first, std::int32_t last) {
  if (!ids.empty() && std::int64_t(first) <= std::int64_t(ids.back().last) + 1) {
    ids.back().last = std::max(ids.back().last, last);
  } else {
    ids.push_back({first, last});
  }
}

// The slices that a q drawn from 699 can address, each held in `file` as a
// one-dimensional histogram that can be drawn from, and none numbered like
// a result histogram (whose number the slice draw would load, draw from and
// delete in its place).
void check_slices(run_context& ctx, const std::string& file, const std::vector<id_range>& reach) {
  struct group {
    explicit group(const char* l) : label(l) {}
    const char* label;
    std::vector<id_range> ids;
  };
  group missing{"missing"}, damaged{"damaged"}, refused{"not a histogram the store loads"},
      two_dim{"not one-dimensional"}, packed{"with packed contents"},
      negative{"with a negative bin"}, not_finite{"with a bin that is not a finite number"},
      zero_sum{"with no positive sum"}, overflow{"whose sum overflows single precision"},
      taken{"numbered like a result histogram"};

  const hbook::store::file_view v = ctx.hbook.file_contents(file);
  if (v.file == nullptr || !v.file->problem.empty()) {
    stop(ctx, "the S(q,w) slices of " + file + " cannot be read: " +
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
      if (id > next) append(missing.ids, std::int32_t(next), id - 1);
      next = std::int64_t(id) + 1;
      const hbook::rz::object& o = f.objects[it->second];
      group* bad = nullptr;
      if (o.k == hbook::rz::object::kind::corrupt) {
        bad = &damaged;
      } else if (o.k == hbook::rz::object::kind::refused) {
        bad = &refused;
      } else {
        switch (inspect(o.h, o.h.nx, true).f) {
          case flaw::none: break;
          case flaw::two_dimensional: bad = &two_dim; break;
          case flaw::packed: bad = &packed; break;
          case flaw::not_finite: bad = &not_finite; break;
          case flaw::negative: bad = &negative; break;
          case flaw::zero_sum: bad = &zero_sum; break;
          case flaw::sum_overflows: bad = &overflow; break;
        }
      }
      if (bad != nullptr) append(bad->ids, id, id);
    }
    if (next <= r.last) append(missing.ids, std::int32_t(next), r.last);
  }
  std::vector<std::int32_t> result_ids;
  for (const booking_row& row : result_histogram_table()) result_ids.push_back(row.id);
  std::sort(result_ids.begin(), result_ids.end());
  for (std::int32_t id : result_ids) {
    for (const id_range& r : reach)
      if (r.first <= id && id <= r.last) append(taken.ids, id, id);
  }

  std::string found;
  for (const group* g : {&missing, &damaged, &refused, &two_dim, &packed, &negative, &not_finite,
                         &zero_sum, &overflow, &taken}) {
    if (g->ids.empty()) continue;
    found += (found.empty() ? "" : "; ") + std::string(g->label) + " " + id_list(g->ids);
  }
  if (!found.empty()) {
    stop(ctx, "S(q,w) slices of " + file + " that a q drawn from histogram 699 can address (" +
                  id_list(reach) + ") are missing or cannot be drawn from: " + found);
  }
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

void check_drawn_inputs(run_context& ctx) {
  const std::string lam = ctx.file("hbooks/lam.hbook");
  check_drawable(ctx, 99, "the wavelength spectrum", lam, true, INT32_MAX);

  // Without a sound q distribution the first neutron in a liquid half would
  // be redrawn without end, or flood the console.
  const std::string& sqw = ctx.sqw_file;
  check_drawable(ctx, 699, "the q distribution of the liquid-helium kinematics", sqw, false,
                 predraw_last_qbin);
  const std::vector<id_range> reach = predraw_slice_ids(ctx.hbook);
  if (reach.empty()) {
    stop(ctx, "histogram 699, the q distribution of the liquid-helium kinematics, in " + sqw +
                  " gives no q above 0, the only q that has an S(q,w) slice");
  }
  check_slices(ctx, sqw, reach);
}

}  // namespace driver
