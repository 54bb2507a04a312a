// planned_bench: the history log, the min/max records and the reading in
// the fewest bytes, and the history reader on a garbling line.
//
// Against tarnsim --pace (one byte time for every byte each way) each
// reader runs through the library, planned and as single reads one value
// at a time, and its figures are two ratios: the bytes tarnsim counted over
// the fewest bytes the protocol allows for the reader's nibbles (the
// planner's cost, checked against an exhaustive count in the unit tests),
// and the median wall time over the wire time of the bytes counted.
//
// The garble run starts `skytarn history` against tarnsim --garble P with
// the fault soak's probabilities, each run with a seed of its own, and
// holds every output it gets against the fault-free one: a run ends with
// exactly those lines, or by the retry limit (status 1, nothing printed);
// with --confirm a record may be missing, but no line may be wrong.
//
//   planned_bench [--runs N] [--garble-runs M]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "e2e/tarnsim_process.h"
#include "platform/wintarn.h"
#include "reading/acquire.h"
#include "station/rwtarn.h"

#ifndef SKYTARN_PATH
#error "SKYTARN_PATH must name the skytarn executable"
#endif

namespace {

const char usage[] = "usage: planned_bench [--runs N] [--garble-runs M]\n"
                     "Times the planned and the single-read history, min/max and reading\n"
                     "against tarnsim --pace (N timed calls each after a warm-up, default 5),\n"
                     "then M runs of skytarn history against tarnsim --garble P at 0.01, 0.05\n"
                     "and 0.2, and of skytarn history --confirm at 0.01 and 0.05 (default 20;\n"
                     "0 skips them).\n";

[[noreturn]] void give_up(const std::string &why) {
    std::fprintf(stderr, "planned_bench: %s\n", why.c_str());
    std::exit(1);
}

// The bench station with a history log of records that differ from each
// other in every field, and min/max records of their own.
std::string history_image() {
    std::string image = bench_image;
    image += "history info interval 30 countdown 12 at 2026-12-22 13:30 first 17 second 4\n";
    for (int i = 0; i < station_map::history_record_count; ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "history %d indoor %.1f outdoor %.1f pressure %.1f indoor-humidity %d "
                      "outdoor-humidity %d rain-count %d wind %.1f direction %.1f\n",
                      i, 18.0 + (i % 40) / 10.0, -8.0 + (i * 7 % 150) / 10.0,
                      985.0 + (i * 13 % 400) / 10.0, 30 + i % 40, 50 + i * 3 % 50, i * 11 % 300,
                      (i * 17 % 200) / 10.0, 22.5 * (i % 16));
        image += line;
    }
    image += "indoor temperature min 19.6 at 2026-12-22 06:05\n"
             "outdoor temperature max 8.2 at 2026-12-21 14:30\n"
             "wind speed max 12.5 at 2026-12-21 16:45\n"
             "absolute pressure min 1001.8\n"
             "relative pressure max 1024.8\n"
             "pressure time min 2026-12-21 09:00\n"
             "rain 24h max 14.75 at 2026-12-21 23:50\n";
    return image;
}

struct figures {
    std::string name;
    long bytes = 0;  // per call
    long fewest = 0; // the planner's cost for the reader's nibbles
    std::vector<double> wall, wire;
};

using reader = std::function<void(station_handle)>;

// `calls` timed calls after a warm-up on one paced tarnsim; the bytes per
// call are the log's totals over all of them.
figures time_reader(const std::string &name, const std::string &image, int calls, reader read,
                    long fewest) {
    figures f;
    f.name = name;
    f.fewest = fewest;
    tarnsim_process sim(image, {"--pace"});
    station_handle line = open_weatherstation(sim.device().c_str());
    read(line);
    for (int i = 0; i < calls; ++i) {
        const double start = monotonic_seconds();
        read(line);
        f.wall.push_back(monotonic_seconds() - start);
    }
    close_weatherstation(line);
    if (sim.stop() != 0) give_up("tarnsim did not end cleanly");
    const wire_totals totals = read_wire_totals(sim.log());
    if (!totals.found() || totals.bytes() % (calls + 1) != 0)
        give_up(name + ": byte totals that differ between calls");
    f.bytes = totals.bytes() / (calls + 1);
    f.wire.assign(static_cast<std::size_t>(calls),
                  static_cast<double>(f.bytes) * wire_seconds_per_byte);
    return f;
}

config_record metric_config() {
    config_record config{};
    config.wind_speed_factor = 1.0;
    config.rain_factor = 1.0;
    config.pressure_factor = 1.0;
    return config;
}

void history_single(station_handle line) {
    const config_record config = metric_config();
    int interval, countdown, second;
    timestamp_record time{};
    read_history_info(line, &interval, &countdown, &time, &second);
    double d[8];
    int h[2];
    for (int index = 0; index < station_map::history_record_count; ++index)
        read_history_record(line, index, &config, &d[0], &d[1], &d[2], &h[0], &h[1], &d[3], &d[4],
                            &d[5], &d[6], &d[7]);
}

void minmax_single(station_handle line) {
    double lo, hi;
    timestamp_record a{}, b{};
    int ilo, ihi;
    temperature_indoor_minmax(line, 0, &lo, &hi, &a, &b);
    temperature_outdoor_minmax(line, 0, &lo, &hi, &a, &b);
    dewpoint_minmax(line, 0, &lo, &hi, &a, &b);
    windchill_minmax(line, 0, &lo, &hi, &a, &b);
    humidity_indoor_all(line, &ilo, &ihi, &a, &b);
    humidity_outdoor_all(line, &ilo, &ihi, &a, &b);
    wind_minmax(line, 1.0, &lo, &hi, &a, &b);
    abs_pressure_minmax(line, 1.0, &lo, &hi, &a, &b);
    rel_pressure_minmax(line, 1.0, &lo, &hi, &a, &b);
    rain_1h_all(line, 1.0, &hi, &b);
    rain_24h_all(line, 1.0, &hi, &b);
    rain_total_all(line, 1.0, &a);
}

// The reading as it was taken before the planner: one read per value.
void reading_single(station_handle line) {
    double speed, direction;
    char tendency[tendency_text_size], forecast[tendency_text_size];
    temperature_indoor(line, 0);
    temperature_outdoor(line, 0);
    dewpoint(line, 0);
    humidity_indoor(line);
    humidity_outdoor(line);
    wind_current(line, 1.0, &speed, &direction);
    windchill(line, 0);
    rain_1h(line, 1.0);
    rain_24h(line, 1.0);
    rain_total(line, 1.0);
    rel_pressure(line, 1.0);
    abs_pressure(line, 1.0);
    tendency_forecast(line, tendency, forecast);
}

void print(const figures &f) {
    const double wall = median(f.wall), wire = median(f.wire);
    std::printf("%-26s %6ld %6ld %8.4f %10.1f ms %10.1f ms %8.4f\n", f.name.c_str(), f.bytes,
                f.fewest, static_cast<double>(f.bytes) / static_cast<double>(f.fewest), wall * 1e3,
                wire * 1e3, wall / wire);
}

// ---- The garble run -----------------------------------------------------------

struct garble_counts {
    int complete = 0, wrong = 0, retry_limit = 0, invalid = 0;
    std::vector<double> seconds;
};

std::string skytarn_history(const std::string &image, const std::vector<std::string> &flags,
                            bool confirm, int &status, double &seconds, std::string &err) {
    tarnsim_process sim(image, flags);
    const std::filesystem::path work = sim.folder().path();
    write_file_text(work / "station.conf", "SERIAL_DEVICE " + sim.device() + "\n");
    std::vector<std::string> arguments = {SKYTARN_PATH, "-c", (work / "station.conf").string(),
                                          "history"};
    if (confirm) arguments.push_back("--confirm");
    started_program run(work, work, arguments);
    status = run.wait(600);
    seconds = run.seconds();
    err = run.err();
    return run.out();
}

} // namespace

int main(int argc, char **argv) {
    int runs = 5, garble_runs = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--garble-runs") == 0 && i + 1 < argc) {
            garble_runs = std::atoi(argv[++i]);
        } else {
            std::fputs(usage, std::strcmp(argv[i], "--help") == 0 ? stdout : stderr);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (runs < 1 || garble_runs < 0) give_up("--runs wants a positive number");

    const std::string image = history_image();
    const config_record config = metric_config();
    const long history_fewest = plan_cost(plan_reads(history_log_ranges(0, 175)));
    const long minmax_fewest = plan_cost(plan_reads(minmax_ranges()));
    const long reading_fewest = plan_cost(plan_reads(reading_ranges()));
    std::vector<figures> all;
    all.push_back(time_reader(
        "history, planned", image, runs,
        [&](station_handle line) { read_history_log(line, 0, 175, &config); }, history_fewest));
    all.push_back(
        time_reader("history, single reads", image, runs, history_single, history_fewest));
    all.push_back(time_reader(
        "minmax, planned", image, runs,
        [&](station_handle line) { read_minmax_values(line, config); }, minmax_fewest));
    all.push_back(time_reader("minmax, single reads", image, runs, minmax_single, minmax_fewest));
    all.push_back(time_reader(
        "reading, planned", image, runs, [&](station_handle line) { read_station_reading(line); },
        reading_fewest));
    all.push_back(
        time_reader("reading, single reads", image, runs, reading_single, reading_fewest));

    std::printf("tarnsim --pace, %d timed calls each after one warm-up; wire time = bytes x 10 "
                "bits / 2400 baud\n\n",
                runs);
    std::printf("%-26s %6s %6s %8s %13s %13s %8s\n", "", "bytes", "fewest", "ratio", "median wall",
                "wire time", "ratio");
    for (const figures &f : all)
        print(f);

    if (garble_runs == 0) return 0;
    int status = 0;
    double clean_seconds = 0;
    std::string err;
    const std::string clean = skytarn_history(image, {}, false, status, clean_seconds, err);
    if (status != 0 || clean.empty()) give_up("skytarn history failed on a clean line: " + err);
    bool fault = false;
    std::printf("\nskytarn history against tarnsim --garble P, %d runs each (seeds 1 to %d); "
                "fault-free run %.2f s\n",
                garble_runs, garble_runs, clean_seconds);
    std::printf("%-10s %-6s %9s %6s %8s %12s %8s %14s\n", "", "P", "complete", "WRONG", "missing",
                "retry limit", "invalid", "median wall");
    for (const bool confirm : {false, true}) {
        // With --confirm at 0.2 a whole-log run takes the better part of an
        // hour: a 15-byte read passes a try with a chance of 0.8^22, so most
        // reads fail their 50 tries and are read again in halves, each try
        // that loses an answer waiting out the time-out.
        const std::vector<double> probabilities =
            confirm ? std::vector<double>{0.01, 0.05} : std::vector<double>{0.01, 0.05, 0.2};
        for (const double p : probabilities) {
            garble_counts counts;
            int missing = 0;
            char probability[16];
            std::snprintf(probability, sizeof probability, "%g", p);
            for (int seed = 1; seed <= garble_runs; ++seed) {
                double seconds = 0;
                const std::string out = skytarn_history(
                    image, {"--garble", probability, "--seed", std::to_string(seed)}, confirm,
                    status, seconds, err);
                if (status == 0) {
                    // Every line printed must be the clean run's; with
                    // --confirm a record may be missing, named on stderr.
                    std::istringstream lines(out);
                    bool wrong = false;
                    int count = 0;
                    for (std::string line; std::getline(lines, line); ++count)
                        wrong = wrong || clean.find(line + "\n") == std::string::npos;
                    if (wrong) {
                        ++counts.wrong;
                    } else if (out == clean) {
                        ++counts.complete;
                        counts.seconds.push_back(seconds);
                    } else {
                        ++missing;
                    }
                } else if (status == fatal_exit_status && out.empty() &&
                           err.rfind("read_safe() error", 0) == 0) {
                    ++counts.retry_limit;
                } else if (status == fatal_exit_status && out == "\nCould not reset\n") {
                    ++counts.retry_limit;
                } else {
                    ++counts.invalid;
                    std::fprintf(stderr, "P %g seed %d: status %d\n%s%s", p, seed, status,
                                 out.c_str(), err.c_str());
                }
            }
            // Without confirmation the 8-bit sum lets some wrong records
            // through; that is what --confirm is for, and no fault here.
            fault = fault || counts.invalid > 0 || (confirm && counts.wrong > 0);
            std::printf("%-10s %-6g %9d %6d %8d %12d %8d %11.2f s\n",
                        confirm ? "--confirm" : "plain", p, counts.complete, counts.wrong, missing,
                        counts.retry_limit, counts.invalid, median(counts.seconds));
        }
    }
    return fault ? 1 : 0;
}
