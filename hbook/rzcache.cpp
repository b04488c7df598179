/*
 * Reads histogram files from disk and keeps their decoded contents in a few slots keyed by path.
 * get() trusts a pinned slot outright, and an unpinned slot while it was checked less than
 * recheck_ns_ ago. Otherwise it compares the file's stat identity with the slot's. Only when that
 * fails does it read the file through read_histogram_file, decode each top-level key with decode,
 * and store the result. It uses the slot for that path, else a new slot, else the least recently
 * used unpinned one. decode also builds the by_id index, and a dense table when ids lie close
 * together, which first_of uses. get, pin and expire share each slot's checked, settled, pinned
 * and last_use state.
 */
#include "hbook/rzcache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>

namespace hbook {
namespace {

// Files beyond the largest quota (65,000 records of 1024 words) are not
// histogram files; refusing them early keeps a stray huge file from
// exhausting memory.
constexpr std::uint64_t max_file_bytes = 65000ull * 4096ull;

// Folds a seconds and nanoseconds pair into one nanosecond count; it fits both a timespec from
// clock_gettime and the stat time fields.
template <class Stat>
auto ns(const Stat& t) {
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Keys are decoded in file order. A damaged object comes back as file::decode marks it. A
// format_error or bad_alloc from the file itself ends decoding and sets `problem`.
cached_file decode(const std::vector<std::uint8_t>& bytes) {
  cached_file out;
  try {
    const rz::file f(bytes);
    for (const rz::key_entry& k : f.keys()) {
      if (k.key2 != 0) continue;  // data buffers of an ntuple, reported with its header
      out.ids.push_back(k.id);
      out.objects.push_back(f.decode(k));
    }
    out.by_id.reserve(out.ids.size());
    for (std::size_t i = 0; i < out.ids.size(); ++i) out.by_id.emplace_back(out.ids[i], std::uint32_t(i));
    // Stable, so that of equal ids the first key comes first.
    std::stable_sort(out.by_id.begin(), out.by_id.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Of each run of equal ids only the first entry stays, so by_id gives the position of the
    // first key with that id.
    out.by_id.erase(std::unique(out.by_id.begin(), out.by_id.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    out.by_id.end());
    out.subdirectories = f.subdirectories();
    if (!out.by_id.empty()) {
      const std::int64_t span = std::int64_t(out.by_id.back().first) - out.by_id.front().first + 1;
      // The dense table is built only when the id range is at most four times the distinct ids
      // plus 64. For example, ten ids spread over 1..100 give span 100 ≤ 104 and a 100-entry
      // table, while ids 1 and 1000 give span 1000 > 72 and binary search.
      if (span <= 4 * std::int64_t(out.by_id.size()) + 64) {
        out.first_id = out.by_id.front().first;
        out.dense.assign(std::size_t(span), -1);
        for (const auto& [id, k] : out.by_id) out.dense[std::size_t(std::int64_t(id) - out.first_id)] = std::int32_t(k);
      }
    }
  } catch (const rz::format_error& e) {
    out.problem = e.what();
  } catch (const std::bad_alloc&) {
    out.problem = "too large to decode";
  }
  return out;
}

}  // namespace

// Status comes from fstat on the open descriptor, so the checks and the read see the same file
// even if the name is replaced meanwhile. A directory gives EISDIR. A non-regular or oversized
// file sets `problem` with no bytes read.
file_read read_histogram_file(const std::string& path) {
  file_read r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    r.error = errno;
    return r;
  }
  if (::fstat(fd, &r.st) != 0 || S_ISDIR(r.st.st_mode)) {
    r.error = S_ISDIR(r.st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return r;
  }
  if (!S_ISREG(r.st.st_mode)) {
    r.problem = "not a regular file";
  } else if (std::uint64_t(r.st.st_size) > max_file_bytes) {
    r.problem = "file of " + std::to_string(r.st.st_size) + " bytes is too large for a histogram file";
  } else {
    r.bytes.resize(std::size_t(r.st.st_size));
    std::size_t got = 0;
    // The loop reads up to the size fstat gave. EINTR is retried, any other error clears the bytes
    // and keeps errno, and an early end keeps the bytes read so far.
    while (got < r.bytes.size()) {
      const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.error = errno;
        r.bytes.clear();
        break;
      }
      if (n == 0) break;  // shrank while we read: what is there
      got += std::size_t(n);
    }
    r.bytes.resize(got);
  }
  ::close(fd);
  return r;
}

// Uses the dense table when decode built one, where an id outside first_id..first_id+size-1 gives
// -1. Otherwise it binary searches by_id, which is sorted by id.
std::int64_t cached_file::first_of(std::int32_t id) const {
  if (!dense.empty()) {
    const std::int64_t i = std::int64_t(id) - first_id;
    return i >= 0 && i < std::int64_t(dense.size()) ? dense[std::size_t(i)] : -1;
  }
  const auto it = std::lower_bound(by_id.begin(), by_id.end(), id,
                                   [](const auto& e, std::int32_t v) { return e.first < v; });
  return it != by_id.end() && it->first == id ? std::int64_t(it->second) : -1;
}

// get ignores `checked` for pinned slots; the other slots go on to the stat comparison at their
// next use.
void file_cache::expire() {
  for (slot& s : slots_) s.checked = false;
}

// On error r.file is null, so no slot matches and nothing is pinned.
file_cache::result file_cache::pin(std::string_view path) {
  const result r = get(path);
  for (slot& s : slots_)
    if (r.file == &s.file) s.pinned = true;
  return r;
}

file_cache::result file_cache::get(std::string_view asked) {
  // NUL-terminated, without allocating once it is long enough; the same
  // path as the last use (every slice load) is not copied again.
  if (path_ != asked) path_.assign(asked);
  const std::string& path = path_;
  result r;
  ++clock_;
  struct timespec mono {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &mono);
  const std::int64_t checked_at = ns(mono);
  slot* known = nullptr;
  for (slot& s : slots_)
    if (s.path == path) known = &s;
  // With recheck_ns_ 0 the time test always fails, so every unpinned use reaches the stat below.
  if (known && (known->pinned || (known->checked && checked_at - known->checked_at < recheck_ns_))) {
    known->last_use = clock_;
    r.file = &known->file;
    return r;
  }

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    r.error = errno;
    return r;
  }
  auto identity_of = [](const struct stat& s) {
    return identity{std::uint64_t(s.st_dev), std::uint64_t(s.st_ino), std::uint64_t(s.st_size),
                    ns(s.st_mtim), ns(s.st_ctim)};
  };
  // An unchanged identity is trusted only for a settled slot; an unsettled one is read again even
  // when stat shows no change.
  if (known && known->settled && known->id == identity_of(st)) {
    known->last_use = clock_;
    known->checked_at = checked_at;
    known->checked = true;
    r.file = &known->file;
    return r;
  }

  // The wall clock is used because file times are on it. It is read before the file, so a write
  // during the read still counts as recent.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t read_at = ns(now);
  file_read got = read_histogram_file(path);
  if (got.error != 0) {
    r.error = got.error;
    return r;
  }
  // The stored identity comes from the descriptor that was actually read, not from the stat by
  // name above.
  st = got.st;
  ++disk_reads_;
  cached_file decoded;
  if (!got.problem.empty()) {
    decoded.problem = std::move(got.problem);
  } else {
    decoded = decode(got.bytes);
  }
  decoded.serial = disk_reads_;

  slot* s = known;
  // The slot already holding this path is reused, else a new one while fewer than max_files exist;
  // the cache only grows past max_files when every slot is pinned.
  if (!s && slots_.size() < max_files) s = &slots_.emplace_back();
  if (!s) {
    for (slot& c : slots_)  // the least recently used of those not pinned
      if (!c.pinned && (!s || c.last_use < s->last_use)) s = &c;
  }
  if (!s) s = &slots_.emplace_back();  // every slot pinned
  s->path = path;
  s->id = identity_of(st);
  s->file = std::move(decoded);
  s->last_use = clock_;
  s->checked_at = checked_at;
  s->checked = true;
  // For example, with the default 2 s a file modified 0.5 s before the read stays unsettled and is
  // read again at every check.
  s->settled = read_at - s->id.mtime_ns >= settle_ns_ && read_at - s->id.ctime_ns >= settle_ns_;
  r.file = &s->file;
  return r;
}

}  // namespace hbook
