#include "platform/append_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/unique_fd.h"

namespace {

bool fail(std::string &error) {
    error = std::strerror(errno);
    return false;
}

// Whether the file's last byte is a line feed (true for an empty file).
bool ends_in_line_feed(int fd, off_t size) {
    if (size == 0) return true;
    char last = 0;
    return ::pread(fd, &last, 1, size - 1) == 1 && last == '\n';
}

} // namespace

bool append_line_durably(const char *path, const std::string &line, std::string &error) {
    // The spool lies in the working folder, where another user may have put
    // a link to any file a root run could append to.
    const resolved_path resolved = resolve_links(path, link_rule::own_or_root);
    if (resolved.foreign_link) {
        error = "a symbolic link of another user, left alone";
        return false;
    }
    // Open for reading too: the probe of the last byte reads it. O_NOFOLLOW:
    // a link swapped in since the check is not followed; O_NONBLOCK: a FIFO
    // under the name must not hold the open.
    const unique_fd fd(
        ::open(resolved.path.c_str(),
               O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666));
    struct stat status;
    if (!fd || ::fstat(fd.get(), &status) != 0) return fail(error);
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return false;
    }
    const std::string text = ends_in_line_feed(fd.get(), status.st_size) ? line : "\n" + line;
    ssize_t written = 0;
    do
        written = ::write(fd.get(), text.data(), text.size());
    while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(text.size())) {
        const int reason = written < 0 ? errno : ENOSPC;
        if (written > 0) (void)::ftruncate(fd.get(), status.st_size);
        errno = reason;
        return fail(error);
    }
    if (::fsync(fd.get()) != 0) return fail(error);
    return true;
}
