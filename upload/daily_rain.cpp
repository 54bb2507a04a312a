#include "upload/daily_rain.h"

#include "store/reading_store.h"

std::time_t local_midnight(std::time_t time) {
    std::tm day{};
    localtime_r(&time, &day);
    day.tm_hour = 0;
    day.tm_min = 0;
    day.tm_sec = 0;
    // Let mktime find whether summer time holds at midnight.
    day.tm_isdst = -1;
    return std::mktime(&day);
}

namespace {

// The rain total of the last (or the first) reading with one in [since, until).
std::optional<double> rain_total_in(reading_store &log, const std::string &station,
                                    std::time_t since, std::time_t until, bool last,
                                    std::string &error) {
    std::optional<double> found;
    const store_result result =
        log.for_each(station, since, until, [&](const station_reading &reading) {
            if (reading.rain_total) found = reading.rain_total;
            return last || !found;
        });
    if (!result.ok) {
        error = result.message;
        return std::nullopt;
    }
    return found;
}

} // namespace

std::optional<double> rain_since_midnight(reading_store &log, const std::string &station,
                                          const station_reading &now, std::string &error) {
    if (!now.rain_total) return std::nullopt;
    const std::time_t midnight = local_midnight(now.time);
    // Less than an hour older than midnight: one second later than an hour.
    std::optional<double> base =
        rain_total_in(log, station, midnight - day_start_window_seconds + 1, midnight, true, error);
    if (!error.empty()) return std::nullopt;
    if (!base) base = rain_total_in(log, station, midnight, now.time + 1, false, error);
    if (!base || !error.empty() || *now.rain_total < *base) return std::nullopt;
    return *now.rain_total - *base;
}
