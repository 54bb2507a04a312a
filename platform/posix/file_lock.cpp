// flock() rather than fcntl() locks: an flock lock belongs to the open file,
// so a second open of the lock file in the same process is refused too, and
// closing some other descriptor of the file does not drop it.
#include "platform/file_lock_backend.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

int open_lock_file(const std::string &path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
}

lock_attempt try_lock_descriptor(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock_attempt::locked;
        if (errno == EWOULDBLOCK) return lock_attempt::busy;
        if (errno != EINTR) return lock_attempt::failed;
    }
}

void unlock_descriptor(int fd) {
    ::flock(fd, LOCK_UN);
}
