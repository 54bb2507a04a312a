// The station's serial port on the Win32 communications interface.
//
// The device is opened for synchronous transfers with share mode 0, so no
// other program can open it while the station is read. The line is set by
// changing only the DCB members the station cares about and keeping the rest
// as the driver reports them. The time-outs MAXDWORD/MAXDWORD/175 are the one
// combination for which ReadFile returns at once with what has arrived,
// otherwise waits for the first byte for at most 175 ms and returns as soon
// as it is there, and reports 0 bytes (not a failure) when none came.
#include "platform/win32/com_port_name.h"
#include "platform/wintarn.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD read_timeout_ms = 175;

[[noreturn]] void setup_failure(const char *message) {
    std::printf("%s", message);
    std::fflush(stdout);
    std::exit(fatal_exit_status);
}

// Owns one Win32 file handle.
class unique_handle {
  public:
    explicit unique_handle(HANDLE handle) : handle_(handle) {}
    ~unique_handle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    unique_handle(const unique_handle &) = delete;
    unique_handle &operator=(const unique_handle &) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

  private:
    HANDLE handle_;
};

class win32_serial_line : public serial_line {
  public:
    // `found`: the settings the port had at open, put back at close so that
    // a port named by mistake is left as it was.
    win32_serial_line(HANDLE handle, const DCB &found) : handle_(handle), found_(found) {}
    ~win32_serial_line() override { ::SetCommState(handle_.get(), &found_); }
    win32_serial_line(const win32_serial_line &) = delete;
    win32_serial_line &operator=(const win32_serial_line &) = delete;

    int read(unsigned char *buffer, int size) override {
        if (size <= 0) return 0;
        DWORD got = 0;
        if (!::ReadFile(handle_.get(), buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
        return static_cast<int>(got);
    }

    int write(const unsigned char *buffer, int size) override {
        if (size <= 0) return 0;
        DWORD put = 0;
        if (!::WriteFile(handle_.get(), buffer, static_cast<DWORD>(size), &put, nullptr)) return -1;
        return static_cast<int>(put);
    }

    void discard_input() override { ::PurgeComm(handle_.get(), PURGE_RXCLEAR); }

    void pause(int milliseconds) override { sleep_short(milliseconds); }

  private:
    unique_handle handle_;
    DCB found_;
};

// The station's line: 2400 baud 8N1, no flow control of any kind, no byte
// replaced or dropped (the station acknowledges some commands with 0x00),
// DTR held off and RTS held on. fBinary: Windows supports no other mode, and
// a driver that reports it off may otherwise stop at an EOF character.
void make_station_line(DCB &line) {
    line.DCBlength = sizeof line;
    line.fBinary = TRUE;
    line.BaudRate = 2400;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fParity = FALSE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDtrControl = DTR_CONTROL_DISABLE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    line.fAbortOnError = FALSE;
}

void sleep_ms(long long milliseconds) {
    // Sleep takes a DWORD; a pause longer than that is slept in pieces.
    while (milliseconds > 0) {
        const DWORD piece =
            milliseconds > 0x7fffffffLL ? 0x7fffffffUL : static_cast<DWORD>(milliseconds);
        ::Sleep(piece);
        milliseconds -= piece;
    }
}

} // namespace

station_handle open_weatherstation(const char *device) {
    char path[max_com_path];
    if (!com_port_path(device, path, sizeof path)) setup_failure("\nUnable to open serial device");
    unique_handle port(
        ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!port) setup_failure("\nUnable to open serial device");

    DCB line;
    std::memset(&line, 0, sizeof line);
    line.DCBlength = sizeof line;
    if (!::GetCommState(port.get(), &line)) setup_failure("\nUnable to GetCommState");

    const DCB found = line;
    make_station_line(line);
    if (!::SetCommState(port.get(), &line)) setup_failure("\nUnable to SetCommState");

    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = read_timeout_ms;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!::SetCommTimeouts(port.get(), &timeouts)) setup_failure("\nUnable to SetCommTimeouts");

    return new win32_serial_line(port.release(), found);
}

void sleep_short(int milliseconds) {
    sleep_ms(milliseconds);
}

void sleep_long(int seconds) {
    sleep_ms(static_cast<long long>(seconds) * 1000);
}
