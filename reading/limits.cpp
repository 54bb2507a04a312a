/*
 * Checks a reading against its limits by way of two tables, whose entries tie a configuration name
 * to one member of the limits and one of the reading. find_limit searches the tables by name and
 * hands back a limit the caller can change; apply_limits walks the same tables over a copy of the
 * reading. An entry added to a table therefore takes part in both.
 */
#include "reading/limits.h"

#include <cstdio>

namespace {

// One limited value: its configuration name, its limit and its place in
// the reading.
template <typename Value> struct limited {
    const char *name;
    // Pointers to members, not to objects, let one constant table serve whichever limits and
    // reading are passed in.
    value_limit reading_limits::*limit;
    std::optional<Value> station_reading::*value;
};

const limited<double> limited_numbers[] = {
    {"INDOOR_TEMPERATURE", &reading_limits::indoor_temperature,
     &station_reading::indoor_temperature},
    {"OUTDOOR_TEMPERATURE", &reading_limits::outdoor_temperature,
     &station_reading::outdoor_temperature},
    {"DEWPOINT", &reading_limits::dewpoint, &station_reading::dewpoint},
    {"WINDCHILL", &reading_limits::windchill, &station_reading::windchill},
    {"WIND_SPEED", &reading_limits::wind_speed, &station_reading::wind_speed},
    {"RAIN_1H", &reading_limits::rain_1h, &station_reading::rain_1h},
    {"RAIN_24H", &reading_limits::rain_24h, &station_reading::rain_24h},
    {"RELATIVE_PRESSURE", &reading_limits::relative_pressure, &station_reading::relative_pressure},
    {"ABSOLUTE_PRESSURE", &reading_limits::absolute_pressure, &station_reading::absolute_pressure},
};

// Humidities need their own table because the member pointer's type includes std::optional<int>.
const limited<int> limited_whole_numbers[] = {
    {"INDOOR_HUMIDITY", &reading_limits::indoor_humidity, &station_reading::indoor_humidity},
    {"OUTDOOR_HUMIDITY", &reading_limits::outdoor_humidity, &station_reading::outdoor_humidity},
};

std::string lower_case(const char *name) {
    std::string text = name;
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

template <typename Value, std::size_t count>
void remove_broken(station_reading &reading, const reading_limits &limits,
                   const limited<Value> (&table)[count], std::vector<std::string> &broken) {
    for (const auto &entry : table) {
        std::optional<Value> &value = reading.*entry.value;
        const value_limit &limit = limits.*entry.limit;
        // Both bounds belong to the range: with 1 to 100, a humidity of 100 stays and 0 goes. A
        // NaN fails both comparisons and is removed too. An empty value is skipped without a line.
        if (!value || (*value >= limit.low && *value <= limit.high)) continue;
        char line[160];
        std::snprintf(line, sizeof line, "%s %g is outside its limit %g to %g",
                      lower_case(entry.name).c_str(), static_cast<double>(*value), limit.low,
                      limit.high);
        broken.emplace_back(line);
        // The value is emptied last, since the message above still reads it.
        value.reset();
    }
}

} // namespace

value_limit *find_limit(reading_limits &limits, const std::string &name) {
    for (const auto &entry : limited_numbers)
        if (name == entry.name) return &(limits.*entry.limit);
    for (const auto &entry : limited_whole_numbers)
        if (name == entry.name) return &(limits.*entry.limit);
    return nullptr;
}

station_reading apply_limits(const station_reading &reading, const reading_limits &limits,
                             std::vector<std::string> &broken) {
    // Fields without a table entry, such as rain_total, are carried over unchecked.
    station_reading kept = reading;
    remove_broken(kept, limits, limited_numbers, broken);
    remove_broken(kept, limits, limited_whole_numbers, broken);
    // A direction without its speed is no wind reading.
    if (!kept.wind_speed) kept.wind_direction.reset();
    return kept;
}
