// Image entries for the current values: the temperatures, humidities, rain
// and pressures of the fetch run's reads, the wind with its status, the
// tendency and forecast, and raw nibble runs.
//
//   outdoor temperature -3.5
//   wind 4.2 292.5
//   wind speed-count 510 direction 90     # an invalid speed
//   tendency Rising
//   nibbles 0x346 5 4 1 5
#include <cstdint>
#include <string>
#include <vector>

#include "sim/station_image.h"
#include "sim/value_encoders.h"
#include "station/memory_map.h"
#include "station/value_codes.h"

namespace {

// An entry of one value code of `nibbles` nibbles at `address`, its one
// argument read by `parse`.
template <int address, int nibbles,
          bool (*parse)(const std::string &, std::uint8_t *, std::string &)>
bool code_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    // The code is built in a local buffer and reaches the station only after the argument count
    // and the value have passed, so a refused entry leaves the memory as it was.
    std::uint8_t code[nibbles];
    if (!image_argument_count(arguments, 1, error) || !parse(arguments[0], code, error))
        return false;
    put_nibbles(station, address, code, nibbles);
    return true;
}

// These templates fix the width and the parser for one kind of quantity, leaving the address to
// the table row. The width must match what the parser writes, as it sizes the buffer that the
// parser fills.
template <int address>
constexpr auto temperature_entry = code_entry<address, temperature_code_nibbles, image_temperature>;
template <int address>
constexpr auto humidity_entry = code_entry<address, humidity_code_nibbles, image_humidity>;
template <int address>
constexpr auto rain_entry = code_entry<address, rain_code_nibbles, image_rain>;
template <int address>
constexpr auto pressure_entry = code_entry<address, pressure_code_nibbles, image_pressure>;

// Status, speed count and direction are written together as one code, so a wind given by value
// also replaces the status that an earlier "wind invalid" left.
bool put_wind(station_model &station, int status, int count, int direction) {
    std::uint8_t code[wind_code_nibbles];
    if (!encode_wind(status, count, direction, code)) return false;
    put_nibbles(station, station_map::wind, code, wind_code_nibbles);
    return true;
}

// "wind SPEED DIRECTION", "wind invalid" or
// "wind speed-count COUNT direction DIRECTION".
bool wind_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    // Only the exact word "invalid" is taken here; a lone number, as in "wind 4.2", goes on to the
    // argument count below and is refused there.
    if (arguments.size() == 1 && arguments[0] == "invalid") {
        // Only the status nibble: whatever speed and direction the image
        // gave stay in place, as a station's would.
        station.set_nibble(station_map::wind, 1);
        return true;
    }
    int direction = 0;
    // The emptiness test must come before arguments[0] is read. An entry without arguments falls
    // through to the count check of the plain form.
    if (!arguments.empty() && arguments[0] == "speed-count") {
        long count = 0;
        if (arguments.size() != 4 || arguments[2] != "direction") {
            error = "wants speed-count COUNT direction DEGREES";
            return false;
        }
        // Any 12-bit count, 0 to 4095, is accepted and the status stays 0. This form can therefore
        // store a count that the plain form refuses, such as 510.
        if (!image_integer(arguments[1], 0, 0xFFF, &count, error) ||
            !image_direction(arguments[3], &direction, error))
            return false;
        return put_wind(station, 0, static_cast<int>(count), direction);
    }
    double speed = 0;
    int count = 0;
    if (!image_argument_count(arguments, 2, error) || !image_number(arguments[0], &speed, error) ||
        !image_direction(arguments[1], &direction, error))
        return false;
    // The count is in tenths of m/s, so 4.2 becomes 42. wind_speed_count also serves the history
    // records, whose range is wider, so the limit for a valid current wind has to be checked here
    // as well.
    if (!wind_speed_count(speed, &count) || count > wind_valid_count_limit) {
        error = "speed " + image_quoted(arguments[0]) +
                " is not 0.0 to 50.9 m/s with at most one decimal (an invalid speed is "
                "'wind speed-count COUNT direction DEGREES')";
        return false;
    }
    return put_wind(station, 0, count, direction);
}

// index_of and word_of must number the same words alike, because the index found is the very
// nibble stored. The error message asks for words 0, 1 and 2, so the template suits sets of three
// words.
template <int address, int (*index_of)(const char *), const char *(*word_of)(int)>
bool word_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    if (!image_argument_count(arguments, 1, error)) return false;
    const int index = index_of(arguments[0].c_str());
    if (index < 0) {
        error = image_quoted(arguments[0]) + " is not one of " + word_of(0) + ", " + word_of(1) +
                ", " + word_of(2);
        return false;
    }
    station.set_nibble(address, index);
    return true;
}

// "nibbles ADDRESS D D D ...": one hexadecimal digit per nibble.
bool nibbles_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    int address = 0;
    // Having at least two arguments also means that the count below, which leaves out the address,
    // is 1 or more.
    if (arguments.size() < 2) {
        error = "wants an address and at least one nibble";
        return false;
    }
    if (!image_address(arguments[0], &address, error)) return false;
    const std::size_t count = arguments.size() - 1;
    // The sum is the address just past the run, so it may equal the memory size: two nibbles from
    // 0xFFFE end at 0xFFFF and fit, three do not.
    if (address + count > static_cast<std::size_t>(station_model::memory_size)) {
        error = std::to_string(count) + " nibbles from " + arguments[0] + " run past 0xFFFF";
        return false;
    }
    std::vector<std::uint8_t> values;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A word that is not exactly one character long, such as "12" or "0x5", becomes -1 and is
        // refused along with characters that are no hexadecimal digit.
        const int digit = arguments[i].size() == 1 ? image_hex_digit(arguments[i][0]) : -1;
        if (digit < 0) {
            error =
                "nibble " + image_quoted(arguments[i]) + " is not one hexadecimal digit (0-9, A-F)";
            return false;
        }
        // The digits are collected first and written after the loop, so a bad digit late in the
        // line leaves no half-written run.
        values.push_back(static_cast<std::uint8_t>(digit));
    }
    put_nibbles(station, address, values.data(), static_cast<int>(values.size()));
    return true;
}

// Forecast and tendency are neighbouring nibbles, the forecast at the lower address. Each entry
// sets its own nibble and leaves the other alone.
constexpr int forecast_nibble = station_map::tendency_forecast;
constexpr int tendency_nibble = station_map::tendency_forecast + 1;

// Each row holds the entry's words, its usage text and its handler. Rows for the same kind of
// quantity differ only in the address given to the template, so a wrong address here would
// silently write another value's nibbles.
const image_entry current_values[] = {
    {"indoor temperature", "DEGREES_C", temperature_entry<station_map::temperature_indoor>},
    {"outdoor temperature", "DEGREES_C", temperature_entry<station_map::temperature_outdoor>},
    {"dewpoint", "DEGREES_C", temperature_entry<station_map::dewpoint>},
    {"windchill", "DEGREES_C", temperature_entry<station_map::windchill>},
    {"indoor humidity", "PERCENT", humidity_entry<station_map::humidity_indoor>},
    {"outdoor humidity", "PERCENT", humidity_entry<station_map::humidity_outdoor>},
    {"wind", "M_PER_S DEGREES | invalid | speed-count COUNT direction DEGREES", wind_entry},
    {"rain 1h", "MM", rain_entry<station_map::rain_1h>},
    {"rain 24h", "MM", rain_entry<station_map::rain_24h>},
    {"rain total", "MM", rain_entry<station_map::rain_total>},
    {"relative pressure", "HPA", pressure_entry<station_map::rel_pressure>},
    {"absolute pressure", "HPA", pressure_entry<station_map::abs_pressure>},
    {"tendency", "Steady|Rising|Falling",
     word_entry<tendency_nibble, tendency_index, tendency_word>},
    {"forecast", "Rainy|Cloudy|Sunny", word_entry<forecast_nibble, forecast_index, forecast_word>},
    {"nibbles", "ADDRESS HEX_DIGIT...", nibbles_entry},
};

} // namespace

// The length is computed from the array, so a new row needs no change here.
const image_entry_table current_value_entries = {current_values,
                                                 sizeof current_values / sizeof current_values[0]};
