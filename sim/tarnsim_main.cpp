// tarnsim: a weather station on a pseudo-terminal.
//
// Opens a pty, prints the path of its slave side on the first line of
// standard output, and answers the station's command protocol on it from a
// memory image, until SIGINT or SIGTERM. See sim/README.md.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "sim/station_image.h"
#include "sim/station_model.h"

namespace {

constexpr int usage_status = 2; // bad arguments or a bad image
constexpr int failure_status = 1;

const char usage_text[] =
    "usage: tarnsim [--image] FILE [options]\n"
    "\n"
    "Serves a weather station on a new pseudo-terminal and prints the path of\n"
    "its slave side on the first line of standard output. Ends on SIGINT or\n"
    "SIGTERM with status 0; status 2 for bad arguments or a bad image, 1 when\n"
    "the pty or an output file cannot be set up.\n"
    "\n"
    "  --image FILE      the station's memory image (see sim/README.md);\n"
    "                    without one every nibble is 0\n"
    "  --silent          never answer anything\n"
    "  --wrong-ack K     answer the first address byte of the first K\n"
    "                    transfers wrongly\n"
    "  --stray N         send N stray bytes before every reset answer\n"
    "  --bad-checksum K  send a wrong checksum on the first K reads\n"
    "  --garble P        garble each answer byte with probability P (0 to 1)\n"
    "  --seed S          seed of the garbling (default 1)\n"
    "  --pace            take 10 bits at 2400 baud for every byte each way\n"
    "  --log FILE        one line per transfer served, and the byte totals\n"
    "                    at the end\n"
    "  --dump FILE       write the whole memory as an image at the end\n"
    "  --link PATH       make PATH a symbolic link to the slave while running\n"
    "  --help            this text\n";

struct options {
    std::string image;
    std::string log;
    std::string dump;
    std::string link;
    station_faults faults;
    bool pace = false;
};

[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "tarnsim: %s\n(tarnsim --help lists the options)\n", message.c_str());
    std::exit(usage_status);
}

[[noreturn]] void system_failure(const std::string &what) {
    std::fprintf(stderr, "tarnsim: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(failure_status);
}

long whole_number(const char *flag, const char *text, long lowest, long highest) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno == ERANGE || value < lowest || value > highest)
        usage_error(std::string(flag) + " wants a whole number from " + std::to_string(lowest) +
                    " to " + std::to_string(highest) + ", not '" + text + "'");
    return value;
}

options parse_options(int argc, char **argv) {
    options chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) usage_error(flag + " wants a value");
            return argv[++i];
        };
        if (flag == "--help") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else if (flag == "--image") {
            chosen.image = value();
        } else if (flag == "--silent") {
            chosen.faults.silent = true;
        } else if (flag == "--wrong-ack") {
            chosen.faults.wrong_ack_transfers =
                static_cast<int>(whole_number("--wrong-ack", value(), 0, 1000000000));
        } else if (flag == "--stray") {
            chosen.faults.stray_bytes = static_cast<int>(whole_number("--stray", value(), 0, 4096));
        } else if (flag == "--bad-checksum") {
            chosen.faults.bad_checksum_reads =
                static_cast<int>(whole_number("--bad-checksum", value(), 0, 1000000000));
        } else if (flag == "--garble") {
            const char *text = value();
            char *end = nullptr;
            const double p = std::strtod(text, &end);
            if (*text == '\0' || *end != '\0' || !(p >= 0.0 && p <= 1.0))
                usage_error(std::string("--garble wants a probability from 0 to 1, not '") + text +
                            "'");
            chosen.faults.garble_probability = p;
        } else if (flag == "--seed") {
            chosen.faults.seed =
                static_cast<std::uint32_t>(whole_number("--seed", value(), 0, 4294967295L));
        } else if (flag == "--pace") {
            chosen.pace = true;
        } else if (flag == "--log") {
            chosen.log = value();
        } else if (flag == "--dump") {
            chosen.dump = value();
        } else if (flag == "--link") {
            chosen.link = value();
        } else if (!flag.empty() && flag[0] == '-') {
            usage_error("unknown option '" + flag + "'");
        } else if (chosen.image.empty()) {
            chosen.image = flag;
        } else {
            usage_error("one image only ('" + chosen.image + "' and '" + flag + "')");
        }
    }
    return chosen;
}

// ---- Signals ----------------------------------------------------------------

volatile sig_atomic_t stop_requested = 0;
int stop_pipe_write = -1;

// The pty is this process's controlling terminal and its slave stays in
// the default mode of a fresh tty, so when tarnsim writes an answer byte
// that a cooked line discipline reads as INTR (0x03, the acknowledgement
// of address nibble 3), the kernel sends SIGINT to tarnsim itself. Those
// come with si_code SI_KERNEL; a SIGINT from kill() or a terminal of the
// user's (through the relay below) does not, and stops the server.
void on_stop_signal(int signal_number, siginfo_t *info, void *) {
#ifdef SI_KERNEL
    if (signal_number == SIGINT && info && info->si_code == SI_KERNEL) return;
#else
    (void)info;
#endif
    (void)signal_number;
    const int saved = errno;
    stop_requested = 1;
    if (stop_pipe_write >= 0) {
        const char byte = 's';
        [[maybe_unused]] const ssize_t ignored = ::write(stop_pipe_write, &byte, 1);
    }
    errno = saved;
}

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_sigaction = on_stop_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
    // QUIT and SUSP bytes in the answers (0x1C, 0x1A) reach us the same way;
    // job-control stops make no sense for a server without a terminal.
    for (const int signal_number : {SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        ::signal(signal_number, SIG_IGN);
}

volatile pid_t relay_child = 0;

void relay_signal(int signal_number) {
    if (relay_child > 0) ::kill(relay_child, signal_number);
}

// Returns in the process that is to serve the station, which then leads a
// session of its own. setsid() fails for a process group leader, as a job
// that an interactive shell starts is; then a child serves, and this
// process, whose PID the caller knows, passes the stop signals on to it and
// ends with its status.
void become_session_leader() {
    if (::setsid() >= 0) return;
    const pid_t child = ::fork();
    if (child < 0) system_failure("fork");
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::setsid() < 0) system_failure("setsid");
        return;
    }
    relay_child = child;
    struct sigaction action {};
    action.sa_handler = relay_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) system_failure("waitpid");
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// ---- Time ---------------------------------------------------------------------

long long now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A timed wake-up comes tens of microseconds after its time (more on a busy
// machine), and each one that ends an answer delays the host by as much as
// a longer line would. The sleep therefore ends this long before the
// deadline and the rest is spun: a few per cent of a core while paced.
constexpr long long spin_before_deadline_ns = 150000;

// Sleeps until the absolute monotonic time `deadline`; false when a stop
// was asked for meanwhile.
bool sleep_until(long long deadline) {
    const long long wake = deadline - spin_before_deadline_ns;
    const timespec when{static_cast<time_t>(wake / 1000000000LL),
                        static_cast<long>(wake % 1000000000LL)};
    while (!stop_requested) {
        const int result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr);
        if (result != EINTR) break;
    }
    while (!stop_requested && now_ns() < deadline) {
    }
    return !stop_requested;
}

// ---- The pty ------------------------------------------------------------------

struct pty_pair {
    unique_fd master;
    unique_fd slave; // kept open so that the master never sees a hang-up
    std::string slave_path;
};

pty_pair open_pty() {
    pty_pair pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!pty.master) system_failure("posix_openpt");
    if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0)
        system_failure("grantpt/unlockpt");
    const char *name = ::ptsname(pty.master.get());
    if (!name) system_failure("ptsname");
    pty.slave_path = name;
    pty.slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.slave) system_failure("open " + pty.slave_path);
    // As its controlling terminal the pty belongs to this session: no client
    // that opens it without O_NOCTTY can take it over and hang it up when
    // it exits.
    if (::ioctl(pty.slave.get(), TIOCSCTTY, 0) != 0)
        std::fprintf(stderr, "tarnsim: warning: %s is not our controlling terminal: %s\n", name,
                     std::strerror(errno));
    const int flags = ::fcntl(pty.master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pty.master.get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::fcntl(pty.master.get(), F_SETFD, FD_CLOEXEC) != 0)
        system_failure("fcntl");
    return pty;
}

// A symbolic link to the slave. An old link (a tarnsim that was killed) is
// replaced; anything else at the path is left alone.
void make_link(const std::string &link, const std::string &target) {
    if (::symlink(target.c_str(), link.c_str()) == 0) return;
    struct stat existing {};
    if (errno == EEXIST && ::lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode) &&
        ::unlink(link.c_str()) == 0 && ::symlink(target.c_str(), link.c_str()) == 0)
        return;
    system_failure("--link " + link);
}

// ---- Serving ------------------------------------------------------------------

// 10 bits (start, 8 data, stop) at 2400 baud.
constexpr long long byte_time_ns = 1000000000LL * 10 / 2400;

class station_server {
  public:
    station_server(station_model &station, int master, std::FILE *log, bool pace)
        : station_(station), master_(master), log_(log), pace_(pace) {}

    // Bytes just read from the master: the host's command bytes.
    void serve(const std::uint8_t *bytes, std::size_t count) {
        const long long arrival = now_ns();
        for (std::size_t i = 0; i < count && !stop_requested; ++i) {
            long long received = arrival;
            if (pace_) {
                // A byte counts as arrived once its last bit is in; bytes
                // the host wrote together come one after the other.
                received = std::max(arrival, receive_free_) + byte_time_ns;
                receive_free_ = received;
                if (!sleep_until(received)) return;
            }
            answer_.clear();
            const int resets_before = station_.resets();
            station_.receive(bytes[i], answer_);
            ++bytes_received_;
            log_transfers(station_.resets() != resets_before);
            send(received);
        }
    }

    // Logs what is still pending and the totals.
    void finish() {
        log_transfers(true);
        if (log_) {
            std::fprintf(log_, "bytes received %ld sent %ld\n", bytes_received_, bytes_sent_);
            std::fflush(log_);
        }
    }

  private:
    void send(long long ready) {
        if (!pace_) {
            write_out(answer_.data(), answer_.size());
            return;
        }
        for (const std::uint8_t byte : answer_) {
            const long long sent = std::max(ready, send_free_) + byte_time_ns;
            send_free_ = sent;
            if (!sleep_until(sent)) return;
            write_out(&byte, 1);
        }
    }

    // The master is non-blocking: a client that sends without ever reading
    // fills the slave's input queue, and tarnsim must not hang on it. What
    // the queue cannot take within a short while is lost, as it would be on
    // a real line with nobody listening.
    void write_out(const std::uint8_t *bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t put = ::write(master_, bytes + done, count - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
                bytes_sent_ += put;
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            pollfd room{master_, POLLOUT, 0};
            if (put < 0 && errno == EAGAIN && ::poll(&room, 1, 100) > 0) continue;
            return;
        }
    }

    // A write's record grows with each nibble until the transfer ends, so
    // the last record is logged only once it cannot change: after a reset,
    // or at the end. The model's list is emptied whenever all of it is out.
    void log_transfers(bool all_complete) {
        const auto &transfers = station_.transfers();
        std::size_t complete = transfers.size();
        if (!all_complete && complete > 0 &&
            transfers.back().kind == transfer_record::write_nibbles)
            --complete;
        for (std::size_t i = logged_; i < complete; ++i)
            if (log_) std::fprintf(log_, "%s\n", describe_transfer(transfers[i]).c_str());
        if (log_ && complete > logged_) std::fflush(log_);
        if (complete == transfers.size()) {
            station_.clear_transfers();
            logged_ = 0;
        } else {
            logged_ = complete;
        }
    }

    station_model &station_;
    int master_;
    std::FILE *log_;
    bool pace_;
    std::vector<std::uint8_t> answer_;
    long long receive_free_ = 0;
    long long send_free_ = 0;
    long bytes_received_ = 0;
    long bytes_sent_ = 0;
    std::size_t logged_ = 0;
};

// A real port forgets a client's exclusive mark (TIOCEXCL) when its last
// user closes it. Here the slave never closes, so a client killed before it
// could clear the mark would lock every later client out but root's. After
// this long without a byte from the host tarnsim clears the mark itself; a
// client that is still there keeps its flock(), which alone refuses a second
// opener.
constexpr int stale_exclusive_ms = 1000;

void serve_until_stopped(station_server &server, int master, int slave, int stop_pipe_read) {
    std::uint8_t buffer[256];
    while (!stop_requested) {
        pollfd waits[2] = {{master, POLLIN, 0}, {stop_pipe_read, POLLIN, 0}};
        const int ready = ::poll(waits, 2, stale_exclusive_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            system_failure("poll");
        }
        if (ready == 0) {
            ::ioctl(slave, TIOCNXCL);
            continue;
        }
        if (waits[1].revents != 0) break;
        if (waits[0].revents & POLLIN) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                server.serve(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        }
        // A hang-up or error on the master (no slave open: not while we hold
        // one) must not turn into a busy loop.
        const timespec breather{0, 10000000};
        ::nanosleep(&breather, nullptr);
    }
}

} // namespace

int main(int argc, char **argv) {
    const options chosen = parse_options(argc, argv);

    station_model station(chosen.faults);
    if (!chosen.image.empty()) {
        std::string message;
        if (!load_station_image_file(chosen.image, station, message)) {
            std::fprintf(stderr, "tarnsim: %s\n", message.c_str());
            return usage_status;
        }
    }

    // The output files are opened before anything else is set up, so that a
    // bad path is reported at once rather than at the end.
    std::FILE *log = nullptr;
    if (!chosen.log.empty() && !(log = std::fopen(chosen.log.c_str(), "w"))) {
        std::fprintf(stderr, "tarnsim: --log %s: %s\n", chosen.log.c_str(), std::strerror(errno));
        return usage_status;
    }
    std::ofstream dump;
    if (!chosen.dump.empty()) {
        dump.open(chosen.dump, std::ios::binary | std::ios::trunc);
        if (!dump) {
            std::fprintf(stderr, "tarnsim: --dump %s: cannot be written\n", chosen.dump.c_str());
            return usage_status;
        }
    }

    become_session_leader();

    int stop_pipe[2];
    if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) system_failure("pipe");
    const unique_fd stop_read(stop_pipe[0]);
    const unique_fd stop_write(stop_pipe[1]);
    stop_pipe_write = stop_write.get();
    install_stop_handlers();

    // Each paced byte is a timed wake-up, which the default timer slack
    // lets come up to 50 us late; the absolute deadlines keep that from
    // adding up, and a slack of 1 ns keeps each byte near its time.
    if (chosen.pace) ::prctl(PR_SET_TIMERSLACK, 1UL);

    pty_pair pty = open_pty();
    if (!chosen.link.empty()) make_link(chosen.link, pty.slave_path);

    std::printf("%s\n", pty.slave_path.c_str());
    std::fflush(stdout);

    station_server server(station, pty.master.get(), log, chosen.pace);
    serve_until_stopped(server, pty.master.get(), pty.slave.get(), stop_read.get());

    server.finish();
    if (log) std::fclose(log);
    if (!chosen.link.empty()) ::unlink(chosen.link.c_str());
    if (dump.is_open()) {
        write_station_image(dump, station);
        dump.close();
        if (!dump) {
            std::fprintf(stderr, "tarnsim: --dump %s: write failed\n", chosen.dump.c_str());
            return failure_status;
        }
    }
    return 0;
}
