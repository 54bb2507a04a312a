// confirm_soak: `skytarn now --json` against a station whose answers are
// garbled.
//
// tarnsim --garble P changes each answer byte with probability P, seeded.
// The reading confirms its reads once the line needs a retry: a read is
// taken again until two successful reads agree, at most five times, and a
// value that never agrees is left out (null, named on standard error). For
// every P the soak makes runs against a tarnsim of its own with a seed of
// its own and holds each run's object against the fault-free one: every
// value printed must be the station's. A run may end by the retry limit
// (status 1, "read_safe() error" or "Could not reset", nothing printed), or
// complete with values missing; never with a wrong value, a hang or a
// signal.
//
// On a clean line the reading exchanges exactly the bytes of its planned
// reads, the same as without confirmation: the soak checks tarnsim's count.
//
//   confirm_soak [--runs N] [--jobs J] [--p P,...]
//   confirm_soak --quick    (CI: 25 runs at 0.05 and 0.2)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_support.h"
#include "e2e/tarnsim_process.h"
#include "platform/serial_line.h"
#include "reading/acquire.h"

#ifndef SKYTARN_PATH
#error "SKYTARN_PATH must name the skytarn executable"
#endif

namespace {

const char usage[] = "usage: confirm_soak [--runs N] [--jobs J] [--p P[,P...]]\n"
                     "       confirm_soak --quick\n"
                     "skytarn now --json against tarnsim --garble P (no pacing), N runs per\n"
                     "probability (default 500 at 0.01, 0.05, 0.2 and 0.3), J at a time\n"
                     "(default 8), seeds 1 to N. --quick: 25 runs at 0.05 and 0.2.\n"
                     "Exit status 0 when no run printed a wrong value or ended otherwise than\n"
                     "complete or by the retry limit, 1 otherwise.\n";

constexpr double run_limit_seconds = 300;

enum class outcome { complete, missing, wrong, retry_limit, invalid };

struct run_result {
    outcome end = outcome::invalid;
    double seconds = 0;
    int missing_values = 0;
    std::string why;
};

struct skytarn_run {
    int status = -1;
    double seconds = 0;
    std::string out, err, log;
};

skytarn_run run_now(const std::vector<std::string> &flags) {
    tarnsim_process sim(bench_image, flags);
    const std::filesystem::path work = sim.folder().path() / "work";
    std::filesystem::create_directory(work);
    write_file_text(work / "station.conf", "SERIAL_DEVICE " + sim.device() + "\n");
    started_program run(work, sim.folder().path(),
                        {SKYTARN_PATH, "-c", (work / "station.conf").string(), "now", "--json"});
    skytarn_run result;
    result.status = run.wait(run_limit_seconds);
    result.seconds = run.seconds();
    result.out = run.out();
    result.err = run.err();
    sim.stop();
    result.log = sim.log();
    return result;
}

// The values of an object without its time.
nlohmann::json values_of(const std::string &text) {
    nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_object()) object.erase("time");
    return object;
}

run_result judge(const skytarn_run &run, const nlohmann::json &clean) {
    run_result result;
    result.seconds = run.seconds;
    auto invalid = [&](const std::string &why) {
        result.end = outcome::invalid;
        result.why = why + ", status " + std::to_string(run.status) + "\nstdout:\n" + run.out +
                     "stderr:\n" + run.err;
        return result;
    };
    if (run.status == -1) return invalid("hang");
    if (run.status >= 128) return invalid("ended by a signal");
    if (run.status == fatal_exit_status) {
        const bool read_failed = run.err.rfind("read_safe() error", 0) == 0 && run.out.empty();
        const bool reset_failed = run.out == "\nCould not reset\n";
        if (!read_failed && !reset_failed) return invalid("status 1 without a retry-limit message");
        result.end = outcome::retry_limit;
        return result;
    }
    if (run.status != 0) return invalid("unexpected status");
    const nlohmann::json values = values_of(run.out);
    if (!values.is_object()) return invalid("no JSON object");
    bool wrong = false;
    for (auto it = clean.begin(); it != clean.end(); ++it) {
        if (!values.contains(it.key())) return invalid("no key " + it.key());
        const nlohmann::json &value = values[it.key()];
        if (value.is_null() && !it.value().is_null()) {
            ++result.missing_values;
            if (run.err.empty()) return invalid("a value left out without a word on stderr");
        } else if (value != it.value()) {
            wrong = true;
            result.why += it.key() + ": " + value.dump() + " for " + it.value().dump() + "\n";
        }
    }
    result.end = wrong                   ? outcome::wrong
                 : result.missing_values ? outcome::missing
                                         : outcome::complete;
    if (result.end == outcome::complete && !run.err.empty())
        return invalid("a complete run wrote on stderr");
    return result;
}

std::vector<double> parse_probabilities(const char *text) {
    std::vector<double> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(std::atof(item.c_str()));
    return out;
}

} // namespace

int main(int argc, char **argv) {
    int runs = 500, jobs = 8;
    std::vector<double> probabilities = {0.01, 0.05, 0.2, 0.3};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            jobs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--p") == 0 && i + 1 < argc) {
            probabilities = parse_probabilities(argv[++i]);
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            runs = 25;
            probabilities = {0.05, 0.2};
        } else {
            std::fputs(usage, std::strcmp(argv[i], "--help") == 0 ? stdout : stderr);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (runs < 1 || jobs < 1) {
        std::fputs(usage, stderr);
        return 2;
    }

    // The fault-free runs: the values, the bytes and the time to hold the
    // others against.
    std::vector<double> clean_seconds;
    nlohmann::json clean;
    long clean_bytes = 0;
    for (int i = 0; i < 5; ++i) {
        const skytarn_run run = run_now({});
        if (run.status != 0 || !run.err.empty()) {
            std::fprintf(stderr, "confirm_soak: skytarn now failed on a clean line:\n%s%s",
                         run.out.c_str(), run.err.c_str());
            return 1;
        }
        clean = values_of(run.out);
        clean_bytes = read_wire_totals(run.log).bytes();
        clean_seconds.push_back(run.seconds);
    }
    const long planned_bytes = plan_cost(plan_reads(reading_ranges()));
    bool fault = clean_bytes != planned_bytes;
    std::printf("clean line: %ld bytes exchanged, %ld planned without confirmation: %s\n",
                clean_bytes, planned_bytes, clean_bytes == planned_bytes ? "equal" : "DIFFERENT");
    const double clean_wall = median(clean_seconds);
    std::printf("fault-free run: %.1f ms (median of 5)\n\n", clean_wall * 1e3);
    std::printf("%-6s %6s %9s %13s %15s %12s %7s %8s %12s\n", "P", "runs", "complete",
                "with missing", "values missing", "retry limit", "WRONG", "invalid",
                "wall / clean");

    std::mutex report;
    for (const double p : probabilities) {
        char probability[32];
        std::snprintf(probability, sizeof probability, "%g", p);
        std::vector<run_result> results(static_cast<std::size_t>(runs));
        for_each_parallel(results.size(), jobs, [&](std::size_t i) {
            const skytarn_run run =
                run_now({"--garble", probability, "--seed", std::to_string(i + 1)});
            results[i] = judge(run, clean);
            if (results[i].end == outcome::wrong || results[i].end == outcome::invalid) {
                std::lock_guard<std::mutex> lock(report);
                std::fprintf(stderr, "P %g seed %zu: %s\n", p, i + 1, results[i].why.c_str());
            }
        });
        int counts[5] = {}, missing_values = 0;
        std::vector<double> seconds;
        for (const run_result &r : results) {
            ++counts[static_cast<int>(r.end)];
            missing_values += r.missing_values;
            if (r.end == outcome::complete || r.end == outcome::missing)
                seconds.push_back(r.seconds);
        }
        fault = fault || counts[static_cast<int>(outcome::wrong)] > 0 ||
                counts[static_cast<int>(outcome::invalid)] > 0;
        std::printf(
            "%-6g %6d %9d %13d %15d %12d %7d %8d %12.2f\n", p, runs,
            counts[static_cast<int>(outcome::complete)], counts[static_cast<int>(outcome::missing)],
            missing_values, counts[static_cast<int>(outcome::retry_limit)],
            counts[static_cast<int>(outcome::wrong)], counts[static_cast<int>(outcome::invalid)],
            seconds.empty() ? 0.0 : median(seconds) / clean_wall);
        std::fflush(stdout);
    }
    return fault ? 1 : 0;
}
