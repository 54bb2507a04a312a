// Makes writes fail as on a full disk, to show what a failed write leaves.
#pragma once

#include <csignal>

#include <sys/resource.h>

// While it lives, no file can grow past `bytes`: a write beyond fails with
// EFBIG. Restores the old limit and the old SIGXFSZ handling.
class file_size_limit {
  public:
    explicit file_size_limit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    file_size_limit(const file_size_limit &) = delete;
    file_size_limit &operator=(const file_size_limit &) = delete;

  private:
    rlimit old_limit_{};
    void (*old_handler_)(int) = SIG_DFL;
};
