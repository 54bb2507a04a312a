#include "sim/station_image.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "sim/value_encoders.h"
#include "station/memory_map.h"
#include "station/value_codes.h"

// ---- Helpers for entry handlers ---------------------------------------------

namespace {

// A plain decimal number: an optional sign, digits, and at most one point
// with digits after it. strtod alone would also take "inf", "1e3" or hex.
bool is_decimal(const std::string &word) {
    std::size_t i = (!word.empty() && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < word.size(); ++i) {
        if (word[i] >= '0' && word[i] <= '9')
            ++digits;
        else if (word[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits > 0 && word.back() != '.';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string quoted(const std::string &word) {
    return "'" + word + "'";
}

} // namespace

bool image_number(const std::string &word, double *value, std::string &error) {
    if (!is_decimal(word)) {
        error = quoted(word) + " is not a decimal number";
        return false;
    }
    *value = std::strtod(word.c_str(), nullptr);
    return true;
}

bool image_integer(const std::string &word, long lowest, long highest, long *value,
                   std::string &error) {
    const bool digits_only =
        !word.empty() && word.find('.') == std::string::npos && is_decimal(word);
    errno = 0;
    const long parsed = digits_only ? std::strtol(word.c_str(), nullptr, 10) : 0;
    if (!digits_only || errno == ERANGE || parsed < lowest || parsed > highest) {
        error = quoted(word) + " is not a whole number from " + std::to_string(lowest) + " to " +
                std::to_string(highest);
        return false;
    }
    *value = parsed;
    return true;
}

bool image_address(const std::string &word, int *address, std::string &error) {
    int value = 0;
    bool good =
        word.size() > 2 && word.size() <= 6 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    for (std::size_t i = 2; good && i < word.size(); ++i) {
        const int digit = hex_digit(word[i]);
        good = digit >= 0;
        value = value * 16 + digit;
    }
    if (!good) {
        error = quoted(word) + " is not a nibble address (0x0 to 0xFFFF)";
        return false;
    }
    *address = value;
    return true;
}

void put_nibbles(station_model &station, int address, const std::uint8_t *nibbles, int count) {
    for (int i = 0; i < count; ++i)
        station.set_nibble(address + i, nibbles[i]);
}

// ---- Values of one or two words ------------------------------------------------

namespace {

// The word as a number that `encode` takes; `range` tells what it must be.
bool encoded_number(const std::string &word, bool (*encode)(double, std::uint8_t *),
                    const char *range, std::uint8_t *code, std::string &error) {
    double value = 0;
    if (!image_number(word, &value, error)) return false;
    if (!encode(value, code)) {
        error = quoted(word) + " is not " + range;
        return false;
    }
    return true;
}

// "YYYY-MM-DD" or "HH:MM": fields of exactly `widths` digits, with
// `separator` between them.
bool digit_fields(const std::string &word, const std::vector<int> &widths, char separator,
                  std::vector<int> &fields) {
    std::size_t at = 0;
    fields.clear();
    for (std::size_t k = 0; k < widths.size(); ++k) {
        if (k > 0 && (at >= word.size() || word[at++] != separator)) return false;
        int value = 0;
        for (int d = 0; d < widths[k]; ++d, ++at) {
            if (at >= word.size() || word[at] < '0' || word[at] > '9') return false;
            value = value * 10 + (word[at] - '0');
        }
        fields.push_back(value);
    }
    return at == word.size();
}

} // namespace

bool image_argument_count(const image_arguments &arguments, std::size_t count, std::string &error) {
    if (arguments.size() == count) return true;
    error = "wants " + std::to_string(count) + (count == 1 ? " argument" : " arguments") +
            ", not " + std::to_string(arguments.size());
    return false;
}

bool image_temperature(const std::string &word, std::uint8_t *code, std::string &error) {
    return encoded_number(word, encode_temperature, "-30.00 to 69.99 with at most two decimals",
                          code, error);
}

bool image_humidity(const std::string &word, std::uint8_t *code, std::string &error) {
    long percent = 0;
    if (!image_integer(word, 0, 99, &percent, error)) return false;
    return encode_humidity(static_cast<int>(percent), code);
}

bool image_pressure(const std::string &word, std::uint8_t *code, std::string &error) {
    return encoded_number(word, encode_pressure, "0.0 to 9999.9 with at most one decimal", code,
                          error);
}

bool image_rain(const std::string &word, std::uint8_t *code, std::string &error) {
    return encoded_number(word, encode_rain, "0.00 to 9999.99 with at most two decimals", code,
                          error);
}

bool image_direction(const std::string &word, int *nibble, std::string &error) {
    double degrees = 0;
    if (!image_number(word, &degrees, error)) return false;
    if (!direction_nibble(degrees, nibble)) {
        error = "direction " + quoted(word) + " is not a multiple of 22.5 from 0 to 337.5";
        return false;
    }
    return true;
}

bool image_time(const std::string &date, const std::string &time, timestamp_record *record,
                std::string &error) {
    std::vector<int> day, clock;
    if (!digit_fields(date, {4, 2, 2}, '-', day) || !digit_fields(time, {2, 2}, ':', clock)) {
        error = quoted(date + " " + time) + " is not a time YYYY-MM-DD HH:MM";
        return false;
    }
    const timestamp_record parsed{clock[1], clock[0], day[2], day[1], day[0]};
    std::uint8_t code[timestamp_code_nibbles];
    if (!encode_timestamp(parsed, code)) {
        error =
            quoted(date + " " + time) + " is not a time from 2000-01-01 00:00 to 2099-12-31 23:59";
        return false;
    }
    *record = parsed;
    return true;
}

bool image_timestamp(const std::string &date, const std::string &time, std::uint8_t *code,
                     std::string &error) {
    timestamp_record record{};
    return image_time(date, time, &record, error) && encode_timestamp(record, code);
}

// ---- Current values ---------------------------------------------------------

namespace {

// An entry of one value code of `nibbles` nibbles at `address`, its one
// argument read by `parse`.
template <int address, int nibbles,
          bool (*parse)(const std::string &, std::uint8_t *, std::string &)>
bool code_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    std::uint8_t code[nibbles];
    if (!image_argument_count(arguments, 1, error) || !parse(arguments[0], code, error))
        return false;
    put_nibbles(station, address, code, nibbles);
    return true;
}

template <int address>
constexpr auto temperature_entry = code_entry<address, temperature_code_nibbles, image_temperature>;
template <int address>
constexpr auto humidity_entry = code_entry<address, humidity_code_nibbles, image_humidity>;
template <int address>
constexpr auto rain_entry = code_entry<address, rain_code_nibbles, image_rain>;
template <int address>
constexpr auto pressure_entry = code_entry<address, pressure_code_nibbles, image_pressure>;

bool put_wind(station_model &station, int status, int count, int direction) {
    std::uint8_t code[wind_code_nibbles];
    if (!encode_wind(status, count, direction, code)) return false;
    put_nibbles(station, station_map::wind, code, wind_code_nibbles);
    return true;
}

// "wind SPEED DIRECTION", "wind invalid" or
// "wind speed-count COUNT direction DIRECTION".
bool wind_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    if (arguments.size() == 1 && arguments[0] == "invalid") {
        // Only the status nibble: whatever speed and direction the image
        // gave stay in place, as a station's would.
        station.set_nibble(station_map::wind, 1);
        return true;
    }
    int direction = 0;
    if (!arguments.empty() && arguments[0] == "speed-count") {
        long count = 0;
        if (arguments.size() != 4 || arguments[2] != "direction") {
            error = "wants speed-count COUNT direction DEGREES";
            return false;
        }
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
    if (!wind_speed_count(speed, &count) || count > wind_valid_count_limit) {
        error = "speed " + quoted(arguments[0]) +
                " is not 0.0 to 50.9 m/s with at most one decimal (an invalid speed is "
                "'wind speed-count COUNT direction DEGREES')";
        return false;
    }
    return put_wind(station, 0, count, direction);
}

template <int address, int (*index_of)(const char *), const char *(*word_of)(int)>
bool word_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    if (!image_argument_count(arguments, 1, error)) return false;
    const int index = index_of(arguments[0].c_str());
    if (index < 0) {
        error = quoted(arguments[0]) + " is not one of " + word_of(0) + ", " + word_of(1) + ", " +
                word_of(2);
        return false;
    }
    station.set_nibble(address, index);
    return true;
}

// "nibbles ADDRESS D D D ...": one hexadecimal digit per nibble.
bool nibbles_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    int address = 0;
    if (arguments.size() < 2) {
        error = "wants an address and at least one nibble";
        return false;
    }
    if (!image_address(arguments[0], &address, error)) return false;
    const std::size_t count = arguments.size() - 1;
    if (address + count > static_cast<std::size_t>(station_model::memory_size)) {
        error = std::to_string(count) + " nibbles from " + arguments[0] + " run past 0xFFFF";
        return false;
    }
    std::vector<std::uint8_t> values;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const int digit = arguments[i].size() == 1 ? hex_digit(arguments[i][0]) : -1;
        if (digit < 0) {
            error = "nibble " + quoted(arguments[i]) + " is not one hexadecimal digit (0-9, A-F)";
            return false;
        }
        values.push_back(static_cast<std::uint8_t>(digit));
    }
    put_nibbles(station, address, values.data(), static_cast<int>(values.size()));
    return true;
}

constexpr int forecast_nibble = station_map::tendency_forecast;
constexpr int tendency_nibble = station_map::tendency_forecast + 1;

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

const image_entry_table current_value_entries = {current_values,
                                                 sizeof current_values / sizeof current_values[0]};

// ---- The loader ---------------------------------------------------------------

namespace {

const image_entry_table *const image_entry_tables[] = {&current_value_entries, &record_entries,
                                                       &history_entries};

std::vector<std::string> words_of(const std::string &text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The number of words of `name` when `words` starts with them, else 0.
std::size_t name_match(const char *name, const std::vector<std::string> &words) {
    const std::vector<std::string> name_words = words_of(name);
    if (name_words.size() > words.size()) return 0;
    for (std::size_t i = 0; i < name_words.size(); ++i)
        if (name_words[i] != words[i]) return 0;
    return name_words.size();
}

const image_entry *find_entry(const std::vector<std::string> &words, std::size_t *name_words) {
    const image_entry *best = nullptr;
    *name_words = 0;
    for (const image_entry_table *table : image_entry_tables)
        for (std::size_t i = 0; i < table->count; ++i) {
            const std::size_t matched = name_match(table->entries[i].name, words);
            if (matched > *name_words) {
                *name_words = matched;
                best = &table->entries[i];
            }
        }
    return best;
}

} // namespace

bool load_station_image(const std::string &text, station_model &station, image_error &error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        std::size_t name_words = 0;
        const image_entry *entry = find_entry(words, &name_words);
        if (!entry) {
            error = {number, "unknown entry " + quoted(words[0])};
            return false;
        }
        const image_arguments arguments(words.begin() + static_cast<long>(name_words), words.end());
        std::string message;
        if (!entry->apply(station, arguments, message)) {
            error = {number, std::string(entry->name) + ": " + message + " (usage: " + entry->name +
                                 " " + entry->usage + ")"};
            return false;
        }
    }
    return true;
}

bool load_station_image_file(const std::string &path, station_model &station,
                             std::string &message) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        message = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    image_error error;
    if (!load_station_image(text.str(), station, error)) {
        message = path + ":" + std::to_string(error.line) + ": " + error.message;
        return false;
    }
    return true;
}

void write_station_image(std::ostream &out, const station_model &station) {
    constexpr int per_line = 32;
    const auto &memory = station.memory();
    out << "# station memory: every nibble not listed here is 0\n";
    for (int start = 0; start < station_model::memory_size; start += per_line) {
        bool any = false;
        for (int i = 0; i < per_line; ++i)
            any = any || memory[start + i] != 0;
        if (!any) continue;
        char address[16];
        std::snprintf(address, sizeof address, "0x%04X", start);
        out << "nibbles " << address;
        for (int i = 0; i < per_line; ++i)
            out << ' ' << "0123456789ABCDEF"[memory[start + i] & 0x0F];
        out << '\n';
    }
}
