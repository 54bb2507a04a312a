// The run's text buffers: the lines for standard output and for the save
// file are gathered in fixed 3000-byte texts before either is written.
#pragma once

#include <cstddef>

constexpr std::size_t text_buffer_size = 3000;

// A NUL-terminated text of at most text_buffer_size - 1 characters. A
// value-initialised buffer (`text_buffer text{};`) is empty.
struct text_buffer {
    char text[text_buffer_size];
    std::size_t length;
};

// Appends the line that `format` and its arguments make (printf rules; the
// format includes the line end) to `buffer`. A line that does not fit whole is
// left out, and the buffer stays as it was: a text at its limit holds whole
// lines only, and a later, shorter line may still fit. Returns false when the
// line was left out.
bool append_line(text_buffer &buffer, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
