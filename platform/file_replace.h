// The operating system's part of replacing a file in one step; the steps
// themselves (write a new file beside the old one, flush it, move it over)
// are in fetch/replace_file.cpp.
//
// Files are handled as descriptors of the C runtime's low-level file layer
// (write, close, unlink), which POSIX and the Windows C runtime both have.
#pragma once

#include <string>

// The file that writing to `path` would change. On POSIX a symbolic link is
// followed to the file it names, so that a replacement replaces that file
// and not the link; a link that does not resolve, and every path on
// Windows, give `path` itself.
std::string file_behind(const char *path);

// True when the existing file `path` opens for writing: it is not read-only
// and the user may change it. Leaves nothing open.
bool can_open_for_writing(const char *path);

// Creates `path` as a new file open for writing only and returns its
// descriptor, or -1 with errno set (EEXIST when the name is taken). The
// descriptor is not inherited by programs the process starts. The file is
// written as text: on Windows each "\n" written becomes CR LF, as text
// files there have it; on POSIX the bytes go out unchanged.
int create_new_text_file(const char *path);

// Gives the open file `fd` the permission bits `mode` (the low 12 bits of
// a stat mode). Windows files carry no such bits beyond read-only, which
// can_open_for_writing has already ruled out: there it does nothing.
bool copy_permission_bits(int fd, unsigned mode);

// Writes the data of the open file `fd` through to the disk.
bool flush_to_disk(int fd);

// Moves the file `from` over `to` in one step: `to` is replaced when it
// exists, and at no time is there no file at `to`. False when the move did
// not take place, and both files are then as they were. POSIX rename();
// on Windows MoveFileEx with MOVEFILE_REPLACE_EXISTING (a plain rename
// fails there when `to` exists) and MOVEFILE_WRITE_THROUGH (the call
// returns once the move is on the disk).
bool replace_existing_file(const char *from, const char *to);

// Makes a completed replace_existing_file into the folder of `path` durable
// where the move itself does not (POSIX: the folder's entry is flushed).
// Failures are passed over: the new file is in place all the same.
void sync_folder_of(const std::string &path);

// True while the process `pid` exists (also one of another user's).
bool process_is_running(long pid);
