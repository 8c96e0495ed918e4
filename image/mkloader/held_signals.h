// A signal that ends the process skips every destructor, and would leave temporary files behind.
#pragma once

#include <csignal>

// Holds signals back while it lives. One that came in the meantime takes effect afterwards.
class held_signals {
 public:
  held_signals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;
  ~held_signals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};
