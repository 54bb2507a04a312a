#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/file_lock_backend.h"
#include "platform/file_system.h"

void file_lock::release() {
    if (fd_) {
        unlock_descriptor(fd_.get());
        fd_.reset();
    }
}

file_lock lock_file(const std::string &path, std::chrono::milliseconds wait, std::string &error) {
    // A lock file lies beside the files it guards, in a folder where another
    // user may have put a link to a file that a root run would create.
    const resolved_path resolved = resolve_links(path.c_str(), link_rule::own_or_root);
    if (resolved.foreign_link) {
        error = path + ": a symbolic link of another user, left alone";
        return file_lock();
    }
    const path_status found = status_of(resolved.path);
    if (found.exists && !found.regular) {
        error = path + ": not a regular file";
        return file_lock();
    }
    unique_fd fd(open_lock_file(resolved.path));
    if (!fd) {
        error = path + ": " + std::strerror(errno);
        return file_lock();
    }
    // Neither system can wait for a lock with a time limit: try, then pause
    // briefly, until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        switch (try_lock_descriptor(fd.get())) {
        case lock_attempt::locked:
            return file_lock(std::move(fd));
        case lock_attempt::failed:
            error = path + ": " + std::strerror(errno);
            return file_lock();
        case lock_attempt::busy:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = path + ": held by another process past " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                    " s";
            return file_lock();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
