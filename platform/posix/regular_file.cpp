#include "platform/regular_file.h"

#include "platform/file_system.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

opened_file open_regular_file(const char *path, link_rule links, unsigned long long size_limit) {
    const resolved_path resolved = resolve_links(path, links);
    if (resolved.foreign_link) return {nullptr, open_status::foreign_link, 0};
    // O_NONBLOCK: opening a FIFO waits for a writer and opening a serial
    // device for its carrier; without it the run would hang before it
    // could see what it opened. A regular file reads as it would otherwise.
    // O_NOFOLLOW: the links were followed above, by their owners; one
    // swapped in since is not followed now.
    int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (links == link_rule::own_or_root) flags |= O_NOFOLLOW;
    unique_fd fd(::open(resolved.path.c_str(), flags));
    if (!fd) return {nullptr, open_status::cannot_open, 0};
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) return {nullptr, open_status::cannot_open, 0};
    if (!S_ISREG(status.st_mode)) return {nullptr, open_status::not_regular_file, 0};
    const auto size = static_cast<unsigned long long>(status.st_size);
    if (size > size_limit) return {nullptr, open_status::too_large, size};
    owned_file file{::fdopen(fd.get(), "rb")};
    if (!file) return {nullptr, open_status::cannot_open, size};
    fd.release();
    return {std::move(file), open_status::opened, size};
}

bool is_foreign_link(const char *path) {
    return resolve_links(path, link_rule::own_or_root).foreign_link;
}
