// The operating system's part of platform/file_lock.h, one backend per
// system (posix/file_lock.cpp, win32/file_lock.cpp). Every call that fails
// leaves errno set.
#pragma once

#include <string>

// Opens (creating when missing) the lock file `path` for reading and
// writing; -1 on failure, and for anything but a regular file (errno
// EINVAL). On POSIX a link under `path` is not followed. Not inherited by programs
// the process starts.
int open_lock_file(const std::string &path);

enum class lock_attempt { locked, busy, failed };

// Tries once to take the exclusive lock on the open file `fd`, not waiting.
lock_attempt try_lock_descriptor(int fd);

// Gives up the lock on `fd`; failures are passed over (closing the file
// gives it up too).
void unlock_descriptor(int fd);
