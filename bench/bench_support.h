// What the benchmark, the fault soak and the kill test share: the station
// they serve, timed runs of a program in a working folder, tarnsim's byte
// totals and the wire time they stand for.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/tarnsim_process.h"

// The station image that all three serve, and the fourteen value lines a
// run in the default units prints for it (standard output without its two
// date lines).
extern const char bench_image[];
extern const char bench_values[];
// The transfers of a run that reads every value from the station, as
// tarnsim logs them, in order.
extern const char full_run_reads[];

// 10 bits (start, 8 data, stop) at 2400 baud.
constexpr double wire_seconds_per_byte = 10.0 / 2400.0;

// Seconds on the monotonic clock.
double monotonic_seconds();

// The N of "--runs N" among the program's arguments, else `default_runs`.
// "--help" prints `usage` and ends the process with status 0; any other
// argument, or an N below 1, prints it on standard error and ends it with 2.
int runs_option(int argc, char **argv, const char *usage, int default_runs);

// Sleeps until the monotonic time `when` (seconds): a sleep to shortly
// before it, then a spin, so that the moment is met within microseconds.
void wait_until(double when);

// The last line of a tarnsim log, "bytes received N sent M".
struct wire_totals {
    long received = -1;
    long sent = -1;
    bool found() const { return received >= 0 && sent >= 0; }
    long bytes() const { return received + sent; }
    double seconds() const { return static_cast<double>(bytes()) * wire_seconds_per_byte; }
};
// The totals of `log_text`; not found() when the log has no totals line.
wire_totals read_wire_totals(const std::string &log_text);

// The transfer lines of a tarnsim log ("read 0x346 2" and the like), without
// the totals.
std::string transfer_lines(const std::string &log_text);

// Calls body(0) to body(count - 1), `jobs` at a time on threads of their
// own; returns when all have returned.
void for_each_parallel(std::size_t count, int jobs, const std::function<void(std::size_t)> &body);

// The median of `values` (the mean of the middle two for an even count);
// 0 for none.
double median(std::vector<double> values);

// `text` without its first `count` lines.
std::string without_lines(const std::string &text, int count);

// The whole file at `path`; empty when it does not open.
std::string file_text(const std::filesystem::path &path);
// Writes `text` to `path`, replacing it; false when that failed.
bool write_file_text(const std::filesystem::path &path, const std::string &text);

// A program started with `arguments` (the first names the executable) in
// the working folder `work`, its standard output and standard error
// captured in two files in `capture`, a folder of their own so that they
// never show among the files the program makes. A program still running
// when the object goes is killed by its PID and reaped.
class started_program {
  public:
    started_program(const std::filesystem::path &work, const std::filesystem::path &capture,
                    const std::vector<std::string> &arguments);
    ~started_program();
    started_program(const started_program &) = delete;
    started_program &operator=(const started_program &) = delete;

    pid_t pid() const { return pid_; }
    // Monotonic seconds just before the fork, and when the end was seen.
    double started() const { return started_; }
    double ended() const { return ended_; }
    double seconds() const { return ended_ - started_; }

    // Waits at most `limit` seconds for the program's end and reaps it.
    // Returns its exit status, 128 + the signal that ended it, or -1 when
    // it outstayed the limit and was killed (or could not be started).
    // Later calls return the same.
    int wait(double limit);

    // True until the program has ended (it is not reaped by this).
    bool running() const;

    // Sends `signal_number` to the program while it has not been reaped.
    void signal(int signal_number) const;

    std::string out() const;
    std::string err() const;

  private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    double started_ = 0;
    double ended_ = 0;
    std::filesystem::path out_path_, err_path_;
};

// A tarnsim of its own serving bench_image with `flags`, and a working
// folder for fetchtarn whose skytarn.conf names tarnsim's pty; all of it in
// tarnsim's temporary folder, removed with the object.
class bench_station {
  public:
    explicit bench_station(const std::vector<std::string> &flags);

    tarnsim_process &sim() { return sim_; }
    const std::filesystem::path &work() const { return work_; }
    // Starts fetchtarn in the working folder.
    started_program start_fetch() const;

  private:
    tarnsim_process sim_;
    std::filesystem::path work_, capture_;
};
