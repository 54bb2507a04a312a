// LockFileEx on the first byte of the lock file: a byte-range lock that
// another handle, in this process or another, is refused while it is held.
#include "platform/file_lock_backend.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

int open_lock_file(const std::string &path) {
    return ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

lock_attempt try_lock_descriptor(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED at{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return lock_attempt::locked;
    if (::GetLastError() == ERROR_LOCK_VIOLATION) return lock_attempt::busy;
    errno = EIO;
    return lock_attempt::failed;
}

void unlock_descriptor(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED at{};
    ::UnlockFileEx(handle, 0, 1, 0, &at);
}
