/*
 * Runs a program against a simulated station and turns what it leaves behind into numbers and text
 * to compare. A bench_station prepares the folders and configuration, and its start_fetch() hands
 * them to a started_program, which forks the program with its output going to capture files.
 * wait() then has to run before seconds() means anything, and out() and err() read the captures
 * back. The text helpers cut logs and output down to the comparable lines. Times all come from
 * monotonic_seconds(), so they can be subtracted from one another.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// A late-summer afternoon. Its bytes on the line include 0x02 and 0x06 (the
// reset's answer and command) and 0x11, 0x13 (XON, XOFF) among the data, so
// a garbled or mistimed byte can look like a protocol byte.
const char bench_image[] = "indoor temperature 23.7\n"
                           "outdoor temperature 18.2\n"
                           "dewpoint 12.6\n"
                           "windchill 18.2\n"
                           "indoor humidity 52\n"
                           "outdoor humidity 70\n"
                           "wind 3.6 202.5\n"
                           "rain 1h 0.30\n"
                           "rain 24h 6.02\n"
                           "rain total 1306.11\n"
                           "relative pressure 1008.6\n"
                           "absolute pressure 996.5\n"
                           "tendency Falling\n"
                           "forecast Rainy\n";

// fault_soak compares this text byte for byte with the printed lines, so their order and the three
// decimals of RP count.
const char bench_values[] = "Ti 23.7\nTo 18.2\nDP 12.6\nRHi 52\nRHo 70\nWS 3.6\nDIR0 202.5\n"
                            "WC 18.2\nR1h 0.30\nR24h 6.02\nRtot 1306.11\nRP 1008.600\n"
                            "Tendency Falling\nForecast Rainy\n";

// Compared as text with what transfer_lines() returns; fault_soak also takes the byte counts at
// the line ends for its expected error rates.
const char full_run_reads[] = "read 0x346 2\nread 0x373 2\nread 0x3CE 2\nread 0x3FB 1\n"
                              "read 0x419 1\nread 0x527 3\nread 0x3A0 2\nread 0x4B4 3\n"
                              "read 0x497 3\nread 0x4D2 3\nread 0x5E2 3\nread 0x26B 1\n";

double monotonic_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void wait_until(double when) {
    // A timed sleep can wake some tens of microseconds late; the last
    // stretch is spun.
    constexpr double spin_seconds = 200e-6;
    const double sleep_to = when - spin_seconds;
    if (sleep_to > monotonic_seconds()) {
        const double whole = std::floor(sleep_to);
        // The deadline is absolute, so a sleep resumed after a signal does not grow longer. For
        // `when` 12.5, sleep_to is 12.4998, which splits into 12 s and about 499800000 ns.
        const timespec deadline{static_cast<time_t>(whole),
                                static_cast<long>((sleep_to - whole) * 1e9)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    }
    while (monotonic_seconds() < when) {
    }
}

wire_totals read_wire_totals(const std::string &log_text) {
    wire_totals totals;
    std::istringstream in(log_text);
    std::string line;
    while (std::getline(in, line)) {
        long received = 0, sent = 0;
        char rest = 0;
        // The trailing %c catches anything after the second number: such a line yields 3
        // conversions and is passed over. When several lines match, the last one wins.
        if (std::sscanf(line.c_str(), "bytes received %ld sent %ld%c", &received, &sent, &rest) ==
            2) {
            totals.received = received;
            totals.sent = sent;
        }
    }
    return totals;
}

std::string transfer_lines(const std::string &log_text) {
    std::istringstream in(log_text);
    std::string line, lines;
    // rfind from position 0 tests the start of the line only. Each kept line gets a newline, even
    // a last one that had none.
    while (std::getline(in, line))
        if (line.rfind("bytes received ", 0) != 0) lines += line + "\n";
    return lines;
}

void for_each_parallel(std::size_t count, int jobs, const std::function<void(std::size_t)> &body) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j)
        threads.emplace_back([&] {
            // The atomic increment gives each index to one thread only, and a slow body holds up
            // no other thread's next index. `jobs` must be at least 1, or no body runs; an
            // exception leaving body would terminate the process.
            for (std::size_t i; (i = next++) < count;)
                body(i);
        });
    for (std::thread &thread : threads)
        thread.join();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Sorted values 1 2 3 10 give middle 2, hence (2 + 3) / 2 = 2.5; for 1 2 3 middle is 1, hence
    // 2.
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string without_lines(const std::string &text, int count) {
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t end = text.find('\n', at);
        // Too few newlines leave nothing: "a\nb" without 2 lines is "", while "a\nb\nc" gives "c".
        if (end == std::string::npos) return "";
        at = end + 1;
    }
    return text.substr(at);
}

std::string file_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file_text(const std::filesystem::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // tested next.
    out.close();
    return static_cast<bool>(out);
}

started_program::started_program(const std::filesystem::path &work,
                                 const std::filesystem::path &capture,
                                 const std::vector<std::string> &arguments)
    : out_path_(capture / "stdout"), err_path_(capture / "stderr") {
    // The pointers refer to the strings in `arguments`, which outlive the fork; execv needs the
    // null at the end.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // Everything the child needs is made before the fork: between fork and
    // exec it only moves descriptors, which is safe in a threaded parent.
    const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string folder = work.string();
    if (out >= 0 && err >= 0) {
        started_ = monotonic_seconds();
        pid_ = ::fork();
        if (pid_ == 0) {
            // dup2 copies lack the close-on-exec flag, so they survive execv while `out` and `err`
            // close. Failures leave by _exit, which skips the exit handlers and stdio buffers
            // copied from the parent; wait() reports them as status 126 or 127.
            if (::chdir(folder.c_str()) != 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
                ::dup2(err, STDERR_FILENO) < 0)
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    // Without a child pid_ is -1, and kill(-1, ...) would signal every process it may reach.
    // Counting it as reaped keeps wait(), signal() and the destructor away from kill, and wait()
    // returns the initial -1.
    if (pid_ < 0) reaped_ = true;
}

started_program::~started_program() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (pidfd_ >= 0) ::close(pidfd_);
}

int started_program::wait(double limit) {
    if (reaped_) return status_;
    // Fixed once, so interrupted polls do not extend the limit. A limit of 0 or less kills the
    // program at once.
    const double deadline = monotonic_seconds() + limit;
    // The pidfd turns readable when the program ends, so the end is seen at
    // once rather than at the next turn of a polling loop.
    for (;;) {
        const double left = deadline - monotonic_seconds();
        if (left <= 0) break;
        if (pidfd_ < 0) {
            // No pidfd (an old kernel): the end is seen by polling.
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                ended_ = monotonic_seconds();
                reaped_ = true;
                // Exit status 3 stays 3; an end by signal 11 becomes 139.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            const timespec breather{0, 200000};
            ::nanosleep(&breather, nullptr);
            continue;
        }
        pollfd end{pidfd_, POLLIN, 0};
        // Rounded up because 0.4 ms cut to 0 would make poll return at once and the program be
        // killed early.
        const int ready = ::poll(&end, 1, static_cast<int>(std::ceil(left * 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        // Taken before the reaping, so that waitpid adds nothing to seconds().
        ended_ = monotonic_seconds();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait ends. The status is dropped: a program that finished
    // just before the kill also counts as over the limit.
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_ = monotonic_seconds();
    reaped_ = true;
    status_ = -1;
    return status_;
}

bool started_program::running() const {
    if (reaped_) return false;
    // waitid returns 0 whether or not the program has ended; only si_pid, zero beforehand, tells
    // the two apart. WNOWAIT leaves the status for wait() to collect.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void started_program::signal(int signal_number) const {
    // Until it is reaped, an ended program keeps its PID, so the signal cannot reach a stranger
    // that was given the same number.
    if (!reaped_) ::kill(pid_, signal_number);
}

std::string started_program::out() const {
    return file_text(out_path_);
}
std::string started_program::err() const {
    return file_text(err_path_);
}

// sim_ is declared first, so its folder exists when the two paths are built from it.
bench_station::bench_station(const std::vector<std::string> &flags)
    : sim_(bench_image, flags), work_(sim_.folder().path() / "work"),
      capture_(sim_.folder().path() / "capture") {
    std::filesystem::create_directory(work_);
    std::filesystem::create_directory(capture_);
    write_file_text(work_ / "skytarn.conf", "SERIAL_DEVICE " + sim_.device() + "\n");
}

// The capture file names are fixed, so a second start truncates the first one's output. The
// returned program should go before the station, whose folder it runs in.
started_program bench_station::start_fetch() const {
    return started_program(work_, capture_, {FETCHTARN_PATH});
}

int runs_option(int argc, char **argv, const char *usage, int default_runs) {
    int runs = default_runs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is no number, which the check below turns away. A
            // "--runs" with nothing after it goes to the usage branch instead.
            runs = std::atoi(argv[++i]);
        } else {
            const bool help = std::strcmp(argv[i], "--help") == 0;
            std::fputs(usage, help ? stdout : stderr);
            std::exit(help ? 0 : 2);
        }
    }
    if (runs < 1) {
        std::fputs("--runs wants a positive number\n", stderr);
        std::exit(2);
    }
    return runs;
}
