/*
 * Turns figures, times and history records into the text of the key lines. The formatting
 * functions only return strings, and history_record_line builds its ten figures from them;
 * print_line writes a finished value with its key. named_unless_present is the one that writes to
 * standard error, so its notice stays out of the figures.
 */
#include "cli/format.h"

#include <cmath>

std::string format_number(double value, int decimals) {
    // printf writes "-nan" for some NaNs; a figure that is no number is one
    // word, whatever produced it.
    if (std::isnan(value)) return "nan";
    char text[64];
    int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // snprintf returns the length the full text needs, so 64 or more means it was cut: 1e70 with
    // one decimal needs 73 characters and comes out as 1.0e+70 instead.
    if (length < 0 || length >= static_cast<int>(sizeof text)) {
        // Only magnitudes past 1e50 reach this; the station's codes cannot.
        std::snprintf(text, sizeof text, "%.*e", decimals, value);
    }
    return text;
}

std::string format_time(const timestamp_record &time, char separator) {
    char text[64];
    // The widths are minimums, so longer fields push the text out; five ints of 11 characters and
    // four separators still fit.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d", static_cast<int>(time.year),
                  static_cast<int>(time.month), static_cast<int>(time.day), separator,
                  static_cast<int>(time.hour), static_cast<int>(time.minute));
    return text;
}

void print_line(std::FILE *out, const char *key, const std::string &value) {
    std::fprintf(out, "%s %s\n", key, value.c_str());
}

std::string history_record_line(int index, const history_values &values) {
    std::string line = "Record " + std::to_string(index);
    auto add = [&line](const char *key, const std::string &value) {
        line += ' ';
        line += key;
        line += ' ';
        line += value;
    };
    add("Ti", format_number(values.temperature_indoor, temperature_decimals));
    add("To", format_number(values.temperature_outdoor, temperature_decimals));
    add("P", format_number(values.pressure, pressure_decimals));
    add("RHi", std::to_string(values.humidity_indoor));
    add("RHo", std::to_string(values.humidity_outdoor));
    // Two decimals round the rain here: 1.036 prints as 1.04.
    add("R", format_number(values.rain, rain_decimals));
    add("WS", format_number(values.wind_speed, wind_decimals));
    add("DIR", format_number(values.wind_direction, wind_decimals));
    add("DP", format_number(values.dewpoint, temperature_decimals));
    add("WC", format_number(values.windchill, temperature_decimals));
    return line;
}

// Hands is_present back, so a caller can report and branch in one test.
bool named_unless_present(bool is_present, const char *key) {
    if (!is_present)
        std::fprintf(stderr, "%s: no two reads agreed on a noisy line: left out\n", key);
    return is_present;
}
