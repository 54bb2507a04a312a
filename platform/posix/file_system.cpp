#include "platform/file_system.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool close_descriptor(int fd) {
    return ::close(fd) == 0;
}

namespace {

// The text of the symbolic link `path`, whatever its length.
bool read_link(const std::string &path, std::string *target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target->assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

// The kernel's fs.protected_symlinks guards only links in sticky folders
// that others may write to, and only against the follower: a root run in a
// folder that another user may write to would follow that user's link to
// any file. So every link of the chain is looked at here, by its owner,
// before the open or the rename that would follow it. The rename itself
// replaces the name it is given and never follows a link there, so a link
// swapped in after this check is replaced, not followed.
resolved_path resolve_links(const char *path, link_rule links) {
    std::string current = path;
    const uid_t self = ::geteuid();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return {current, false};
        if (links == link_rule::own_or_root && status.st_uid != self && status.st_uid != 0)
            return {current, true};
        std::string target;
        if (!read_link(current, &target)) return {current, false};
        if (!target.empty() && target[0] == '/') {
            current = target;
        } else {
            const std::string::size_type slash = current.rfind('/');
            current = slash == std::string::npos ? target : current.substr(0, slash + 1) + target;
        }
    }
    return {path, false};
}

path_status status_of(const std::string &path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return {false, false, 0, 0, 0};
    return {true, S_ISREG(status.st_mode), static_cast<unsigned>(status.st_mode & 07777),
            static_cast<long long>(status.st_uid), static_cast<long long>(status.st_gid)};
}

bool can_open_for_writing(const std::string &path) {
    // O_NOCTTY: the probe must not make a terminal our controlling terminal;
    // O_NONBLOCK: nor wait for a reader of a FIFO swapped in meanwhile.
    const unique_fd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return static_cast<bool>(fd);
}

int create_new_text_file(const std::string &path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool write_all(int fd, const char *data, std::size_t size) {
    constexpr std::size_t chunk = 1 << 20;
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size < chunk ? size : chunk);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool keep_owner_and_mode(int fd, const path_status &old) {
    // The owner first: a change of owner clears the set-user-ID and
    // set-group-ID bits, which the mode then puts back. Only root may give
    // a file away; anyone else keeps the new file as their own.
    if (static_cast<long long>(::geteuid()) != old.owner ||
        static_cast<long long>(::getegid()) != old.group) {
        const int saved = errno;
        if (::fchown(fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0)
            errno = saved;
    }
    return ::fchmod(fd, static_cast<mode_t>(old.mode)) == 0;
}

bool flush_to_disk(int fd) {
    return ::fsync(fd) == 0;
}

move_result replace_existing_file(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? move_result::moved : move_result::failed;
}

void remove_file(const std::string &path) {
    ::unlink(path.c_str());
}

// A rename is only durable once the folder's entry is on the disk too.
void sync_folder_of(const std::string &path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

long this_process_id() {
    return static_cast<long>(::getpid());
}

bool process_is_running(long pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
