// The one seam between the station protocol and whatever carries its bytes.
//
// The command protocol and every station operation talk to the line only
// through this interface: the POSIX serial port, the Win32 serial port and the
// in-memory station of the unit tests are three implementations of it.
#pragma once

// Exit status of every fatal end of the station link (set-up failures, a
// station that never answers the reset, a transfer that fails 50 times).
// Scripts and schedulers that start the tools must be able to tell these
// ends from a complete run, which exits with 0.
constexpr int fatal_exit_status = 1;

class serial_line {
  public:
    virtual ~serial_line() = default;

    // Reads up to `size` bytes. Returns at once with what has already
    // arrived; otherwise waits for the first byte up to the line's read
    // time-out (175 ms on a real port) and returns as soon as it is there.
    // Returns the count placed in `buffer`, 0 when the time-out passed with
    // nothing received, -1 when the platform reports a failed read.
    virtual int read(unsigned char *buffer, int size) = 0;

    // Writes `size` bytes; returns the count written or -1.
    virtual int write(const unsigned char *buffer, int size) = 0;

    // Discards every byte received and not yet read (receive side only).
    virtual void discard_input() = 0;

    // Pauses the caller. The in-memory station advances a virtual clock.
    virtual void pause(int milliseconds) = 0;
};

// The opened station link, passed first to every station operation.
using station_handle = serial_line *;
