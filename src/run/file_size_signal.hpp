// Holding SIGXFSZ back while a file is written, so that a file-size limit
// ends the write with EFBIG instead of ending the process. Relies on POSIX
// signals only.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace quorbel::run {

// Blocks SIGXFSZ for the calling thread for its lifetime, and discards the
// one signal a failing write raised before unblocking it.
class file_size_signal_held {
  public:
    file_size_signal_held() {
        sigemptyset(&only_);
        sigaddset(&only_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &only_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        pending_before_ = sigismember(&pending, SIGXFSZ) == 1;
    }
    file_size_signal_held(const file_size_signal_held&) = delete;
    file_size_signal_held& operator=(const file_size_signal_held&) = delete;
    ~file_size_signal_held() {
        const int saved = errno;
        sigset_t pending;
        sigpending(&pending);
        if (!pending_before_ && sigismember(&pending, SIGXFSZ) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&only_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = saved;
    }

  private:
    sigset_t only_{};
    sigset_t previous_{};
    bool pending_before_ = false;
};

}  // namespace quorbel::run
