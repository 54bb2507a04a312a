// Appending whole lines to a file, for logs that a crash may cut but never
// mix: a line is written in one write to a file opened for appending, so
// that lines of two writers never interleave.
#pragma once

#include <string>

// Appends `line` (which ends in a line feed) to the file `path`, created
// when missing, in one write, and flushes the file to the disk before it
// returns. When the file does not end in a line feed (its last write was cut
// by a crash), a line feed goes first so that the new line stands whole. A
// write that is cut short (a full disk) is taken back: the file is cut to
// its former length. False with `error` naming the system's reason.
bool append_line_durably(const char *path, const std::string &line, std::string &error);
