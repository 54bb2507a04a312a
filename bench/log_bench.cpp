// log_bench: what the weather log costs.
//
// 1. `skytarn log` against tarnsim --pace, which takes one byte time for
//    every byte each way: the median wall time of a run (reading, limits,
//    SQLite commit with synchronous FULL) over the wire time of the bytes
//    tarnsim counted. fetchtarn's ratio on the same station is printed
//    beside it for reference.
// 2. A year of five-minute readings (105,120 rows) exported to CSV by
//    `skytarn export`, against `sqlite3 -csv` running the same query on the
//    same file; both write to a file. Median wall time of each, and the
//    ratio.
// 3. The peak memory (the child's maxrss, from wait4) of that export at
//    10,000 and 105,120 rows: streaming keeps it flat.
//
//   log_bench [--runs N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "store/sqlite_store.h"

#ifndef SKYTARN_PATH
#error "SKYTARN_PATH must name the skytarn executable"
#endif

namespace {

const char usage[] = "usage: log_bench [--runs N]\n"
                     "Times skytarn log against tarnsim --pace (wall over wire time), skytarn\n"
                     "export of a year of five-minute readings against sqlite3 -csv, and the\n"
                     "export's peak memory at 10,000 and 105,120 rows.\n";

const char sqlite3_program[] = "/usr/bin/sqlite3";
constexpr int year_rows = 365 * 24 * 12;

[[noreturn]] void give_up(const std::string &why) {
    std::fprintf(stderr, "log_bench: %s\n", why.c_str());
    std::exit(1);
}

// One skytarn log (or fetchtarn) run on a paced tarnsim of its own, with a
// weather log that holds a row already: wall and wire seconds.
void time_log_run(bool skytarn, std::vector<double> &wall, std::vector<double> &wire) {
    bench_station station({"--pace"});
    if (skytarn) {
        // A weather log that exists, as it does from the second run on.
        std::string error;
        auto store = open_sqlite_store((station.work() / "skytarn.db").string(), error);
        station_reading first;
        if (!store || !store->store("bench", {first}).ok)
            give_up("cannot make the weather log: " + error);
    }
    started_program run = skytarn ? started_program(station.work(), station.sim().folder().path(),
                                                    {SKYTARN_PATH, "log"})
                                  : station.start_fetch();
    const int status = run.wait(60);
    if (status != 0)
        give_up(std::string(skytarn ? "skytarn log" : "fetchtarn") + " ended with " +
                std::to_string(status) + ": " + run.err());
    if (station.sim().stop() != 0) give_up("tarnsim did not end cleanly");
    const wire_totals totals = read_wire_totals(station.sim().log());
    if (!totals.found()) give_up("no byte totals in the tarnsim log");
    wall.push_back(run.seconds());
    wire.push_back(totals.seconds());
}

// A finished child: its wall time, exit status and peak resident memory.
struct child_figures {
    double seconds = 0;
    int status = -1;
    long max_rss_kb = 0;
};

// Runs `arguments` in `folder` with standard output into `out_path`, to its
// end (it is reaped by wait4, which gives its own rusage).
child_figures run_child(const std::filesystem::path &folder, const std::string &out_path,
                        const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    child_figures figures;
    // The kernel carries the peak memory of this process into the child
    // across exec: this process stays small (the logs are made in a child
    // of their own) so that the figure is the export's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const double start = monotonic_seconds();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        give_up(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) give_up("wait4 failed");
    figures.seconds = monotonic_seconds() - start;
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    figures.max_rss_kb = usage.ru_maxrss;
    return figures;
}

// A weather log of `count` five-minute readings of station "bench" in
// `folder`/log-COUNT.db, with a configuration file naming it; returns the
// configuration's path.
std::string make_year_here(const std::filesystem::path &folder, int count) {
    const std::string name = "log-" + std::to_string(count) + ".db";
    std::string error;
    auto store = open_sqlite_store((folder / name).string(), error);
    if (!store) give_up(error);
    std::vector<station_reading> readings;
    readings.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        station_reading r;
        r.time = 1767225600 + static_cast<std::time_t>(i) * 300;
        r.indoor_temperature = 20 + (i % 50) / 10.0;
        r.outdoor_temperature = -5 + (i % 300) / 10.0;
        r.dewpoint = -8 + (i % 120) / 10.0;
        r.windchill = -9 + (i % 310) / 10.0;
        r.indoor_humidity = 30 + i % 40;
        r.outdoor_humidity = 40 + i % 60;
        r.wind_speed = (i % 150) / 10.0;
        r.wind_direction = (i % 16) * 22.5;
        r.rain_1h = (i % 7) * 0.25;
        r.rain_24h = (i % 40) * 0.25;
        r.rain_total = 400 + i * 0.01;
        r.relative_pressure = 990 + (i % 400) / 10.0;
        r.absolute_pressure = 980 + (i % 400) / 10.0;
        r.tendency = i % 3 == 0 ? "Rising" : "Steady";
        r.forecast = i % 2 == 0 ? "Sunny" : "Cloudy";
        readings.push_back(r);
    }
    const store_result result = store->store("bench", readings);
    if (!result.ok) give_up(result.message);
    const std::string config = (folder / ("log-" + std::to_string(count) + ".conf")).string();
    write_file_text(config, "SQLITE_FILE " + name + "\nSTATION_NAME bench\n");
    return config;
}

// make_year in a child process, whose memory goes with it.
std::string make_year(const std::filesystem::path &folder, int count) {
    std::fflush(stdout); // the child must not print this process's output again
    const pid_t pid = ::fork();
    if (pid == 0) {
        make_year_here(folder, count);
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        give_up("cannot make the weather log of " + std::to_string(count) + " rows");
    return (folder / ("log-" + std::to_string(count) + ".conf")).string();
}

// The number of lines of the file at `path`, read in pieces so that this
// process stays small.
long line_count(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    long lines = 0;
    char piece[65536];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        lines += std::count(piece, piece + got, '\n');
    std::fclose(file);
    return lines;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = runs_option(argc, argv, usage, 7);
    if (::access(sqlite3_program, X_OK) != 0)
        give_up(std::string(sqlite3_program) + " is missing (Debian package sqlite3)");

    // 1. skytarn log against the paced station; the first run of each is a
    // warm-up that is not counted.
    std::vector<double> log_wall, log_wire, fetch_wall, fetch_wire, ignored_wall, ignored_wire;
    time_log_run(true, ignored_wall, ignored_wire);
    time_log_run(false, ignored_wall, ignored_wire);
    for (int i = 0; i < runs; ++i) {
        time_log_run(true, log_wall, log_wire);
        time_log_run(false, fetch_wall, fetch_wire);
    }
    const double log_ratio = median(log_wall) / median(log_wire);
    std::printf("skytarn log against tarnsim --pace, %d runs after a warm-up\n", runs);
    std::printf("  %-14s median wall %.4f s, wire %.4f s, ratio %.4f\n", "skytarn log",
                median(log_wall), median(log_wire), log_ratio);
    std::printf("  %-14s median wall %.4f s, wire %.4f s, ratio %.4f\n", "fetchtarn",
                median(fetch_wall), median(fetch_wire), median(fetch_wall) / median(fetch_wire));
    std::printf("  target 1.03 or less: %s\n\n", log_ratio <= 1.03 ? "met" : "NOT met");

    // 2. and 3. The export.
    temp_folder folder;
    const std::string year_config = make_year(folder.path(), year_rows);
    const std::string small_config = make_year(folder.path(), 10000);
    const std::string out_path = (folder.path() / "export.csv").string();
    const std::string query = "SELECT * FROM readings WHERE station = 'bench' AND time >= 0 AND "
                              "time < 9223372036854775807 ORDER BY time";
    std::vector<double> export_wall, sqlite_wall;
    long year_rss = 0, sqlite_rss = 0;
    for (int i = 0; i <= runs; ++i) {
        const child_figures ours =
            run_child(folder.path(), out_path, {SKYTARN_PATH, "-c", year_config, "export"});
        if (ours.status != 0 || line_count(out_path) != year_rows + 1)
            give_up("skytarn export ended with " + std::to_string(ours.status));
        const child_figures theirs =
            run_child(folder.path(), out_path,
                      {sqlite3_program, "-csv", (folder.path() / "log-105120.db").string(), query});
        if (theirs.status != 0 || line_count(out_path) != year_rows)
            give_up("sqlite3 ended with " + std::to_string(theirs.status));
        if (i == 0) continue; // warm-up
        export_wall.push_back(ours.seconds);
        sqlite_wall.push_back(theirs.seconds);
        year_rss = std::max(year_rss, ours.max_rss_kb);
        sqlite_rss = std::max(sqlite_rss, theirs.max_rss_kb);
    }
    long small_rss = 0;
    for (int i = 0; i < runs; ++i) {
        const child_figures small =
            run_child(folder.path(), out_path, {SKYTARN_PATH, "-c", small_config, "export"});
        if (small.status != 0 || line_count(out_path) != 10001)
            give_up("skytarn export of 10,000 rows ended with " + std::to_string(small.status));
        small_rss = std::max(small_rss, small.max_rss_kb);
    }
    const double export_ratio = median(export_wall) / median(sqlite_wall);
    std::printf("CSV export of %d rows, %d runs after a warm-up\n", year_rows, runs);
    std::printf("  skytarn export  median %.4f s\n", median(export_wall));
    std::printf("  sqlite3 -csv    median %.4f s (same file, same query)\n", median(sqlite_wall));
    std::printf("  ratio %.3f, target 1.5 or less: %s\n\n", export_ratio,
                export_ratio <= 1.5 ? "met" : "NOT met");
    const double rss_ratio = static_cast<double>(year_rss) / static_cast<double>(small_rss);
    const long growth = year_rss - small_rss;
    std::printf("Peak memory of skytarn export (maxrss)\n");
    std::printf("  10,000 rows   %ld kB\n  105,120 rows  %ld kB  (sqlite3 -csv: %ld kB)\n",
                small_rss, year_rss, sqlite_rss);
    struct rusage self {};
    ::getrusage(RUSAGE_SELF, &self);
    std::printf("  (the floor: this benchmark's own peak, carried into its children: %ld kB)\n",
                self.ru_maxrss);
    // The log of 10,000 rows fits in SQLite's page cache (2,000 KiB by
    // default); the year's fills it. Flat: no more growth than that.
    std::printf("  105k over 10k: %.3f (+%ld kB), target flat (growth within SQLite's "
                "2000 KiB page cache): %s\n",
                rss_ratio, growth, growth <= 2000 ? "met" : "NOT met");
    return 0;
}
