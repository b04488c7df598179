/*
 * Checks descriptors 0 to 2 in order and opens /dev/null on each closed one, read-only for 0 and
 * write-only otherwise; the first that cannot be filled ends the check.
 */
#include "driver/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace driver {

bool fill_closed_standard_streams(std::ostream& err) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, so this one: those below it are open.
    int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // If open gave another number, dup2 moves it onto fd, and the errno of dup2 survives the close
    // for the message.
    if (got >= 0 && got != fd) {
      const int moved = ::dup2(got, fd);
      const int e = errno;
      ::close(got);
      errno = e;
      got = moved;
    }
    if (got != fd) {
      err << "main_EUp: descriptor " << fd << " is closed and /dev/null cannot be opened on it: "
          << std::strerror(errno) << '\n';
      return false;
    }
  }
  return true;
}

}  // namespace driver
