// flock() rather than fcntl() locks: an flock lock belongs to the open file,
// so a second open of the lock file in the same process is refused too, and
// closing some other descriptor of the file does not drop it.
#include "platform/file_lock_backend.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int open_lock_file(const std::string &path) {
    // The links were checked by their owners (lock_file); O_NOFOLLOW keeps a
    // link swapped in since from being followed, O_NONBLOCK a FIFO from
    // holding the open.
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat status;
    if (fd < 0 || (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))) return fd;
    ::close(fd);
    errno = EINVAL;
    return -1;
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
