// Replacing a file in one step, so that a reader (or the user) only ever sees
// the old content or the whole new one, never a truncated or half-written
// file, and so that nobody but the user and root can point the replacement
// at another file.
#pragma once

#include <cstddef>
#include <string>

enum class replace_status {
    replaced,
    foreign_link,     // a symbolic link that link_rule::own_or_root does not follow
    not_regular_file, // a folder, FIFO, device... stands under the name
    read_only,        // the existing file does not open for writing
    held_open,        // Windows: another program kept the file open past the retries
    failed,           // creating, writing, flushing or moving the new file failed
};

struct replace_result {
    replace_status status;
    int error; // for `failed`: the errno of the step that failed, else 0

    bool ok() const { return status == replace_status::replaced; }
};

// Replaces the file at `path` with the `size` bytes at `data`: writes them
// whole to a new temporary file in the same folder, flushes it to the disk
// and then moves it over the old file in one step. A symbolic link is
// followed (see link_rule::own_or_root) and the file it names is replaced,
// the link stays; a link of another user is left alone. An existing file
// keeps its permission bits and, where the process may give them (root on
// POSIX), its owner and group. A read-only file, anything but a regular file
// and any file when the folder takes no new file or a write fails are left
// alone: on every failure the old file stays as it was and the temporary file
// is removed. On Windows a file that another program holds open is tried
// again for up to held_open_retry_ms. Temporary files of this replacement
// that a killed writer left behind ("<file>.tmp-<pid>-<n>" of a process that
// has ended) are removed first. Prints nothing.
replace_result replace_file(const char *path, const char *data, std::size_t size);

// How long a Windows replacement waits for another program to let go of the
// file (an editor, a virus scanner, a backup), in milliseconds.
constexpr int held_open_retry_ms = 2000;

// Why a replacement failed, in a few words ("read-only", "No space left on
// device"); "replaced" for success.
std::string describe(const replace_result &result);
