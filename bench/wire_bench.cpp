// wire_bench: how close fetchtarn and the station library come to the
// speed of the line.
//
// The protocol is lock-step at 2400 baud, 10 bits a byte, so nothing can be
// faster than the wire time of the bytes it exchanges. Against tarnsim
// --pace, which takes one byte time for every byte each way, the benchmark
// times fetchtarn (a full run, and a run from a fresh save file, which only
// reads the wind) and one read_safe of 15 bytes and one write_safe of 48
// items through the library, and sets the median wall time against the wire
// time of the bytes tarnsim counted for the same work.
//
//   wire_bench [--runs N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "e2e/tarnsim_process.h"
#include "fetch/save_file.h"
#include "platform/wintarn.h"
#include "station/memory_map.h"
#include "station/protocol.h"

#ifndef FETCHTARN_PATH
#error "FETCHTARN_PATH must name the fetchtarn executable"
#endif

namespace {

const char usage[] = "usage: wire_bench [--runs N]\n"
                     "Times fetchtarn and two library transfers against tarnsim --pace and\n"
                     "prints each median wall time beside the wire time of the bytes that\n"
                     "tarnsim counted (10 bits a byte at 2400 baud). N runs each, default 7.\n";

struct figures {
    const char *name;
    std::vector<double> wall;
    std::vector<double> wire;
    long bytes = 0; // per run, from the log totals
};

[[noreturn]] void give_up(const std::string &why) {
    std::fprintf(stderr, "wire_bench: %s\n", why.c_str());
    std::exit(1);
}

// A save file written just now, fresh for an hour: a run reads only the wind.
std::string fresh_save_file() {
    const std::time_t now = std::time(nullptr);
    char date[date_lines_size], wdate[date_lines_size];
    format_date_lines(date, data_time_format, now);
    format_date_lines(wdate, write_time_format, now);
    return std::string(date) + wdate + bench_values +
           "UpdateBAT 0\nUpdateSeconds 3600\nFetchDelay 0\n";
}

// One fetchtarn run against a paced tarnsim of its own: the run's wall time
// and the bytes tarnsim counted. `save_file` is put in place first (none
// when empty); `expected_reads` is the transfer log the run must leave.
void time_fetch_run(figures &result, const std::string &save_file,
                    const std::string &expected_reads, bool counted) {
    bench_station station({"--pace"});
    tarnsim_process &sim = station.sim();
    if (!save_file.empty()) write_file_text(station.work() / save_file_name, save_file);

    started_program run = station.start_fetch();
    const int status = run.wait(60);
    const std::string out = run.out();
    if (status != 0 || without_lines(out, 2) != bench_values)
        give_up(std::string(result.name) + ": fetchtarn ended with " + std::to_string(status) +
                " and printed\n" + out + run.err());
    if (sim.stop() != 0) give_up("tarnsim did not end cleanly");
    const std::string log = sim.log();
    const wire_totals totals = read_wire_totals(log);
    if (!totals.found()) give_up("no byte totals in the tarnsim log:\n" + log);
    if (transfer_lines(log) != expected_reads)
        give_up(std::string(result.name) + ": unexpected transfers:\n" + log);
    if (!counted) return;
    result.wall.push_back(run.seconds());
    result.wire.push_back(totals.seconds());
    result.bytes = totals.bytes();
}

// `calls` + 1 transfers through the library on one paced tarnsim, the first
// as a warm-up; the wire time of each is the log's total over all of them.
template <typename Transfer>
void time_library_calls(figures &result, int calls, Transfer transfer, bool paced = true) {
    tarnsim_process sim(bench_image,
                        paced ? std::vector<std::string>{"--pace"} : std::vector<std::string>{});
    station_handle line = open_weatherstation(sim.device().c_str());
    transfer(line);
    for (int i = 0; i < calls; ++i) {
        const double start = monotonic_seconds();
        transfer(line);
        result.wall.push_back(monotonic_seconds() - start);
    }
    close_weatherstation(line);
    if (sim.stop() != 0) give_up("tarnsim did not end cleanly");
    const wire_totals totals = read_wire_totals(sim.log());
    if (!totals.found() || totals.bytes() % (calls + 1) != 0)
        give_up(std::string(result.name) + ": byte totals that are not the same for every call:\n" +
                sim.log());
    result.bytes = totals.bytes() / (calls + 1);
    result.wire.assign(static_cast<std::size_t>(calls),
                       static_cast<double>(result.bytes) * wire_seconds_per_byte);
}

void read_15(station_handle line) {
    unsigned char data[15], command[5];
    if (read_safe(line, station_map::temperature_indoor, 15, data, command) != 15)
        give_up("read_safe failed");
}

// The station's largest write: the 48 nibbles of the 24-hour rain ring.
void write_48(station_handle line) {
    const unsigned char zeros[station_map::rain_24h_ring_nibbles] = {};
    unsigned char command[4 + station_map::rain_24h_ring_nibbles];
    if (write_safe(line, station_map::rain_24h_ring, station_map::rain_24h_ring_nibbles,
                   write_nibble_base, zeros, command) != station_map::rain_24h_ring_nibbles)
        give_up("write_safe failed");
}

// fetchtarn's start and exit alone, without the line.
void time_start_and_exit(figures &result, int runs) {
    temp_folder folder;
    for (int i = 0; i <= runs; ++i) {
        started_program run(folder.path(), folder.path(), {FETCHTARN_PATH, "--version"});
        if (run.wait(10) != 0) give_up("fetchtarn --version failed");
        if (i > 0) result.wall.push_back(run.seconds());
    }
}

void print_figures(const figures &f) {
    const double wall = median(f.wall);
    const double wire = median(f.wire);
    std::printf("%-28s %9.1f ms %9.1f ms %6ld %8.4f   (wall %.1f to %.1f ms)\n", f.name, wall * 1e3,
                wire * 1e3, f.bytes, wall / wire,
                *std::min_element(f.wall.begin(), f.wall.end()) * 1e3,
                *std::max_element(f.wall.begin(), f.wall.end()) * 1e3);
}

} // namespace

int main(int argc, char **argv) {
    const int runs = runs_option(argc, argv, usage, 7);

    figures full{"fetchtarn, full run", {}, {}};
    figures fresh{"fetchtarn, fresh save file", {}, {}};
    // The first run of each kind is a warm-up that is not counted: it pays
    // for loading the program and its libraries from the disk.
    for (int i = 0; i <= runs; ++i)
        time_fetch_run(full, "", full_run_reads, i > 0);
    for (int i = 0; i <= runs; ++i)
        time_fetch_run(fresh, fresh_save_file(), "read 0x527 3\n", i > 0);

    figures read15{"read_safe, 15 bytes", {}, {}};
    time_library_calls(read15, runs, read_15);
    figures write48{"write_safe, 48 items", {}, {}};
    time_library_calls(write48, runs, write_48);

    // What the pty and the wake-ups of two processes cost, wire aside: the
    // same transfers against tarnsim without pacing.
    figures read15_unpaced{"read_safe, 15 bytes", {}, {}};
    time_library_calls(read15_unpaced, runs, read_15, false);
    figures write48_unpaced{"write_safe, 48 items", {}, {}};
    time_library_calls(write48_unpaced, runs, write_48, false);
    figures start{"fetchtarn --version", {}, {}};
    time_start_and_exit(start, runs);

    std::printf("tarnsim --pace, %d timed runs each after one warm-up; wire time = bytes "
                "received + sent\nin tarnsim's log x 10 bits / 2400 baud\n\n",
                runs);
    std::printf("%-28s %12s %12s %6s %8s\n", "", "median wall", "wire time", "bytes", "ratio");
    for (const figures *f : {&full, &fresh, &read15, &write48})
        print_figures(*f);
    const double ratio = median(full.wall) / median(full.wire);
    std::printf("\nfull run: ratio %.4f, target 1.03 or less: %s\n", ratio,
                ratio <= 1.03 ? "met" : "NOT met");

    // One exchange: a byte out and its answer back. A read is a reset and
    // five exchanges (its data follow the last answer at once); a write of
    // N items is a reset and 4 + N.
    constexpr int read_exchanges = 6, write_exchanges = 1 + 4 + 48, run_exchanges = 12 * 6;
    const double paced_read = (median(read15.wall) - median(read15.wire)) / read_exchanges;
    const double paced_write = (median(write48.wall) - median(write48.wire)) / write_exchanges;
    const double free_read = median(read15_unpaced.wall) / read_exchanges;
    const double free_write = median(write48_unpaced.wall) / write_exchanges;
    std::printf("\nwhere the time beyond the wire goes:\n"
                "  per exchange, paced (wall - wire):      read %6.1f us, write %6.1f us\n"
                "  per exchange, unpaced (pty, wake-ups):  read %6.1f us, write %6.1f us\n"
                "  fetchtarn start and exit (--version):   %6.2f ms\n"
                "  full run beyond the wire: %.2f ms = %d exchanges x %.1f us + %.2f ms "
                "(start, files, exit)\n",
                paced_read * 1e6, paced_write * 1e6, free_read * 1e6, free_write * 1e6,
                median(start.wall) * 1e3, (median(full.wall) - median(full.wire)) * 1e3,
                run_exchanges, paced_write * 1e6,
                (median(full.wall) - median(full.wire) - run_exchanges * paced_write) * 1e3);
    return 0;
}
