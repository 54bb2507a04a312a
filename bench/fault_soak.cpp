// fault_soak: fetchtarn against a station whose answers are garbled.
//
// tarnsim --garble P changes each answer byte with probability P (to any of
// the 255 other values, seeded by --seed). For every probability the soak
// makes full runs, each against a tarnsim of its own with its own seed, and
// checks every run: it ends complete with exactly the station's values, or
// by the retry limit ("read_safe() error" or "\nCould not reset", status 1,
// no value printed, no save file); never by a hang or a signal, and the
// batch file is never touched.
//
// The data of a read are protected by an 8-bit sum only, so a garbled data
// byte whose checksum is garbled to match (or two data bytes garbled by
// amounts that cancel) cannot be told from a good read: a few complete runs
// at high P print a wrong value. The soak counts those, sets them against
// the rate the protocol admits (computed below, and measured on the
// in-memory station), and replays every run on the in-memory station with
// the same seed: the garbling depends only on the seed and the bytes the
// host sends, so the replay must give the same bytes, the same transfers and
// the same end as tarnsim did. A wrong value is put down to the checksum
// only when the replay shows an accepted read whose bytes differ from the
// station's and agree with their sum; any other wrong value is a fault of
// ours and fails the soak.
//
//   fault_soak [--runs N] [--jobs J] [--p P,...] [--seed S] [--model-runs M]
//   fault_soak --quick    (CI: 20 runs at 0.01 and 0.05; any wrong value fails)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "e2e/child_process.h"
#include "e2e/tarnsim_process.h"
#include "fetch/fetch_run.h"
#include "fetch/save_file.h"
#include "sim/memory_line.h"
#include "sim/station_image.h"
#include "sim/station_model.h"
#include "station/config.h"

namespace {

const char usage[] =
    "usage: fault_soak [--runs N] [--jobs J] [--p P[,P...]] [--seed S] [--model-runs M]\n"
    "       fault_soak --quick\n"
    "Full fetchtarn runs against tarnsim --garble P (no pacing), N per probability\n"
    "(default 200 at 0.01, 0.05 and 0.2), J at a time, seeds S, S+1, ... (default 1).\n"
    "M runs per probability on the in-memory station measure the rate of wrong\n"
    "values the 8-bit checksum lets through (default 20000; 0 skips it).\n"
    "--quick: 20 runs at 0.01 and 0.05 and no model runs; any wrong value fails.\n"
    "Exit status 0 when every run ended as it may, 1 otherwise.\n";

const char batch_text[] = "echo off\nsleep 30\nfetchtarn > weather.log\n"; // no marker line

// A run ends within seconds even at P = 0.2; this bound only catches a hang.
constexpr double run_limit_seconds = 120;

enum class outcome { complete, wrong_values, retry_limit, invalid };

struct run_record {
    double p = 0;
    std::uint32_t seed = 0;
    outcome end = outcome::invalid;
    std::string why; // for invalid runs
    int status = -1;
    double seconds = 0;
    std::string values; // printed value lines (without the date)
    std::string log;    // tarnsim's transfer log and totals
};

// ---- One run against tarnsim ----------------------------------------------

bool has_value_line(const std::string &text) {
    return text.find("\nTi ") != std::string::npos || text.rfind("Ti ", 0) == 0;
}

run_record soak_run(double p, std::uint32_t seed) {
    run_record record;
    record.p = p;
    record.seed = seed;
    char probability[32];
    std::snprintf(probability, sizeof probability, "%g", p);
    std::vector<std::string> flags;
    if (p > 0) flags = {"--garble", probability, "--seed", std::to_string(seed)};
    bench_station station(flags);
    tarnsim_process &sim = station.sim();
    const std::filesystem::path &work = station.work();
    write_file_text(work / "inittarn.bat", batch_text);

    started_program run = station.start_fetch();
    record.status = run.wait(run_limit_seconds);
    record.seconds = run.seconds();
    const std::string out = run.out(), err = run.err();
    sim.stop();
    record.log = sim.log();

    const std::filesystem::path save_path = work / save_file_name;
    const bool saved = std::filesystem::exists(save_path);
    auto invalid = [&](const std::string &why) {
        record.end = outcome::invalid;
        record.why = why + "\n  status " + std::to_string(record.status) + ", stdout:\n" + out +
                     "  stderr:\n" + err;
        return record;
    };
    if (file_text(work / "inittarn.bat") != batch_text)
        return invalid("the batch file was changed");
    if (record.status == -1)
        return invalid("hang: killed after " + std::to_string(run_limit_seconds) + " s");
    if (record.status >= 128)
        return invalid("ended by signal " + std::to_string(record.status - 128));
    if (record.status == 0) {
        record.values = without_lines(out, 2);
        if (!err.empty()) return invalid("a complete run wrote on standard error");
        if (!saved) return invalid("a complete run wrote no save file");
        // The save file holds the printed lines after its four date lines,
        // then the settings: no batch rewrite asked for (0) and a batch file
        // without marker make UpdateBAT 1.
        const std::string save = file_text(save_path);
        if (without_lines(save, 4) !=
            record.values + "UpdateBAT 1\nUpdateSeconds 0\nFetchDelay 0\n")
            return invalid("the save file does not hold the printed values:\n" + save);
        record.end = record.values == bench_values ? outcome::complete : outcome::wrong_values;
        return record;
    }
    if (record.status == fatal_exit_status) {
        const bool read_failed = err.rfind("read_safe() error: ", 0) == 0 && out.empty();
        const bool reset_failed = out == "\nCould not reset\n" && err.empty();
        if (!read_failed && !reset_failed) return invalid("status 1 without a retry-limit message");
        if (has_value_line(out)) return invalid("a failed run printed values");
        if (saved) return invalid("a failed run wrote a save file");
        record.end = outcome::retry_limit;
        return record;
    }
    return invalid("unexpected exit status");
}

// ---- The same run on the in-memory station ----------------------------------

// A serial_line in front of another that notes every byte each way.
class recording_line : public serial_line {
  public:
    struct event {
        bool written;
        unsigned char byte;
    };

    explicit recording_line(serial_line &inner) : inner_(inner) {}

    int read(unsigned char *buffer, int size) override {
        const int got = inner_.read(buffer, size);
        for (int i = 0; i < got; ++i)
            events_.push_back({false, buffer[i]});
        return got;
    }
    int write(const unsigned char *buffer, int size) override {
        const int put = inner_.write(buffer, size);
        for (int i = 0; i < put; ++i)
            events_.push_back({true, buffer[i]});
        return put;
    }
    void discard_input() override { inner_.discard_input(); }
    void pause(int milliseconds) override { inner_.pause(milliseconds); }

    const std::vector<event> &events() const { return events_; }

  private:
    serial_line &inner_;
    std::vector<event> events_;
};

// The reads the host accepted although their bytes are not the station's:
// one line each, "undetected read 0x4B4 3: station 30 00 00 sum 30, host
// 30 00 0A sum 3A". A try starts at each reset command; after the reset's
// answer the host writes the four address bytes and the count byte and
// reads an answer to each, then the data and their sum.
std::vector<std::string> undetected_reads(const recording_line &line,
                                          const station_model &station) {
    std::vector<std::string> found;
    const auto &events = line.events();
    std::size_t i = 0;
    while (i < events.size()) {
        if (!(events[i].written && events[i].byte == 0x06)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < events.size() && !(events[end].written && events[end].byte == 0x06))
            ++end;
        std::size_t k = i + 1;
        while (k < end && !(!events[k].written && events[k].byte == 0x02))
            ++k;
        std::vector<unsigned char> sent, got;
        for (++k; k < end; ++k)
            (events[k].written ? sent : got).push_back(events[k].byte);
        i = end;
        if (sent.size() != 5 || sent[4] < 0xC6 || (sent[4] - 0xC2) % 4 != 0) continue;
        const int count = (sent[4] - 0xC2) / 4;
        if (got.size() != static_cast<std::size_t>(6 + count) || got[4] != 0x30 + count) continue;
        int address = 0;
        bool acknowledged = true;
        for (int b = 0; b < 4; ++b) {
            const int nibble = (sent[b] - 0x82) / 4;
            acknowledged = acknowledged && got[b] == 16 * b + nibble;
            address = address << 4 | nibble;
        }
        unsigned sum = 0, true_sum = 0;
        bool differs = false;
        std::string station_bytes, host_bytes;
        char hex[8];
        for (int b = 0; b < count; ++b) {
            const int byte = station.nibble(address + 2 * b) | station.nibble(address + 2 * b + 1)
                                                                   << 4;
            sum += got[5 + b];
            true_sum += static_cast<unsigned>(byte);
            differs = differs || got[5 + b] != byte;
            std::snprintf(hex, sizeof hex, " %02X", byte);
            station_bytes += hex;
            std::snprintf(hex, sizeof hex, " %02X", got[5 + b]);
            host_bytes += hex;
        }
        if (!acknowledged || (sum & 0xFF) != got[5 + count] || !differs) continue;
        char head[64];
        std::snprintf(head, sizeof head, "undetected read 0x%03X %d: station", address, count);
        std::snprintf(hex, sizeof hex, "%02X", true_sum & 0xFF);
        std::string text = head + station_bytes + " sum " + hex + ", host" + host_bytes;
        std::snprintf(hex, sizeof hex, "%02X", got[5 + count]);
        found.push_back(text + " sum " + hex);
    }
    return found;
}

struct replay_result {
    int status = -1;
    double waited = 0;                   // seconds of time-outs and pauses, on the virtual clock
    std::string values;                  // value lines of a complete run
    std::string log;                     // transfers and totals, as tarnsim logs them
    std::vector<std::string> undetected; // accepted reads with wrong bytes
};

// What the replay's child writes when it ends, however it ends.
struct replay_state {
    station_model *station = nullptr;
    memory_line *memory = nullptr;
    recording_line *line = nullptr;
};
replay_state current_replay;

void write_replay_report() {
    if (!current_replay.station) return;
    std::string text = "---\n";
    for (const transfer_record &transfer : current_replay.station->transfers())
        text += describe_transfer(transfer) + "\n";
    text += "bytes received " + std::to_string(current_replay.station->bytes_received()) +
            " sent " + std::to_string(current_replay.station->bytes_sent()) + "\n";
    for (const std::string &read : undetected_reads(*current_replay.line, *current_replay.station))
        text += read + "\n";
    text += "waited " + std::to_string(current_replay.memory->clock_ms()) + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Runs what fetchtarn does between opening and closing the station, with a
// save file that holds nothing (as in the soak), against the in-memory
// station with tarnsim's garbling, in a child: a failed transfer ends the
// process as it ends fetchtarn.
replay_result replay(double p, std::uint32_t seed, const config_record &config) {
    const child_result child = run_in_child(
        [&] {
            std::freopen("/dev/null", "w", stderr);
            station_faults faults;
            faults.garble_probability = p;
            faults.seed = seed;
            static station_model station(faults);
            image_error error;
            if (!load_station_image(bench_image, station, error)) std::_Exit(3);
            static memory_line memory(station);
            static recording_line line(memory);
            current_replay = {&station, &memory, &line};
            std::atexit(write_replay_report);
            const saved_record nothing_saved{};
            fetch_values values{};
            obtain_values(&line, config, nothing_saved, &values);
            text_buffer lines{};
            append_value_lines(lines, values);
            std::fputs(lines.text, stdout);
            write_replay_report();
            current_replay = {};
        },
        std::chrono::seconds(30));
    replay_result result;
    result.status = child.status;
    const std::size_t split = child.output.find("---\n");
    if (split == std::string::npos) return result;
    result.values = child.output.substr(0, split);
    std::istringstream in(child.output.substr(split + 4));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("undetected ", 0) == 0)
            result.undetected.push_back(line);
        else if (line.rfind("waited ", 0) == 0)
            result.waited = std::atof(line.c_str() + 7) / 1000;
        else
            result.log += line + "\n";
    }
    return result;
}

// Many runs on the in-memory station, seeds `first` to `first + count - 1`,
// in as few children as the failed runs allow (each ends its child).
// Counts how they ended.
std::uint32_t model_seed = 0;
void write_model_failure() {
    std::printf("model %u limit\n", model_seed);
}

struct model_counts {
    int wrong = 0;      // complete runs with a wrong value
    int undetected = 0; // complete runs with an accepted read of wrong bytes
    int limit = 0;      // runs ended by the retry limit
};

model_counts model_runs(double p, std::uint32_t first, int count, const config_record &config) {
    model_counts counts;
    std::uint32_t next = first;
    const std::uint32_t end = first + static_cast<std::uint32_t>(count);
    while (next < end) {
        const child_result child = run_in_child(
            [&] {
                std::freopen("/dev/null", "w", stderr);
                std::atexit(write_model_failure);
                for (model_seed = next; model_seed < end; ++model_seed) {
                    station_faults faults;
                    faults.garble_probability = p;
                    faults.seed = model_seed;
                    station_model station(faults);
                    image_error error;
                    if (!load_station_image(bench_image, station, error)) std::_Exit(3);
                    memory_line memory(station);
                    recording_line line(memory);
                    const saved_record nothing_saved{};
                    fetch_values values{};
                    obtain_values(&line, config, nothing_saved, &values);
                    text_buffer lines{};
                    append_value_lines(lines, values);
                    std::printf("model %u %s %zu\n", model_seed,
                                std::strcmp(lines.text, bench_values) == 0 ? "right" : "wrong",
                                undetected_reads(line, station).size());
                }
                std::fflush(stdout);
                std::_Exit(0);
            },
            std::chrono::seconds(600));
        std::istringstream in(child.output);
        std::string line;
        std::uint32_t last = next;
        bool any = false;
        while (std::getline(in, line)) {
            unsigned seed = 0, undetected = 0;
            char word[8] = {};
            if (std::sscanf(line.c_str(), "model %u %7s %u", &seed, word, &undetected) < 2)
                continue;
            any = true;
            last = seed;
            counts.wrong += std::strcmp(word, "wrong") == 0;
            counts.limit += std::strcmp(word, "limit") == 0;
            counts.undetected += undetected > 0;
        }
        if (!any) {
            std::fprintf(stderr, "fault_soak: the in-memory runs stopped at seed %u\n", next);
            break;
        }
        next = last + 1;
    }
    return counts;
}

// ---- The rate the checksum lets through --------------------------------------

double binomial(int n, int k) {
    double c = 1;
    for (int i = 1; i <= k; ++i)
        c = c * (n - k + i) / i;
    return c;
}

// For one read of `count` bytes with every answer byte garbled with
// probability p, given that the host accepts it (which needs its five
// acknowledgements intact): the chance that its data are wrong. Of the
// count + 1 bytes of data and sum, k are garbled, each by a difference
// spread evenly over 1..255; the read passes when the differences cancel
// modulo 256, which for k differences has the chance a(k) = (1 - a(k-1)) /
// 255, a(1) = 0. Also the chance that 50 tries all fail.
struct read_chances {
    double wrong_given_accepted;
    double retry_limit;
};

read_chances chances_of_read(int count, double p) {
    const int bytes = count + 1;
    double clean = std::pow(1 - p, bytes), undetected = 0, a = 0;
    for (int k = 1; k <= bytes; ++k) {
        if (k > 1)
            undetected += binomial(bytes, k) * std::pow(p, k) * std::pow(1 - p, bytes - k) * a;
        a = (1 - a) / 255;
    }
    const double accepted = std::pow(1 - p, 5) * (clean + undetected);
    return {undetected / (clean + undetected), std::pow(1 - accepted, 50)};
}

// Per run, from the counts of the run's reads: the chance of at least one
// accepted wrong read, and of a run ended by the retry limit.
read_chances chances_of_run(const std::vector<int> &counts, double p) {
    double all_right = 1, no_limit = 1;
    for (const int count : counts) {
        const read_chances read = chances_of_read(count, p);
        all_right *= 1 - read.wrong_given_accepted;
        no_limit *= 1 - read.retry_limit;
    }
    return {1 - all_right, 1 - no_limit};
}

// ---- The soak ---------------------------------------------------------------

struct settings {
    int runs = 200;
    int jobs = 0;
    std::vector<double> probabilities = {0.01, 0.05, 0.2};
    std::uint32_t seed = 1;
    int model_runs = 20000;
    bool quick = false;
};

[[noreturn]] void usage_error() {
    std::fputs(usage, stderr);
    std::exit(2);
}

settings parse(int argc, char **argv) {
    settings chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error();
            return argv[++i];
        };
        if (flag == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (flag == "--quick") {
            chosen.quick = true;
            chosen.runs = 20;
            chosen.probabilities = {0.01, 0.05};
            chosen.model_runs = 0;
        } else if (flag == "--runs") {
            chosen.runs = std::atoi(value().c_str());
        } else if (flag == "--jobs") {
            chosen.jobs = std::atoi(value().c_str());
        } else if (flag == "--seed") {
            chosen.seed = static_cast<std::uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (flag == "--model-runs") {
            chosen.model_runs = std::atoi(value().c_str());
        } else if (flag == "--p") {
            chosen.probabilities.clear();
            std::istringstream list(value());
            std::string item;
            while (std::getline(list, item, ','))
                chosen.probabilities.push_back(std::atof(item.c_str()));
        } else {
            usage_error();
        }
    }
    if (chosen.runs < 1 || chosen.probabilities.empty()) usage_error();
    for (const double p : chosen.probabilities)
        if (!(p > 0 && p < 1)) usage_error();
    if (chosen.jobs <= 0)
        chosen.jobs =
            static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    return chosen;
}

// Runs soak_run for every (p, seed) on `jobs` threads.
std::vector<run_record> run_all(const std::vector<std::pair<double, std::uint32_t>> &work,
                                int jobs) {
    std::vector<run_record> records(work.size());
    for_each_parallel(work.size(), jobs,
                      [&](std::size_t i) { records[i] = soak_run(work[i].first, work[i].second); });
    return records;
}

std::vector<int> read_counts(const std::string &transfers) {
    std::vector<int> counts;
    std::istringstream in(transfers);
    std::string line;
    while (std::getline(in, line)) {
        unsigned address = 0;
        int count = 0;
        if (std::sscanf(line.c_str(), "read 0x%x %d", &address, &count) == 2)
            counts.push_back(count);
    }
    return counts;
}

// The first differing line of two value texts, as "To 18.2 -> To 18.3".
std::string difference(const std::string &right, const std::string &wrong) {
    std::istringstream a(right), b(wrong);
    std::string x, y, text;
    while (std::getline(a, x) && std::getline(b, y))
        if (x != y) text += (text.empty() ? "" : ", ") + x + " -> " + y;
    return text;
}

// Prints a complete run's wrong values and what the replay found; true
// when the replay put them down to the checksum: it gave the same bytes
// and end, and an accepted read of bytes that differ from the station's.
bool report_wrong_value(const run_record &run, const replay_result &again, bool same) {
    const bool explained = same && !again.undetected.empty();
    std::printf("%s at p %g seed %u: %s\n",
                explained ? "wrong value, undetectable (checksum agrees)"
                          : "WRONG VALUE, NOT EXPLAINED",
                run.p, run.seed, difference(bench_values, run.values).c_str());
    for (const std::string &read : again.undetected)
        std::printf("    %s\n", read.c_str());
    std::printf("    reproduce: fault_soak --p %g --seed %u --runs 1 --model-runs 0\n", run.p,
                run.seed);
    return explained;
}

} // namespace

int main(int argc, char **argv) {
    const settings chosen = parse(argc, argv);

    // The configuration fetchtarn reads: the defaults, and a device.
    temp_folder scratch;
    const std::string config_path = scratch.write("replay.conf", "SERIAL_DEVICE /dev/null\n");
    config_record config;
    get_configuration(&config, config_path.c_str());

    // The fault-free reference: its time, taken as many at a time as the
    // soak's runs so that both see the same load, and its reads (whose byte
    // counts set the rate the checksum lets through).
    std::vector<std::pair<double, std::uint32_t>> reference_work(
        static_cast<std::size_t>(3 * chosen.jobs), {0.0, 0});
    const std::vector<run_record> reference = run_all(reference_work, chosen.jobs);
    std::vector<double> reference_seconds;
    for (const run_record &run : reference) {
        if (run.end != outcome::complete || transfer_lines(run.log) != full_run_reads) {
            std::fprintf(stderr, "fault_soak: the fault-free run failed: %s\n%s", run.why.c_str(),
                         run.log.c_str());
            return 1;
        }
        reference_seconds.push_back(run.seconds);
    }
    const double fault_free = median(reference_seconds);
    const std::vector<int> counts = read_counts(full_run_reads);

    std::vector<std::pair<double, std::uint32_t>> work;
    for (const double p : chosen.probabilities)
        for (int i = 0; i < chosen.runs; ++i)
            work.push_back({p, chosen.seed + static_cast<std::uint32_t>(i)});
    const double started = monotonic_seconds();
    const std::vector<run_record> records = run_all(work, chosen.jobs);
    const double soak_seconds = monotonic_seconds() - started;

    int failures = 0;
    std::printf("fault soak: %d full runs per probability against tarnsim --garble P (unpaced),"
                " %d at a time, seeds %u to %u; fault-free run %.1f ms (median of %zu)\n\n",
                chosen.runs, chosen.jobs, chosen.seed,
                chosen.seed + static_cast<std::uint32_t>(chosen.runs) - 1, fault_free * 1e3,
                reference_seconds.size());

    struct summary {
        int complete = 0, wrong = 0, limit = 0, invalid = 0, reproduced = 0;
        std::vector<double> ratios, owed;
    };
    std::map<double, summary> by_p;
    for (const run_record &run : records) {
        summary &s = by_p[run.p];
        s.ratios.push_back(run.seconds / fault_free);
        if (run.end == outcome::invalid) {
            ++s.invalid;
            ++failures;
            std::printf("FAULT at p %g seed %u: %s\n", run.p, run.seed, run.why.c_str());
            continue;
        }
        // The replay must end as the run did, with the same bytes and transfers.
        const replay_result again = replay(run.p, run.seed, config);
        const bool same = again.status == run.status && again.log == run.log &&
                          (run.status != 0 || again.values == run.values);
        s.reproduced += same;
        // What the faults must cost: the fault-free run and the time-outs
        // and pauses that the replay's virtual clock counted.
        s.owed.push_back(run.seconds / (fault_free + again.waited));
        if (run.end == outcome::complete) {
            ++s.complete;
        } else if (run.end == outcome::retry_limit) {
            ++s.limit;
        } else {
            ++s.wrong;
            if (!report_wrong_value(run, again, same) || chosen.quick) ++failures;
        }
        if (!same)
            std::printf("replay differs at p %g seed %u (status %d, in memory %d)\n", run.p,
                        run.seed, run.status, again.status);
    }

    // The soak's own check of the checksum's blind spot, whatever the
    // seeds above gave: the first seed at which the in-memory station
    // lets a wrong value through must do the same to fetchtarn through
    // tarnsim, and be put down to the checksum.
    constexpr double blind_p = 0.2;
    std::uint32_t blind_seed = 0;
    for (std::uint32_t seed = 2000000; seed < 2005000 && blind_seed == 0; ++seed) {
        const replay_result run = replay(blind_p, seed, config);
        if (run.status == 0 && run.values != bench_values) blind_seed = seed;
    }
    std::printf("\nchecksum blind spot: ");
    const run_record blind = blind_seed ? soak_run(blind_p, blind_seed) : run_record{};
    if (blind.end != outcome::wrong_values) {
        std::printf("NOT SHOWN: seed %u at p %g did not give fetchtarn a wrong value%s\n",
                    blind_seed, blind_p, blind.why.c_str());
        ++failures;
    } else {
        const replay_result again = replay(blind_p, blind_seed, config);
        const bool same =
            again.status == blind.status && again.log == blind.log && again.values == blind.values;
        if (!report_wrong_value(blind, again, same)) ++failures;
    }

    // The same runs, many more of them, on the in-memory station alone.
    std::map<double, model_counts> model;
    for (const double p : chosen.probabilities)
        if (chosen.model_runs > 0) model[p] = model_runs(p, 1000000, chosen.model_runs, config);

    std::printf("\n%-6s %5s %9s %8s %6s %7s %11s %12s %11s %10s %10s\n", "p", "runs", "complete",
                "limit", "WRONG", "invalid", "replayed", "wrong exp.", "limit exp.", "wall/free",
                "wall/owed");
    for (const double p : chosen.probabilities) {
        const summary &s = by_p[p];
        const read_chances expected = chances_of_run(counts, p);
        std::printf("%-6g %5d %9d %8d %6d %7d %6d/%-4d %12.3f %11.3f %10.2f %10.3f\n", p,
                    chosen.runs, s.complete, s.limit, s.wrong, s.invalid, s.reproduced,
                    chosen.runs - s.invalid, expected.wrong_given_accepted * chosen.runs,
                    expected.retry_limit * chosen.runs, median(s.ratios), median(s.owed));
    }
    std::printf("\ncomplete: every value right; limit: ended by the retry limit as it must;"
                " WRONG: complete with a wrong\nvalue; invalid: any other end (a fault);"
                " replayed: the in-memory station gave the same\nbytes, transfers and end;"
                " exp.: expected count from the checksum's odds; wall/free: median\nwall time"
                " over the fault-free run's; wall/owed: over the fault-free run's plus the"
                " time-outs\nand pauses the faults force (175 ms for each lost answer)."
                " Soak took %.0f s.\n",
                soak_seconds);
    if (chosen.model_runs > 0) {
        std::printf("\nin-memory station, %d runs per probability (seeds from 1000000):\n",
                    chosen.model_runs);
        for (const double p : chosen.probabilities) {
            const read_chances expected = chances_of_run(counts, p);
            const model_counts &m = model[p];
            const double runs = chosen.model_runs;
            std::printf("  p %-5g accepted wrong bytes in %5d runs (%.5f per run, expected %.5f);"
                        " wrong values in %d (%.5f)\n"
                        "          retry limit in %d (%.5f per run, expected %.5f)\n",
                        p, m.undetected, m.undetected / runs, expected.wrong_given_accepted,
                        m.wrong, m.wrong / runs, m.limit, m.limit / runs, expected.retry_limit);
        }
    }
    std::printf("\n%s\n", failures == 0 ? "fault soak passed" : "fault soak FAILED");
    return failures == 0 ? 0 : 1;
}
