#include "station/value_codes.h"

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

double direction_degrees(int nibble) { return nibble * 22.5; }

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
