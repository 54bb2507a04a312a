// Image entries for the station's history log: its info block and its
// records by value, one by one or many alike.
//
//   history info interval 30 countdown 12 at 2026-12-22 13:30 first 5 second 0
//   history 3 indoor 21.5 outdoor 5.2 pressure 1013.5 indoor-humidity 45
//             outdoor-humidity 80 rain-count 2 wind 3.4 direction 225
//   history fill 0 175 indoor 21.0 outdoor -2.0 ... (the same keywords)
//
// (an entry is one line; the record above is split here only to fit.)
// Each part is a keyword and its words, in any order, each once.
#include <cstddef>
#include <vector>

#include "sim/history_encoder.h"
#include "sim/station_image.h"
#include "sim/value_encoders.h"
#include "station/memory_map.h"

namespace {

constexpr int record_count = station_map::history_record_count;

struct keyword {
    const char *name;
    std::size_t words; // after the keyword
    bool required;
};

// Reads keyword groups from arguments[start] on. found[k] receives the
// index of the first word after keyword k, or 0 when the keyword is absent.
bool keyword_groups(const image_arguments &arguments, std::size_t start,
                    const std::vector<keyword> &keywords, std::vector<std::size_t> &found,
                    std::string &error) {
    found.assign(keywords.size(), 0);
    for (std::size_t at = start; at < arguments.size();) {
        std::size_t k = 0;
        while (k < keywords.size() && arguments[at] != keywords[k].name)
            ++k;
        if (k == keywords.size()) {
            error = "'" + arguments[at] + "' is not one of its keywords";
            return false;
        }
        if (found[k] != 0) {
            error = std::string(keywords[k].name) + " is given twice";
            return false;
        }
        if (at + keywords[k].words >= arguments.size()) {
            error = std::string(keywords[k].name) + " wants " + std::to_string(keywords[k].words) +
                    (keywords[k].words == 1 ? " word" : " words") + " after it";
            return false;
        }
        found[k] = at + 1;
        at += 1 + keywords[k].words;
    }
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        if (keywords[k].required && found[k] == 0) {
            error = std::string(keywords[k].name) + " is missing";
            return false;
        }
    }
    return true;
}

// A number of at most one decimal from `lowest` to `highest`.
bool tenths_number(const std::string &word, double lowest, double highest, const char *range,
                   double *value, std::string &error) {
    long long tenths = 0;
    if (!image_number(word, value, error)) return false;
    if (!fixed_point(*value, 1, &tenths) || *value < lowest || *value > highest) {
        error = "'" + word + "' is not " + range + " with at most one decimal";
        return false;
    }
    return true;
}

bool whole_number(const std::string &word, long lowest, long highest, int *value,
                  std::string &error) {
    long number = 0;
    if (!image_integer(word, lowest, highest, &number, error)) return false;
    *value = static_cast<int>(number);
    return true;
}

// The values of a record, from "KEYWORD VALUE" pairs starting at `start`.
// The ranges are those of the record's packing: indoor temperature in three
// digits, outdoor temperature and the indoor humidity within 20 bits,
// pressure within 502.3 to 1502.2 hPa, counts within 12 bits.
bool record_fields(const image_arguments &arguments, std::size_t start,
                   history_record_fields &fields, std::string &error) {
    static const std::vector<keyword> keywords = {
        {"indoor", 1, true},
        {"outdoor", 1, true},
        {"pressure", 1, true},
        {"indoor-humidity", 1, true},
        {"outdoor-humidity", 1, true},
        {"rain-count", 1, true},
        {"wind", 1, true},
        {"direction", 1, true},
    };
    std::vector<std::size_t> at;
    if (!keyword_groups(arguments, start, keywords, at, error)) return false;
    double indoor = 0, outdoor = 0, pressure = 0, wind = 0;
    int humidity_indoor = 0, humidity_outdoor = 0, rain_count = 0, wind_count = 0, direction = 0;
    if (!tenths_number(arguments[at[0]], -30.0, 69.9, "-30.0 to 69.9", &indoor, error) ||
        !tenths_number(arguments[at[1]], -30.0, 74.7, "-30.0 to 74.7", &outdoor, error) ||
        !tenths_number(arguments[at[2]], 502.3, 1502.2, "502.3 to 1502.2", &pressure, error) ||
        !whole_number(arguments[at[3]], 0, 100, &humidity_indoor, error) ||
        !whole_number(arguments[at[4]], 0, 100, &humidity_outdoor, error) ||
        !whole_number(arguments[at[5]], 0, 0xFFF, &rain_count, error) ||
        !image_number(arguments[at[6]], &wind, error) ||
        !image_direction(arguments[at[7]], &direction, error))
        return false;
    if (!wind_speed_count(wind, &wind_count)) {
        error = "wind '" + arguments[at[6]] + "' is not 0.0 to 409.5 m/s with at most one decimal";
        return false;
    }
    fields.temperature_pair = history_temperature_pair(indoor, outdoor);
    fields.pressure_pair = history_pressure_pair(pressure, humidity_indoor);
    fields.humidity_outdoor = humidity_outdoor;
    fields.rain_count = static_cast<std::uint32_t>(rain_count);
    fields.wind_count = static_cast<std::uint32_t>(wind_count);
    fields.wind_direction = direction;
    return true;
}

// "history INDEX KEYWORD VALUE ...".
bool record_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    int index = 0;
    history_record_fields fields;
    if (arguments.empty()) {
        error = "wants a record index and its values";
        return false;
    }
    if (!whole_number(arguments[0], 0, record_count - 1, &index, error) ||
        !record_fields(arguments, 1, fields, error))
        return false;
    put_history_record(station, index, fields);
    return true;
}

// "history fill FIRST COUNT KEYWORD VALUE ...": COUNT records alike from
// FIRST on, the ring wrapping after record 174.
bool fill_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    int first = 0, count = 0;
    history_record_fields fields;
    if (arguments.size() < 2) {
        error = "wants FIRST, COUNT and the values";
        return false;
    }
    if (!whole_number(arguments[0], 0, record_count - 1, &first, error) ||
        !whole_number(arguments[1], 1, record_count, &count, error) ||
        !record_fields(arguments, 2, fields, error))
        return false;
    for (int i = 0; i < count; ++i)
        put_history_record(station, (first + i) % record_count, fields);
    return true;
}

// "history info interval N countdown N at YYYY-MM-DD HH:MM [first B] [second B]".
bool info_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    static const std::vector<keyword> keywords = {
        {"interval", 1, true}, {"countdown", 1, true}, {"at", 2, true},
        {"first", 1, false},   {"second", 1, false},
    };
    std::vector<std::size_t> at;
    history_info_fields fields;
    if (!keyword_groups(arguments, 0, keywords, at, error) ||
        !whole_number(arguments[at[0]], 1, 4096, &fields.interval, error) ||
        !whole_number(arguments[at[1]], 1, 4096, &fields.countdown, error) ||
        !image_time(arguments[at[2]], arguments[at[2] + 1], &fields.time, error) ||
        (at[3] != 0 && !whole_number(arguments[at[3]], 0, 255, &fields.first_byte, error)) ||
        (at[4] != 0 && !whole_number(arguments[at[4]], 0, 255, &fields.second_byte, error)))
        return false;
    put_history_info(station, fields);
    return true;
}

// The values of a record, in the usage of both record entries.
#define HISTORY_RECORD_USAGE                                                                       \
    "indoor DEGREES_C outdoor DEGREES_C pressure HPA indoor-humidity PERCENT "                     \
    "outdoor-humidity PERCENT rain-count COUNT wind M_PER_S direction DEGREES"

const image_entry history[] = {
    {"history", "INDEX " HISTORY_RECORD_USAGE, record_entry},
    {"history fill", "FIRST COUNT " HISTORY_RECORD_USAGE, fill_entry},
    {"history info", "interval N countdown N at YYYY-MM-DD HH:MM [first BYTE] [second BYTE]",
     info_entry},
};

#undef HISTORY_RECORD_USAGE

} // namespace

const image_entry_table history_entries = {history, sizeof history / sizeof history[0]};
