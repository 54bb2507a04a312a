// The weather page's cost against the length of the log: the page made from
// a log of a year of five-minute readings (105,120 rows) and from a log of
// one week, each timed over several runs. The page reads only its week, so
// the ratio of the medians should stay near 1 (target: at most 1.2).
//
//   report_bench [RUNS]     (default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "report/generated_log.h"
#include "report/make_report.h"
#include "report/metric_config.h"
#include "report/test_log.h"

namespace {

constexpr std::time_t now = 1718452800; // 2024-06-15 12:00 UTC
constexpr std::time_t week = 7 * 86400;

// Fills a new log at `path` with five-minute readings back from `now`
// over `span` seconds, in batches of a week.
std::unique_ptr<reading_store> filled_log(const std::filesystem::path &path, std::time_t span,
                                          std::size_t &rows) {
    std::string error;
    std::unique_ptr<reading_store> log = open_test_log(path, error);
    if (!log) {
        std::fprintf(stderr, "report_bench: %s\n", error.c_str());
        std::exit(1);
    }
    rows = 0;
    for (std::time_t start = now - span + 300; start <= now; start += week) {
        const std::vector<station_reading> batch =
            generated_readings(start, std::min(start + week - 300, now), 0, 0);
        rows += batch.size();
        const store_result stored = log->store("bench", batch);
        if (!stored.ok) {
            std::fprintf(stderr, "report_bench: %s\n", stored.message.c_str());
            std::exit(1);
        }
    }
    return log;
}

double median_seconds(reading_store &log, const config_record &config,
                      const std::filesystem::path &site, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const store_result made = make_report(log, "bench", config, now, site.string());
        const auto end = std::chrono::steady_clock::now();
        if (!made.ok) {
            std::fprintf(stderr, "report_bench: %s\n", made.message.c_str());
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::random_device seed;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("skytarn-report-bench-" + std::to_string(seed()));
    std::filesystem::create_directories(folder);
    const config_record config = metric_config();

    std::size_t week_rows = 0;
    std::size_t year_rows = 0;
    const std::unique_ptr<reading_store> week_log = filled_log(folder / "week.db", week, week_rows);
    const std::unique_ptr<reading_store> year_log =
        filled_log(folder / "year.db", 365 * 86400, year_rows);

    // One run of each first, so that neither pays for a cold cache alone.
    median_seconds(*week_log, config, folder / "site", 1);
    median_seconds(*year_log, config, folder / "site", 1);
    const double week_time = median_seconds(*week_log, config, folder / "site", runs);
    const double year_time = median_seconds(*year_log, config, folder / "site", runs);
    std::printf("week log: %zu rows, page in %.2f ms (median of %d)\n", week_rows, week_time * 1000,
                runs);
    std::printf("year log: %zu rows, page in %.2f ms (median of %d)\n", year_rows, year_time * 1000,
                runs);
    std::printf("year / week: %.2f (target <= 1.2)\n", year_time / week_time);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return year_time / week_time <= 1.2 ? 0 : 1;
}
