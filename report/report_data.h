// What the weather page shows, gathered from the weather log: the latest
// reading, the day's lowest and highest values, the last 24 hours reading by
// reading, the last 7 days as hourly means, and the rain as hourly and daily
// sums. Everything stays in the reading's metric units and UTC times; the
// page converts.
//
// The log is asked for the last 7 days only (plus the hour before, for the
// first rain difference), so the cost follows what is plotted, not how long
// the log is.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "reading/reading.h"
#include "store/reading_store.h"

// The values of a reading that are plotted and have a low and a high of the
// day.
enum class report_value {
    outdoor_temperature,
    indoor_temperature,
    dewpoint,
    windchill,
    outdoor_humidity,
    indoor_humidity,
    relative_pressure,
    absolute_pressure,
    wind_speed,
};
constexpr std::size_t report_value_count = 9;

// The value `which` of `reading`, when it holds one.
std::optional<double> value_of(const station_reading &reading, report_value which);

struct value_extreme {
    double value = 0;
    std::time_t time = 0; // the first reading that had it
};

struct value_extremes {
    std::optional<value_extreme> low;
    std::optional<value_extreme> high;
};

// Rain in one hour or one day; empty when the log holds no rain total in it.
struct rain_bar {
    std::time_t start = 0;
    std::optional<double> millimetres;
};

constexpr int report_day_hours = 24;
constexpr int report_week_hours = 7 * 24;
constexpr int report_week_days = 7;

struct report_data {
    std::time_t now = 0;
    // The readings with a time in the last 7 days' range.
    std::size_t week_readings = 0;
    // Set only when the week holds no reading: whether the log holds none
    // at all (rather than none as recent).
    bool log_empty = false;
    // The newest reading up to `now`.
    std::optional<station_reading> latest;
    // The readings of the last 24 hours, in time order. Where readings are
    // missing (the time to the next is 1.5 of the usual interval or more),
    // a reading with no values stands between them, so that a line drawn
    // through the values breaks there.
    std::vector<station_reading> day;
    // The last 168 local clock hours, the current one last: each is the mean
    // of the readings in it (time: the hour's start; wind direction: the
    // direction of the mean wind vector), with no values when it holds none.
    std::vector<station_reading> week_hours;
    // Rain from the differences of rain_total between readings (a counter
    // that goes down is taken as reset and adds nothing): the last 24 local
    // clock hours and the last 7 local days, the current one last.
    std::vector<rain_bar> day_rain;
    std::vector<rain_bar> week_rain;
    // The lows and highs since local midnight, indexed by report_value.
    std::array<value_extremes, report_value_count> today;
};

// Gathers the page's data for `station` as of `now`. Fails with the store's
// message when a query fails.
store_result gather_report_data(reading_store &store, const std::string &station, std::time_t now,
                                report_data &data);
