/*
 * Appends printf-style lines to a fixed buffer, whole or not at all.
 */
#include "fetch/text_buffer.h"

#include <cstdarg>
#include <cstdio>

bool append_line(text_buffer &buffer, const char *format, ...) {
    const std::size_t room = text_buffer_size - buffer.length;
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer.text + buffer.length, room, format, arguments);
    va_end(arguments);
    // The result leaves out the NUL: with room 10, 9 characters fit but 10 do not.
    if (written < 0 || static_cast<std::size_t>(written) >= room) {
        // vsnprintf has left the part that fitted; cut it off again.
        buffer.text[buffer.length] = '\0';
        return false;
    }
    buffer.length += static_cast<std::size_t>(written);
    return true;
}
