// Replacing a file in one step, so that a reader (or the user) only ever sees
// the old content or the whole new one, never a truncated or half-written
// file. The operating system's part (creating, flushing and moving files) is
// platform/file_replace.h.
#pragma once

#include <cstddef>

// Replaces the file at `path` with the `size` bytes at `data`: writes them
// whole to a new temporary file in the same folder, flushes it to the disk
// and then moves it over `path` in one step. An existing file keeps its
// permission bits; a path that is a symbolic link has the file it points to
// replaced, not the link. An existing file that cannot be opened for writing
// (read-only) is left alone, as is anything but a regular file, and any file
// when the folder takes no new file or a write fails: on every failure the
// old file stays as it was, the temporary file is removed, and the result is
// false. Temporary files of this replacement that a killed writer left
// behind ("<path>.tmp-<pid>-<n>" of a process that has ended) are removed
// first. Prints nothing.
bool replace_file(const char *path, const char *data, std::size_t size);
