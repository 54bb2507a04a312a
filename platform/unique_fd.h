// A move-only owner of a file descriptor of the C runtime's low-level file
// layer (POSIX descriptors; on Windows the CRT's _open descriptors): the
// descriptor closes itself when its owner goes out of scope, on every path.
#pragma once

#include <utility>

// Closes `fd`; false when the close reports a failure (on POSIX a write
// that failed late, as on a full network file system).
bool close_descriptor(int fd);

class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd &operator=(unique_fd &&other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives up ownership without closing.
    int release() { return std::exchange(fd_, -1); }

    // Closes the descriptor held (if any) and takes `fd`.
    void reset(int fd = -1) {
        if (fd_ >= 0) close_descriptor(fd_);
        fd_ = fd;
    }

    // Closes the descriptor now; false when the close reports a failure.
    bool close() { return fd_ < 0 || close_descriptor(std::exchange(fd_, -1)); }

  private:
    int fd_ = -1;
};
