/*
 * Builds the name to open for a serial device, adding the device namespace prefix only to a bare
 * COM name with a number.
 */
#include "platform/win32/com_port_name.h"

#include <cstring>

namespace {

bool is_bare_com_port(const char *device) {
    // Stops at the first mismatch, so a shorter name is not read past its terminating zero.
    if ((device[0] != 'C' && device[0] != 'c') || (device[1] != 'O' && device[1] != 'o') ||
        (device[2] != 'M' && device[2] != 'm'))
        return false;
    const char *digits = device + 3;
    if (*digits == '\0') return false;
    for (; *digits != '\0'; ++digits)
        if (*digits < '0' || *digits > '9') return false;
    return true;
}

} // namespace

bool com_port_path(const char *device, char *path, std::size_t size) {
    if (size == 0) return false;
    path[0] = '\0';
    const char *prefix = is_bare_com_port(device) ? "\\\\.\\" : "";
    const std::size_t prefix_length = std::strlen(prefix);
    const std::size_t device_length = std::strlen(device);
    // Equality fails too, as the terminating zero needs a byte: 64 bytes hold the 4-character
    // prefix and at most 59 more.
    if (prefix_length + device_length >= size) return false;
    std::memcpy(path, prefix, prefix_length);
    std::memcpy(path + prefix_length, device, device_length + 1);
    return true;
}
