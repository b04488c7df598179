// Decoded histogram files kept in memory while they are unchanged on disk.
//
// The liquid kernel loads one S(q,w) slice from the same file at every
// collision. Reading and decoding that file each time costs far more than
// the draw, so the decoded objects of a file are kept, keyed by its path and
// checked against the file's identity (device, inode, size, modification
// and change times): a file that was replaced, rewritten or touched is read
// afresh. Looking the path up costs more than the draw as well, so the
// identity is checked at the first use after `recheck` has passed on a
// monotonic clock since the last check (0: at every use); a change is seen
// at most that late. File times have a coarse clock, so a file changed
// within `settle` of being read could be rewritten again with the same size
// and times; such a file is read again at every check until it has been
// unchanged that long. A file pinned is kept as it was read for the life of
// the cache: a run that checked a file at start-up draws from that copy.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hbook/rzfile.h"

namespace hbook {

// The bytes of the file at `path`, read as every reader of histogram files
// reads them: opened without blocking, so that a FIFO under the name cannot
// hang the program, and refused unless it is a regular file no larger than
// the largest file quota.
struct file_read {
  int error = 0;                    // errno when it cannot be opened or read
  std::string problem;              // otherwise non-empty when it is refused
  std::vector<std::uint8_t> bytes;  // the contents when neither
  struct stat st {};                // the open file's status (valid unless `error`)
};
file_read read_histogram_file(const std::string& path);

struct cached_file {
  std::string problem;               // non-empty: not readable as a histogram file
  std::vector<std::int32_t> ids;     // histogram keys, in the file's order
  std::vector<rz::object> objects;   // their decoded objects, same order (with their words)
  std::uint64_t serial = 0;          // which read of its cache it came from (from 1)
  std::vector<std::string> subdirectories;  // names of the top directory's subdirectories

  // Position of the first key `id` in `ids`, or -1.
  std::int64_t first_of(std::int32_t id) const;

  // Built by the cache: (id, position of its first key) sorted by id, and
  // where the ids are dense, the position of id first_id + i at [i] (-1: none).
  std::vector<std::pair<std::int32_t, std::uint32_t>> by_id;
  std::int32_t first_id = 0;
  std::vector<std::int32_t> dense;
};

class file_cache {
 public:
  explicit file_cache(std::int64_t settle_ns = 2'000'000'000,
                      std::int64_t recheck_ns = 100'000'000)
      : settle_ns_(settle_ns), recheck_ns_(recheck_ns) {}

  struct result {
    int error = 0;                     // errno when the file cannot be read at all
    const cached_file* file = nullptr; // otherwise the decoded file
  };

  // The decoded contents of the file at `path`, read and decoded only when
  // it is not cached or has changed. The pointer stays valid until the next
  // call.
  result get(std::string_view path);

  // As get(), and from then on the file is never looked at on disk again nor
  // dropped from the cache: every use gets this copy. A file that cannot be
  // read is not pinned.
  result pin(std::string_view path);

  // Makes the next use of every cached file but the pinned ones check it on
  // disk (after the program itself wrote a file).
  void expire();

  std::uint64_t disk_reads() const { return disk_reads_; }

 private:
  struct identity {
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtime_ns = 0, ctime_ns = 0;
    bool operator==(const identity&) const = default;
  };
  struct slot {
    std::string path;
    identity id;
    cached_file file;
    std::uint64_t last_use = 0;
    std::int64_t checked_at = 0;  // monotonic time of the last identity check
    bool checked = false;         // false: check at the next use
    bool settled = false;         // unchanged for `settle` when it was read
    bool pinned = false;          // never checked again, never evicted
  };
  static constexpr std::size_t max_files = 8;

  std::int64_t settle_ns_;
  std::int64_t recheck_ns_;
  std::string path_;  // the path asked for, kept to reuse its storage
  std::vector<slot> slots_;
  std::uint64_t clock_ = 0;
  std::uint64_t disk_reads_ = 0;
};

}  // namespace hbook
