// Loading histograms from files and writing the store to a file.
//
// Two things differ on purpose from the library the files belong to:
// file names are used exactly as given (it lower-cases them), and HRPUT
// never replaces an existing file (an earlier run's histograms are data): it
// writes to the first free name "<stem>-1<ext>", "<stem>-2<ext>", ... and
// says so. Files are written under a temporary name in the same directory
// and renamed into place once complete, so a failed write never leaves a
// partial file under the final name, and an interrupt (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) during the write leaves no temporary file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "hbook/messages.h"
#include "hbook/rzcache.h"
#include "hbook/rzfile.h"
#include "hbook/store.h"
#include "hbook/temp_file_guard.h"
#include "textout/textout.h"

namespace hbook {
namespace {

constexpr int max_free_name_tries = 999;

std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool has_option(std::string_view chopt, char c) {
  for (char o : chopt)
    if (o == c || o == c - 'A' + 'a') return true;
  return false;
}

// The C library's open failure, on standard error as the library reports it;
// the console line names the file and the reason as well.
void report_cannot_open(textout::line_sink& console, std::string_view name, int err) {
  std::fprintf(stderr, " error in CFOPEN: %s\n", std::strerror(err));
  std::fflush(stderr);
  HBUG(console, "Cannot open file " + std::string(name) + ": " + std::strerror(err), "HROPEN", 0);
}

// "dir/h123.hbook" with k = 2 gives "dir/h123-2.hbook"; a name without an
// extension gets the suffix at its end.
std::string numbered_name(const std::string& name, int k) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  const std::string suffix = "-" + std::to_string(k);
  if (dot == std::string::npos || dot <= base) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

struct write_result {
  enum class kind { written, cannot_create, failed, no_free_name } k = kind::failed;
  int error = 0;
  std::string path;  // where the file went
};

bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Moves `from` to `to` unless `to` exists (EEXIST then).
int publish(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link fails on an
  // existing name as well.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Writes `bytes` as a new file at `name`, or at the first free numbered
// name if `name` exists.
write_result write_new_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  write_result r;
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty()) {
    r.k = write_result::kind::cannot_create;
    r.error = name.empty() ? ENOENT : EISDIR;
    return r;
  }

  // An interrupt while the file is written removes it; every way out below
  // renames or removes it before the guard ends.
  temp_file_guard guard;
  std::string tmp;
  int fd = -1;
  for (int k = 0; k < 100 && fd < 0; ++k) {
    tmp = dir + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(k) + ".tmp";
    fd = guard.create(tmp);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    r.k = write_result::kind::cannot_create;
    r.error = errno;
    return r;
  }
  const bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  const int write_errno = errno;
  if (::close(fd) != 0 || !ok) {
    r.error = ok ? errno : write_errno;
    ::unlink(tmp.c_str());
    return r;
  }

  for (int k = 0; k <= max_free_name_tries; ++k) {
    const std::string target = k == 0 ? name : numbered_name(name, k);
    const int err = publish(tmp, target);
    if (err == 0) {
      r.k = write_result::kind::written;
      r.path = target;
      const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dfd >= 0) {
        ::fsync(dfd);  // the new name itself survives a crash
        ::close(dfd);
      }
      return r;
    }
    if (err != EEXIST) {
      r.error = err;
      ::unlink(tmp.c_str());
      return r;
    }
  }
  r.k = write_result::kind::no_free_name;
  ::unlink(tmp.c_str());
  return r;
}

// Every field but the bins, the errors and the banks as read, into the
// buffers `to` has.
void assign_all_but_contents(histogram& to, const histogram& from) {
  static_assert(sizeof(histogram) == 192, "a new field of histogram must be copied here");
  to.id = from.id;
  to.dim = from.dim;
  to.entries = from.entries;
  to.from_file = from.from_file;
  to.what = from.what;
  to.nx = from.nx;
  to.xmin = from.xmin;
  to.xmax = from.xmax;
  to.ny = from.ny;
  to.ymin = from.ymin;
  to.ymax = from.ymax;
  to.kbits = from.kbits;
  to.nbits = from.nbits;
  to.xfactor = from.xfactor;
  to.yfactor = from.yfactor;
  to.title = from.title;
  to.hmin = from.hmin;
  to.hmax = from.hmax;
  to.norm = from.norm;
  to.scale = from.scale;
  to.sumw_abs = from.sumw_abs;
  to.sumw2 = from.sumw2;
  to.sumwx = from.sumwx;
  to.sumwx2 = from.sumwx2;
  to.draw_guide = nullptr;  // the bins are new
  to.banks_extra_words = from.banks_extra_words;  // counted from the start
  to.banks_held = false;  // the banks when they are taken
}

}  // namespace

void store::HRGET(std::int32_t id, std::string_view file, std::string_view chopt) {
  const std::string_view name = without_trailing_blanks(file);
  if (has_option(chopt, 'A')) {
    HBUG(*console_, "Option A (add to the histogram in memory) not supported", "HRGET", id);
    return;
  }
  copy_unloaded();  // its object may not outlive the next use of the cache
  if (!files_) files_ = std::make_shared<file_cache>();
  const file_cache::result got = files_->get(name);
  if (got.error == ENOENT) {
    console_->put_line(" RZOPEN. Error - input file " + std::string(name) + " does not exist");
    HBUG(*console_, "Cannot open file", "HROPEN", 0);
    return;
  }
  if (got.error != 0) {
    report_cannot_open(*console_, name, got.error);
    return;
  }
  const cached_file& f = *got.file;
  if (!f.problem.empty()) {
    HBUG(*console_, "File " + std::string(name) + " is not a readable histogram file: " + f.problem, "HRGET", 0);
    return;
  }
  if (id != 0) {
    const std::int64_t k = f.first_of(id);
    if (k >= 0) load(f, static_cast<std::size_t>(k), name);
    return;
  }
  for (std::size_t k = 0; k < f.ids.size(); ++k) load(f, k, name);
}

void store::copy_unloaded_now() const {
  if (unloaded_ != nullptr) {
    std::copy(unloaded_from_->contents.begin(), unloaded_from_->contents.end(), unloaded_->contents.begin());
    unloaded_ = nullptr;
  }
  if (unloaded_errors_ != nullptr) {
    std::copy(unloaded_from_->errors.begin(), unloaded_from_->errors.end(), unloaded_errors_->errors.begin());
    unloaded_errors_ = nullptr;
  }
  if (unloaded_banks_ != nullptr) {
    held_.emplace_back(unloaded_banks_, *unloaded_words_);
    unloaded_banks_->banks_held = true;
    unloaded_banks_ = nullptr;
  }
}

store::file_view store::file_contents(std::string_view file) {
  copy_unloaded();  // its object may not outlive the next use of the cache
  if (!files_) files_ = std::make_shared<file_cache>();
  const file_cache::result got = files_->get(without_trailing_blanks(file));
  return {got.error, got.file};
}

void store::load(const cached_file& f, std::size_t k, std::string_view name) {
  const rz::object& o = f.objects[k];
  switch (o.k) {
    case rz::object::kind::corrupt:
      HBUG(*console_, "Damaged histogram in file " + std::string(name) + ", not read: " + o.message, "HRGET", f.ids[k]);
      break;
    case rz::object::kind::refused:
      HBUG(*console_, "+Not read from file " + std::string(name) + ": " + o.message, "HRGET", f.ids[k]);
      break;
    case rz::object::kind::histogram: {
      // Copy into the buffers of a histogram removed earlier: loading and
      // deleting one slice after another then allocates nothing.
      std::unique_ptr<histogram> h = take_node(true);
      // All but the bins, errors and banks now; those when they are read
      // (copy_unloaded).
      assign_all_but_contents(*h, o.h);
      h->contents.resize(o.h.contents.size());
      h->errors.resize(o.h.errors.size());
      histogram* p = h.get();
      copy_unloaded();  // only one is kept back at a time
      if (insert(std::move(h))) {
        loaded_ = p;
        loaded_source_ = {f.serial, k};
        unloaded_ = p;
        unloaded_errors_ = p->errors.empty() ? nullptr : p;
        unloaded_banks_ = p;
        unloaded_from_ = &o.h;
        unloaded_words_ = &o.words;
      }
      break;
    }
  }
}

put_result store::HRPUT(std::int32_t id, std::string_view file, std::string_view chopt) {
  settle();
  const std::string name(without_trailing_blanks(file));
  if (has_option(chopt, 'U')) {
    HBUG(*console_, "Option U (add to an existing file) not supported", "HRPUT", id);
    return {false, "", "option U (add to an existing file) not supported"};
  }
  std::vector<const histogram*> out;
  if (id == 0) {
    for (const auto& h : hists_) out.push_back(h.get());
  } else if (const histogram* h = lookup(id)) {
    out.push_back(h);
  } else {
    HBUG(*console_, "Unknown histogram", "HROUT", id);  // the file is still made, empty
  }
  const long long when = file_time_set_ ? file_time_ : static_cast<long long>(std::time(nullptr));
  std::vector<const std::vector<std::uint32_t>*> as_read;
  for (const histogram* h : out) as_read.push_back(banks_of(*h));
  const rz::image img = rz::write_file(out, rz::rz_date(when), as_read);

  const write_result w = write_new_file(name, img.bytes);
  switch (w.k) {
    case write_result::kind::cannot_create:
      report_cannot_open(*console_, name, w.error);
      return {false, "", std::string("cannot create it: ") + std::strerror(w.error)};
    case write_result::kind::failed:
      HBUG(*console_, "Cannot write file " + name + ": " + std::strerror(w.error) + ", nothing written",
           "HRPUT", 0);
      return {false, "", std::string("write error: ") + std::strerror(w.error)};
    case write_result::kind::no_free_name:
      HBUG(*console_, "File " + name + " and " + std::to_string(max_free_name_tries) +
                          " numbered names beside it exist, nothing written",
           "HRPUT", 0);
      return {false, "",
              "the name and " + std::to_string(max_free_name_tries) + " numbered names beside it exist"};
    case write_result::kind::written:
      break;
  }
  if (files_) files_->expire();  // a file read before may have been under this name
  if (w.path != name)
    HBUG(*console_, "+File " + name + " exists, histograms written to " + w.path, "HRPUT", 0);
  for (const auto& [sid, why] : img.skipped) HBUG(*console_, "Not written to " + w.path + ": " + why, "HRPUT", sid);
  return {true, w.path, ""};
}

}  // namespace hbook
