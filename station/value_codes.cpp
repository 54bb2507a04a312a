#include "station/value_codes.h"

#include "station/memory_map.h"

int nibble_at(const unsigned char *data, int offset) {
    const unsigned char byte = data[offset / 2];
    return (offset % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
}

unsigned plain_number(const unsigned char *data, int offset, int count) {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value * 16 + static_cast<unsigned>(nibble_at(data, offset + i));
    return value;
}

// Sums `count` decimal digits from the lowest; a nibble above 9 keeps its
// plain value in its place, as the station's own arithmetic does.
static long decimal_digits(const unsigned char *data, int offset, int count) {
    long value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value * 10 + nibble_at(data, offset + i);
    return value;
}

double temperature_code(const unsigned char *data, int offset) {
    return static_cast<double>(decimal_digits(data, offset + 2, 2)) +
           nibble_at(data, offset + 1) / 10.0 + nibble_at(data, offset) / 100.0 - 30.0;
}

int humidity_code(const unsigned char *data, int offset) {
    return static_cast<int>(decimal_digits(data, offset, 2));
}

double pressure_code(const unsigned char *data, int offset) {
    return static_cast<double>(decimal_digits(data, offset + 1, 4)) +
           nibble_at(data, offset) / 10.0;
}

double rain_code(const unsigned char *data, int offset) {
    return static_cast<double>(decimal_digits(data, offset + 2, 4)) +
           nibble_at(data, offset + 1) / 10.0 + nibble_at(data, offset) / 100.0;
}

void timestamp_code(const unsigned char *data, int offset, timestamp_record *time) {
    time->minute = static_cast<int>(decimal_digits(data, offset, 2));
    time->hour = static_cast<int>(decimal_digits(data, offset + 2, 2));
    time->day = static_cast<int>(decimal_digits(data, offset + 4, 2));
    time->month = static_cast<int>(decimal_digits(data, offset + 6, 2));
    time->year = 2000 + static_cast<int>(decimal_digits(data, offset + 8, 2));
}

double wind_minmax_code(const unsigned char *data, int offset) {
    return plain_number(data, offset, 4) / 360.0;
}

wind_code_fields wind_code(const unsigned char *data, int offset) {
    namespace wind = station_map::wind_layout;
    return {nibble_at(data, offset + wind::status), nibble_at(data, offset + wind::ignored),
            plain_number(data, offset + wind::count, wind::count_nibbles),
            nibble_at(data, offset + wind::direction)};
}

bool wind_count_valid(unsigned count, wind_low_byte low_byte_ff) {
    if (low_byte_ff == wind_low_byte::refused && (count & 0xFF) == 0xFF) return false;
    return count < wind_count_limit;
}

double wind_count_ms(unsigned count) {
    return count / 10.0;
}

namespace {
constexpr int pair_nibbles = station_map::history_record_layout::pair_nibbles;
constexpr unsigned pressure_wrap = 5022; // the highest pressure kept without its thousands
} // namespace

void temperature_pair_code(const unsigned char *data, int offset, double *indoor, double *outdoor) {
    const unsigned pair = plain_number(data, offset, pair_nibbles);
    *indoor = (pair % 1000) / 10.0 - 30.0;
    *outdoor = (pair / 1000) / 10.0 - 30.0;
}

void pressure_pair_code(const unsigned char *data, int offset, double *pressure, int *humidity) {
    const unsigned pair = plain_number(data, offset, pair_nibbles);
    const unsigned x = pair % 10000;
    *pressure = x <= pressure_wrap ? 1000.0 + x / 10.0 : x / 10.0;
    *humidity = static_cast<int>(pair / 10000);
}

double rain_count_code(const unsigned char *data, int offset) {
    constexpr double mm_per_count = 0.518;
    return plain_number(data, offset, station_map::history_record_layout::count_nibbles) *
           mm_per_count;
}

double direction_degrees(int nibble) {
    return nibble * 22.5;
}

double temperature_in_unit(double celsius, int temperature_unit) {
    return temperature_unit != 0 ? celsius * 9.0 / 5.0 + 32.0 : celsius;
}

namespace {
const char *const tendency_words[] = {"Steady", "Rising", "Falling"};
const char *const forecast_words[] = {"Rainy", "Cloudy", "Sunny"};
const char *const unknown_word = "Unknown";
} // namespace

const char *tendency_word(int nibble) {
    return (nibble >= 0 && nibble < 3) ? tendency_words[nibble] : unknown_word;
}

const char *forecast_word(int nibble) {
    return (nibble >= 0 && nibble < 3) ? forecast_words[nibble] : unknown_word;
}
