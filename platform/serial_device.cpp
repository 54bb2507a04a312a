// The operations on an open station line that every backend shares: the
// line itself (posix/ or win32/) does the work behind serial_line.
#include "platform/wintarn.h"

void close_weatherstation(station_handle handle) {
    delete handle;
}

int read_device(station_handle handle, unsigned char *buffer, int size) {
    return handle ? handle->read(buffer, size) : -1;
}

int write_device(station_handle handle, const unsigned char *buffer, int size) {
    return handle ? handle->write(buffer, size) : -1;
}
