// The key-value line format of skytarn's text files: the configuration file
// and the measurement save file read their lines with `line_reader` and take
// each apart with `split_key_value`; the batch file uses `line_reader` alone.
//
// Line rule. A line is the text up to the next line end. A line end is LF,
// CR LF or a lone CR, so a file written on Windows reads as one written here
// and no CR ever reaches a line. After each line every blank, tab and line
// end that follows is skipped: blank lines vanish wherever they stand, and
// every line but the file's first loses its leading blanks and tabs. Only a
// file whose very first byte is a blank or a tab has a first line that keeps
// them; a file that starts with a line end starts with a blank line, which
// vanishes together with the blanks after it.
#pragma once

#include "platform/regular_file.h"

#include <cstddef>
#include <cstdio>
#include <string>

// The longest line the bounded reader keeps, and the longest key, value or
// second value of a split line, in characters.
constexpr std::size_t max_line_length = 999;
constexpr std::size_t max_field_length = 99;

// An open file that closes itself.
using file_handle = owned_file;

// Opens `path` to be read by `line_reader`; null when it does not open or is
// no regular file (a FIFO, a device or a folder is never read: see
// open_regular_file). Any symbolic link is followed. The file is opened in
// binary mode on every platform: the reader itself takes CR LF apart.
file_handle open_for_reading(const char *path);

// A line taken apart. Each text is NUL-terminated and at most
// max_field_length characters long.
struct key_value_fields {
    char key[max_field_length + 1];
    char value[max_field_length + 1];
    char second_value[max_field_length + 1];
    // Set when the key, the value or the second value was longer than
    // max_field_length and so holds only its first characters: a caller
    // that must not use a cut value refuses the line.
    bool cut;
};

// Reads the lines of an open file by the line rule. Does not own the file.
class line_reader {
  public:
    explicit line_reader(std::FILE *file) : file_(file) {}

    // Reads the next line, without its line end, into `line`. Returns false
    // at the end of the file (or on a read error); a missing final line end
    // still yields the last line. Never yields an empty line. Any byte but
    // CR and LF is kept as it is, NUL included.
    bool next(std::string &line);

    // The same into a NUL-terminated text of `size` bytes (at least 1): the
    // first `size` - 1 characters are kept and the rest of an over-long line
    // is dropped, so that a long line never turns into extra lines of its
    // own. A NUL byte in the line ends the text early.
    bool next(char *line, std::size_t size);

    // Reads the next line as the bounded `next` does, cut to
    // max_line_length characters, and takes it apart with split_key_value.
    bool next(key_value_fields *fields);

  private:
    template <typename Keep> bool read_line(Keep keep);

    std::FILE *file_;
    bool started_ = false;
};

// Splits a NUL-terminated line into key, value and second value, all three
// empty to begin with, as the scan format
// "%[^= \t]%*[ \t=]%s%*[, \t]%s%*[^\n]" does:
//   key: the characters up to the first '=', blank or tab; a line that
//     begins with one of them has an empty key and nothing else is taken;
//   then one or more of blank, tab and '='; without them the value and the
//     second value stay empty;
//   value: after any white space, the characters up to the next white space
//     (blank, tab, vertical tab, form feed) or the end; a comma directly
//     after the value is part of it;
//   then one or more of comma, blank and tab; without them the second value
//     stays empty;
//   second value: like the value; the rest of the line is ignored.
// A key or value longer than max_field_length keeps its first
// max_field_length characters; the rest of it is passed over, so what follows
// it is still found.
void split_key_value(const char *line, key_value_fields *fields);

// Copies `source` into the `size`-byte text `target`, cut to `size` - 1
// characters and NUL-terminated.
void copy_text(char *target, std::size_t size, const char *source);

template <std::size_t size> void copy_text(char (&target)[size], const char *source) {
    copy_text(target, size, source);
}

// `text` read as C's atoi reads a decimal integer (white space, an optional
// sign, digits; 0 when there are none), held to the range of int instead of
// overflowing.
int decimal_integer(const char *text);

// `text` read as C's atof reads a decimal floating-point number (the longest
// leading part that forms one; 0 when none does).
double decimal_number(const char *text);
