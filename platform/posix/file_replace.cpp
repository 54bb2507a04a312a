/*
 * Wraps the POSIX calls that swap a finished file in for an old one. They share no state, so the
 * order is the caller's: resolve the link, flush the data, rename, then flush the folder.
 */
#include "platform/file_replace.h"

#include <cstdio>
#include <cstdlib>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string file_behind(const char *path) {
    struct stat status;
    if (::lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
        // A dangling link makes realpath return null, and the path is then given back unchanged.
        if (char *resolved = ::realpath(path, nullptr)) {
            std::string target = resolved;
            std::free(resolved);
            return target;
        }
    }
    return path;
}

bool can_open_for_writing(const char *path) {
    // O_NOCTTY: the probe must not make a terminal our controlling terminal.
    const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int create_new_text_file(const char *path) {
    // O_EXCL refuses even a dangling link under the name; the umask still trims 0666.
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool copy_permission_bits(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
}

bool flush_to_disk(int fd) { return ::fsync(fd) == 0; }

bool replace_existing_file(const char *from, const char *to) { return std::rename(from, to) == 0; }

// A rename is only durable once the folder's entry is on the disk too.
void sync_folder_of(const std::string &path) {
    const std::string::size_type slash = path.rfind('/');
    // The slash is kept so that "/a" gives "/" and not an empty name.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool process_is_running(long pid) {
    // kill would take zero or a negative number as a process group.
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
