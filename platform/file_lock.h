// An exclusive lock between processes, taken on a small lock file beside the
// files it guards and held while its file_lock object lives. The lock file
// itself is left in place (removing it would let two processes lock two
// different files under one name). POSIX flock(), Windows LockFileEx (one
// backend each: posix/file_lock.cpp, win32/file_lock.cpp); both are released
// by the system when the holder ends, however it ends.
#pragma once

#include <chrono>
#include <string>

#include "platform/unique_fd.h"

class file_lock {
  public:
    file_lock() = default;
    file_lock(file_lock &&) noexcept = default;
    file_lock &operator=(file_lock &&other) noexcept {
        if (this != &other) {
            release();
            fd_ = std::move(other.fd_);
        }
        return *this;
    }
    file_lock(const file_lock &) = delete;
    file_lock &operator=(const file_lock &) = delete;
    ~file_lock() { release(); }

    bool held() const { return static_cast<bool>(fd_); }

    // Gives the lock up (nothing when none is held).
    void release();

  private:
    friend file_lock lock_file(const std::string &, std::chrono::milliseconds, std::string &);
    explicit file_lock(unique_fd fd) : fd_(std::move(fd)) {}
    unique_fd fd_;
};

// Takes the exclusive lock on `path` (the file is created when missing),
// waiting at most `wait` while another process (or another open of the file
// in this one) holds it. A lock that is not held on return has `error` set:
// "held by another process past ..." or the system's reason.
file_lock lock_file(const std::string &path, std::chrono::milliseconds wait, std::string &error);
