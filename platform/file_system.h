// The operating system's part of reading and replacing the user's files
// (platform/regular_file.h, platform/atomic_file.h): the calls themselves,
// one backend per operating system (posix/file_system.cpp,
// win32/file_system.cpp). Descriptors are those of the C runtime's low-level
// file layer, which POSIX and the Windows C runtime both have. Every call
// that fails leaves errno set.
#pragma once

#include "platform/regular_file.h"

#include <cstddef>
#include <string>

// What a path names, the path itself and not what a link there points to.
struct path_status {
    bool exists;
    bool regular;    // a regular file (not a link, folder, FIFO or device)
    unsigned mode;   // permission bits (the low 12 bits of a stat mode)
    long long owner; // POSIX user and group; 0 on Windows
    long long group;
};

// The file that reading or writing `path` reaches: the links of its last
// part followed one by one (at most 40; more make the path itself the
// answer, which then fails to open), each checked against `links`. A link
// that `links` does not allow stops the walk with `foreign_link` set and
// `path` naming that link. On Windows, `path` itself.
struct resolved_path {
    std::string path;
    bool foreign_link;
};
resolved_path resolve_links(const char *path, link_rule links);

path_status status_of(const std::string &path);

// True when the existing file `path` may be opened for writing: it is not
// read-only and the user may change it. Leaves nothing open.
bool can_open_for_writing(const std::string &path);

// Creates `path` as a new file open for writing only and returns its
// descriptor, or -1 (errno EEXIST when the name is taken). The descriptor
// is not inherited by programs the process starts. The file is written as
// text: on Windows each "\n" written becomes CR LF, as text files there have
// it; on POSIX the bytes go out unchanged.
int create_new_text_file(const std::string &path);

// Writes all `size` bytes, in pieces as the system takes them.
bool write_all(int fd, const char *data, std::size_t size);

// Gives the open new file `fd` the permission bits of `old` and, where the
// process may (root on POSIX), its owner and group, so that the owner's own
// runs go on updating it. Windows files carry no such bits beyond read-only,
// which can_open_for_writing has already ruled out: there it does nothing.
// False only when the permission bits could not be set.
bool keep_owner_and_mode(int fd, const path_status &old);

// Writes the data of the open file `fd` through to the disk.
bool flush_to_disk(int fd);

enum class move_result { moved, held_open, failed };

// Moves the file `from` over `to` in one step: `to` is replaced when it
// exists (a link there is replaced, not followed), and at no time is there
// no file at `to`. Unless moved, both files are as they were. POSIX
// rename(); on Windows MoveFileEx with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH, tried again for up to held_open_retry_ms while
// another program holds `to` open (held_open when it never lets go).
move_result replace_existing_file(const std::string &from, const std::string &to);

// Removes the file `path`; failures are passed over.
void remove_file(const std::string &path);

// Makes a completed replace_existing_file into the folder of `path` durable
// where the move itself does not (POSIX: the folder's entry is flushed).
// Failures are passed over: the new file is in place all the same.
void sync_folder_of(const std::string &path);

long this_process_id();

// True while the process `pid` exists (also one of another user's).
bool process_is_running(long pid);
