// Opening a file of the user's to read it: only a regular file is read, so a
// FIFO, a device or a folder under the file's name can neither hang the run
// nor feed it without end, and a symbolic link planted by another user is
// not followed.
#pragma once

#include <cstdio>
#include <memory>

struct file_closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// An open file that closes itself.
using owned_file = std::unique_ptr<std::FILE, file_closer>;

// Which symbolic links a path may pass through.
enum class link_rule {
    // Any link: a file the user names, such as the configuration file.
    any_owner,
    // Only links owned by the user running the tool or by root, every link
    // of a chain alike: the files in the working folder, which another user
    // who can write to that folder could otherwise point anywhere. Windows
    // has no owner check: its links need a privilege to make.
    own_or_root,
};

enum class open_status { opened, cannot_open, not_regular_file, foreign_link, too_large };

struct opened_file {
    owned_file file; // null unless status is opened
    open_status status;
    unsigned long long size; // the file's size, when it is a regular file
};

// No limit on the size of the file.
constexpr unsigned long long any_size = ~0ULL;

// Opens `path` for reading in binary mode when it is a regular file of at
// most `size_limit` bytes, reached by links that `links` allows. The open
// itself never waits (no FIFO or device is opened for longer than it takes
// to see what it is) and never makes a terminal the controlling one.
// cannot_open: the file does not exist or does not open; the other refusals
// name what was found. Prints nothing.
opened_file open_regular_file(const char *path, link_rule links,
                              unsigned long long size_limit = any_size);

// True when `path` is a symbolic link, or a chain of them, that own_or_root
// does not follow. False on Windows and for anything else, missing included.
bool is_foreign_link(const char *path);
