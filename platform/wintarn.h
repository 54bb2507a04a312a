// The operating-system-facing layer: the station's serial port and the two
// network senders. This is the only header that names the host's serial and
// socket interfaces; each operating system has its backend in a folder of its
// own (posix/, win32/), chosen by the build.
#pragma once

#include "platform/serial_line.h"

struct config_record;

// ---- Serial port ----------------------------------------------------------

// Opens `device` exclusively and sets the station's line: 2400 baud, 8 data
// bits, no parity, one stop bit, raw transfer with no flow control and no
// byte translation, DTR off and RTS on, reads that wait up to 175 ms for
// their first byte. Returns the handle; on failure prints one of
// "\nUnable to open serial device", "\nUnable to GetCommState",
// "\nUnable to SetCommState" or "\nUnable to SetCommTimeouts" on standard
// output and ends the process with fatal_exit_status.
station_handle open_weatherstation(const char *device);

// Releases the device and the handle. A null handle is ignored.
void close_weatherstation(station_handle handle);

// Reads up to `size` bytes: the count, 0 after the time-out, -1 on failure.
int read_device(station_handle handle, unsigned char *buffer, int size);

// Writes `size` bytes: the count written, or -1 on failure.
int write_device(station_handle handle, const unsigned char *buffer, int size);

// Pause the calling thread for real time (not through a handle).
void sleep_short(int milliseconds);
void sleep_long(int seconds);

// ---- Network senders ------------------------------------------------------

// Sends "GET <target> HTTP/1.0\n\n" to the Weather Underground upload host on
// port 80 and drains the answer until the server closes. 0 when sent and
// drained (whatever the answer says), -1 on failure with a message through
// perror. A target longer than 1008 characters or holding a blank or a
// control character is refused before anything is sent. Every wait is
// bounded; platform/senders.h gives the time-outs and the full contract.
int http_request_url(const char *target);

// Logs in to the first reachable APRS-IS server of the configuration's list
// as an unverified client and sends `report` followed by a line feed.
// 0 once a server was connected and both lines sent, -1 otherwise (no
// server connected, a line not sent, or `report` longer than 1022
// characters or holding a control character, refused before anything is
// sent). Every wait is bounded; see platform/senders.h.
int citizen_weather_send(const config_record *config, const char *report);
