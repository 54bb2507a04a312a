// The reading's values as the columns of the weather log's table: `station`
// and `time` (Unix seconds, UTC) make the primary key, then one column per
// value, NULL where the value is missing. The server backends map the values'
// three kinds (real, integer, text) to their own column types and bindings.
#pragma once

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
