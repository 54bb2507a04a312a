// How a configured serial device name becomes the name given to CreateFileA.
//
// Windows knows only COM1 to COM9 by their bare names; COM10 and above
// exist only in the device namespace, as "\\.\COM10". A bare "COMn" (any
// case, n one or more decimal digits) is therefore always opened through
// that namespace, which names COM1 to COM9 just as well, so that the user
// can write COM10 as the port is called in the Device Manager.
#pragma once

#include <cstddef>

// Room for the prefix and any device name the configuration can hold.
constexpr std::size_t max_com_path = 64;

// Writes to `path` (room for `size` bytes) the name to open for `device`:
// "\\.\" followed by `device` when it is a bare COMn, else `device`
// unchanged. Returns false, with `path` empty, when the result and its
// terminating zero do not fit; `path` is then no device name at all.
bool com_port_path(const char *device, char *path, std::size_t size);
