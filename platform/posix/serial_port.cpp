// The station's serial port on POSIX termios.
//
// What the station needs from the port: exclusive use of the device, raw
// 8-bit transfer at 2400 baud 8N1 with no flow control and no translation of
// any byte (the station answers some commands with 0x00, 0x03, 0x11, 0x13
// and 0x0D, which a terminal would drop, turn into signals or flow control,
// or rewrite), DTR off and RTS on, reads that wait at most 175 ms for their
// first byte, and a discard of received bytes.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/unique_fd.h"
#include "platform/wintarn.h"

namespace {

constexpr int read_timeout_ms = 175;

// ---- Leaving the device as it was found ------------------------------------
//
// TIOCEXCL marks the terminal itself exclusive: the kernel refuses every
// further open() with EBUSY, except to root. The mark lives on the terminal,
// not on our descriptor, so it outlasts our close when another process keeps
// the terminal open (tarnsim keeps its pty slave open between clients), and
// nobody but root could open the device again. The line settings live on
// the terminal too: a port named by mistake (SERIAL_DEVICE /dev/tty, a
// user's terminal) would stay raw at 2400 baud. So the settings found at
// open are kept, and every way out of the process puts the device back:
// close_weatherstation does, and so does an exit handler for the fatal ends
// of the station link, which call exit() with the device still open.

struct open_line {
    int fd = -1;
    pid_t owner = 0;        // a forked child inherits the table, not the lines
    bool exclusive = false; // TIOCEXCL was set and must be cleared
    bool changed = false;   // the settings were changed and must be put back
    termios found{};        // the settings the device had at open
};
constexpr int max_open_lines = 8;
open_line open_lines[max_open_lines];

open_line *line_of(int fd) {
    const pid_t self = ::getpid();
    for (open_line &line : open_lines)
        if (line.fd == fd && line.owner == self) return &line;
    return nullptr;
}

// Puts back what open_weatherstation changed on the device, and forgets it.
// TCSANOW: every byte the protocol sent has been answered, so none is
// left to go out at the old speed, and a drain could wait without end.
void restore(open_line &line) {
    if (line.changed) ::tcsetattr(line.fd, TCSANOW, &line.found);
    if (line.exclusive) ::ioctl(line.fd, TIOCNXCL);
    line = open_line{};
}

void restore_all() {
    const pid_t self = ::getpid();
    for (open_line &line : open_lines)
        if (line.fd >= 0 && line.owner == self) restore(line);
}

// Remembers the device `fd` with the settings it had; null when more lines
// are open at once than there are slots (the line is then not put back).
open_line *remember(int fd, const termios &found) {
    static const bool registered = std::atexit(restore_all) == 0;
    (void)registered;
    for (open_line &line : open_lines)
        if (line.fd < 0) {
            line = open_line{};
            line.fd = fd;
            line.owner = ::getpid();
            line.found = found;
            return &line;
        }
    return nullptr;
}

// ---- Time -----------------------------------------------------------------

long long monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleep_ms(long long milliseconds) {
    if (milliseconds <= 0) return;
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal handler may interrupt the pause; the rest is slept out.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// ---- The line -------------------------------------------------------------

class posix_serial_line : public serial_line {
  public:
    explicit posix_serial_line(unique_fd fd) : fd_(std::move(fd)) {}

    ~posix_serial_line() override {
        // Closing the descriptor also drops the flock().
        if (open_line *line = line_of(fd_.get())) restore(*line);
    }

    posix_serial_line(const posix_serial_line &) = delete;
    posix_serial_line &operator=(const posix_serial_line &) = delete;

    // VTIME counts in tenths of a second and starts only at the first byte
    // when VMIN > 0, so it cannot give "at most 175 ms for the first byte,
    // then at once". With VMIN = VTIME = 0 a read() never waits, and poll()
    // against a monotonic deadline does the waiting; the deadline, not the
    // poll time-out, bounds the wait when signals interrupt it.
    int read(unsigned char *buffer, int size) override {
        if (size <= 0) return 0;
        const long long deadline = monotonic_ms() + read_timeout_ms;
        for (;;) {
            const long long left = deadline - monotonic_ms();
            if (left <= 0) return 0;
            pollfd wait{fd_.get(), POLLIN, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(left));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (ready == 0) return 0;
            if (wait.revents & POLLIN) {
                const ssize_t got = ::read(fd_.get(), buffer, static_cast<size_t>(size));
                if (got > 0) return static_cast<int>(got);
                if (got < 0 && errno != EINTR && errno != EAGAIN) return -1;
                // Readable but nothing there (another reader, or a flush in
                // between): wait on until the deadline.
                continue;
            }
            // Hang-up or error without data: the device is gone.
            return -1;
        }
    }

    int write(const unsigned char *buffer, int size) override {
        int written = 0;
        while (written < size) {
            const ssize_t put =
                ::write(fd_.get(), buffer + written, static_cast<size_t>(size - written));
            if (put < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            written += static_cast<int>(put);
        }
        return written;
    }

    void discard_input() override { ::tcflush(fd_.get(), TCIFLUSH); }

    void pause(int milliseconds) override { sleep_ms(milliseconds); }

  private:
    unique_fd fd_;
};

[[noreturn]] void setup_failure(const char *message) {
    std::printf("%s", message);
    std::fflush(stdout);
    std::exit(fatal_exit_status);
}

// The station's line, made by hand rather than with cfmakeraw() so that
// every flag that could translate, drop or act on a byte is named here.
void make_station_line(termios &line) {
    line.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                           ICRNL | IXON | IXOFF | IXANY | INPCK);
    line.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    line.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | HUPCL);
#ifdef CRTSCTS
    line.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    line.c_cflag |= CS8 | CREAD | CLOCAL;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, B2400);
    ::cfsetospeed(&line, B2400);
}

// tcsetattr() reports success when any one of the requested changes took
// effect, so the only way to know the line is what the station needs is to
// read it back and compare what we asked for.
bool line_is_station_line(const termios &got, const termios &wanted) {
    const tcflag_t iflags =
        IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK;
    tcflag_t cflags = CSIZE | PARENB | CSTOPB | HUPCL | CREAD | CLOCAL;
#ifdef CRTSCTS
    cflags |= CRTSCTS;
#endif
    const tcflag_t lflags = ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN;
    return (got.c_iflag & iflags) == (wanted.c_iflag & iflags) &&
           (got.c_oflag & OPOST) == (wanted.c_oflag & OPOST) &&
           (got.c_cflag & cflags) == (wanted.c_cflag & cflags) &&
           (got.c_lflag & lflags) == (wanted.c_lflag & lflags) &&
           got.c_cc[VMIN] == wanted.c_cc[VMIN] && got.c_cc[VTIME] == wanted.c_cc[VTIME] &&
           ::cfgetispeed(&got) == ::cfgetispeed(&wanted) &&
           ::cfgetospeed(&got) == ::cfgetospeed(&wanted);
}

// DTR off, RTS on. A pseudo-terminal and some adapters have no modem lines
// and answer ENOTTY or EINVAL; the station does not need them there.
bool set_modem_lines(int fd) {
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &dtr) != 0 && errno != ENOTTY && errno != EINVAL) return false;
    if (::ioctl(fd, TIOCMBIS, &rts) != 0 && errno != ENOTTY && errno != EINVAL) return false;
    return true;
}

} // namespace

station_handle open_weatherstation(const char *device) {
    // O_NONBLOCK: open() of a serial port can wait for carrier otherwise.
    // O_NOCTTY: the device must never become our controlling terminal.
    unique_fd fd(::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) setup_failure("\nUnable to open serial device");

    // A device that is not a terminal (a regular file, /dev/null) is turned
    // away before it is locked: nothing of it is touched, and two runs that
    // both name it cannot see each other's lock.
    termios line{};
    if (::tcgetattr(fd.get(), &line) != 0) setup_failure("\nUnable to GetCommState");

    // TIOCEXCL can only be set once the device is open, so two openers can
    // both get in before either sets it, and it does not hold against root.
    // The exclusive lock on the open device closes both gaps between
    // programs that take it; TIOCEXCL keeps out those that do not.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) setup_failure("\nUnable to open serial device");
    open_line *remembered = remember(fd.get(), line);
    if (::ioctl(fd.get(), TIOCEXCL) == 0) {
        if (remembered) remembered->exclusive = true;
    } else if (errno != ENOTTY && errno != EINVAL) {
        setup_failure("\nUnable to open serial device");
    }

    termios wanted = line;
    make_station_line(wanted);
    termios applied{};
    if (remembered) remembered->changed = true;
    if (::tcsetattr(fd.get(), TCSANOW, &wanted) != 0 || ::tcgetattr(fd.get(), &applied) != 0 ||
        !line_is_station_line(applied, wanted))
        setup_failure("\nUnable to SetCommState");
    if (!set_modem_lines(fd.get())) setup_failure("\nUnable to SetCommState");

    // From here on a read waits through poll() and a write blocks until the
    // driver has taken its bytes: the descriptor leaves non-blocking mode.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        setup_failure("\nUnable to SetCommTimeouts");

    return new posix_serial_line(std::move(fd));
}

void sleep_short(int milliseconds) {
    sleep_ms(milliseconds);
}

void sleep_long(int seconds) {
    sleep_ms(static_cast<long long>(seconds) * 1000);
}
