// The reading's values as the columns of the weather log's table: `station`
// and `time` (Unix seconds, UTC) make the primary key, then one column per
// value, NULL where the value is missing. The server backends map the values'
// three kinds (real, integer, text) to their own column types and bindings.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "reading/reading.h"
#include "store/reading_columns.h"

// Calls `visit(name, value)` for each value of `reading` in column order;
// `value` is a std::optional<double>, a std::optional<int> or a std::string
// (empty: missing), const when `reading` is.
template <typename Reading, typename Visit>
void visit_value_columns(Reading &reading, Visit &&visit) {
    visit("indoor_temperature", reading.indoor_temperature);
    visit("outdoor_temperature", reading.outdoor_temperature);
    visit("dewpoint", reading.dewpoint);
    visit("windchill", reading.windchill);
    visit("indoor_humidity", reading.indoor_humidity);
    visit("outdoor_humidity", reading.outdoor_humidity);
    visit("wind_speed", reading.wind_speed);
    visit("wind_direction", reading.wind_direction);
    visit("rain_1h", reading.rain_1h);
    visit("rain_24h", reading.rain_24h);
    visit("rain_total", reading.rain_total);
    visit("relative_pressure", reading.relative_pressure);
    visit("absolute_pressure", reading.absolute_pressure);
    visit("tendency", reading.tendency);
    visit("forecast", reading.forecast);
}

// `reading` as every backend keeps it: each number at the station's
// resolution (temperatures and rain to 0.01, wind and pressure to 0.1),
// the double nearest to its decimal figure rather than the binary noise of
// its decoding; a value that is not a finite number is missing.
inline station_reading stored_figures(const station_reading &reading) {
    station_reading row = reading;
    const auto keep = [](std::optional<double> &value, int places) {
        if (!value) return;
        if (!std::isfinite(*value)) {
            value.reset();
            return;
        }
        const double scale = places == 2 ? 100.0 : 10.0;
        value = std::round(*value * scale) / scale;
    };
    keep(row.indoor_temperature, 2);
    keep(row.outdoor_temperature, 2);
    keep(row.dewpoint, 2);
    keep(row.windchill, 2);
    keep(row.wind_speed, 1);
    keep(row.wind_direction, 1);
    keep(row.rain_1h, 2);
    keep(row.rain_24h, 2);
    keep(row.rain_total, 2);
    keep(row.relative_pressure, 1);
    keep(row.absolute_pressure, 1);
    return row;
}

// "station, time, indoor_temperature, ..., forecast".
inline std::string reading_column_list() {
    std::string list;
    for (const char *name : reading_column_names)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// `create_table`'s column definitions, with `types` giving the column type
// of each kind: `types(std::optional<double>{})`, `types(std::optional<int>{})`,
// `types(std::string{})`.
template <typename Types>
std::string reading_column_definitions(const std::string &station_type,
                                       const std::string &time_type, Types &&types) {
    std::string definitions =
        "station " + station_type + " NOT NULL, time " + time_type + " NOT NULL";
    const station_reading none;
    visit_value_columns(none, [&](const char *name, const auto &value) {
        definitions += std::string(", ") + name + " " + types(value);
    });
    return definitions + ", PRIMARY KEY (station, time)";
}
