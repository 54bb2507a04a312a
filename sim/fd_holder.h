// A move-only owner of a file descriptor for tarnsim's pty and pipe: the
// descriptor closes itself when its owner goes out of scope.
#pragma once

#include <unistd.h>

#include <utility>

class fd_holder {
  public:
    fd_holder() = default;
    explicit fd_holder(int fd) : fd_(fd) {}
    fd_holder(fd_holder &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    fd_holder &operator=(fd_holder &&other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    fd_holder(const fd_holder &) = delete;
    fd_holder &operator=(const fd_holder &) = delete;
    ~fd_holder() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes the descriptor held (if any) and takes `fd`.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};
