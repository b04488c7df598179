// In a child process of a test: a child that would wait for ever (on a FIFO
// or a pipe) is ended by SIGALRM after `seconds`, so that the fault fails the
// test instead of hanging it, however the test program was started (the
// signal may have come in ignored or blocked).
#pragma once

#include <signal.h>
#include <unistd.h>

namespace textout::testing {

inline void hang_guard(unsigned seconds) {
  std::signal(SIGALRM, SIG_DFL);
  sigset_t s;
  ::sigemptyset(&s);
  ::sigaddset(&s, SIGALRM);
  ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
  ::alarm(seconds);
}

}  // namespace textout::testing
