/*
 * Turns image text into nibbles of a station_model, and such a memory back into text. The loader
 * cuts the comment from a line, splits the rest into words, picks the entry whose name covers the
 * most leading words and hands the remaining words to its handler. The image_* helpers parse those
 * words for handlers such as the ones in record_entries, and put_nibbles stores the resulting
 * codes. An error text travels the other way: a helper or handler words it, the loader adds the
 * entry's name, usage and line number, and the file loader puts the path in front.
 */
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
    // The digit count refuses a lone "-" or ".", and the last test refuses "5.". A number may
    // start with its point: ".5" passes.
    return digits > 0 && word.back() != '.';
}

} // namespace

std::string image_quoted(const std::string &word) {
    return "'" + word + "'";
}

int image_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool image_number(const std::string &word, double *value, std::string &error) {
    if (!is_decimal(word)) {
        error = image_quoted(word) + " is not a decimal number";
        return false;
    }
    *value = std::strtod(word.c_str(), nullptr);
    return true;
}

bool image_integer(const std::string &word, long lowest, long highest, long *value,
                   std::string &error) {
    // is_decimal lets a point through, and strtol would silently stop at it, so "12.5" has to be
    // refused here. A leading sign is accepted.
    const bool digits_only =
        !word.empty() && word.find('.') == std::string::npos && is_decimal(word);
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    const long parsed = digits_only ? std::strtol(word.c_str(), nullptr, 10) : 0;
    if (!digits_only || errno == ERANGE || parsed < lowest || parsed > highest) {
        error = image_quoted(word) + " is not a whole number from " + std::to_string(lowest) +
                " to " + std::to_string(highest);
        return false;
    }
    *value = parsed;
    return true;
}

bool image_address(const std::string &word, int *address, std::string &error) {
    int value = 0;
    // Three to six characters leave one to four digits after the prefix, so the value cannot
    // exceed 0xFFFF. "0x346" builds up as 3, 52, 838.
    bool good =
        word.size() > 2 && word.size() <= 6 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    for (std::size_t i = 2; good && i < word.size(); ++i) {
        const int digit = image_hex_digit(word[i]);
        good = digit >= 0;
        // A bad digit adds -1 here, but the loop then ends and the value is dropped.
        value = value * 16 + digit;
    }
    if (!good) {
        error = image_quoted(word) + " is not a nibble address (0x0 to 0xFFFF)";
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
    // There are two ways to fail, each with its own message: the word is no decimal number, or it
    // is one that `encode` refuses. `encode` does the range check as well as the conversion.
    double value = 0;
    if (!image_number(word, &value, error)) return false;
    if (!encode(value, code)) {
        error = image_quoted(word) + " is not " + range;
        return false;
    }
    return true;
}

// "YYYY-MM-DD" or "HH:MM": fields of exactly `widths` digits, with
// `separator` between them.
bool digit_fields(const std::string &word, const std::vector<int> &widths, char separator,
                  std::vector<int> &fields) {
    // `at` moves through the word once, across all fields. With widths {2, 2} and ':', "06:10"
    // gives 6 and 10, while "6:10" fails because the second character is not a digit.
    std::size_t at = 0;
    fields.clear();
    for (std::size_t k = 0; k < widths.size(); ++k) {
        // The length is tested before the character is read, and the increment steps over the
        // separator.
        if (k > 0 && (at >= word.size() || word[at++] != separator)) return false;
        int value = 0;
        for (int d = 0; d < widths[k]; ++d, ++at) {
            if (at >= word.size() || word[at] < '0' || word[at] > '9') return false;
            value = value * 10 + (word[at] - '0');
        }
        fields.push_back(value);
    }
    // Characters left over after the last field make the word invalid, as in "06:100".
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
    // Only whole percentages are taken: even "45.0" is refused, because image_integer allows no
    // point.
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
        error = "direction " + image_quoted(word) + " is not a multiple of 22.5 from 0 to 337.5";
        return false;
    }
    return true;
}

bool image_time(const std::string &date, const std::string &time, timestamp_record *record,
                std::string &error) {
    std::vector<int> day, clock;
    if (!digit_fields(date, {4, 2, 2}, '-', day) || !digit_fields(time, {2, 2}, ':', clock)) {
        error = image_quoted(date + " " + time) + " is not a time YYYY-MM-DD HH:MM";
        return false;
    }
    // The record is filled from the minute up to the year, the reverse of the written order:
    // "2026-12-22 06:10" becomes {10, 6, 22, 12, 2026}.
    const timestamp_record parsed{clock[1], clock[0], day[2], day[1], day[0]};
    // This code is thrown away; encoding serves here as the range check. The caller's record is
    // written only after it succeeds.
    std::uint8_t code[timestamp_code_nibbles];
    if (!encode_timestamp(parsed, code)) {
        error = image_quoted(date + " " + time) +
                " is not a time from 2000-01-01 00:00 to 2099-12-31 23:59";
        return false;
    }
    *record = parsed;
    return true;
}

bool image_timestamp(const std::string &date, const std::string &time, std::uint8_t *code,
                     std::string &error) {
    timestamp_record record{};
    // image_time hands back only the record, so the code is made a second time here, from values
    // that have already been encoded once.
    return image_time(date, time, &record, error) && encode_timestamp(record, code);
}

// ---- The loader ---------------------------------------------------------------

namespace {

const image_entry_table *const image_entry_tables[] = {&current_value_entries, &record_entries,
                                                       &history_entries};

std::vector<std::string> words_of(const std::string &text) {
    std::vector<std::string> words;
    // Extraction splits at any white space, so tabs work as blanks do and the carriage return of a
    // CRLF line end vanishes.
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The number of words of `name` when `words` starts with them, else 0.
std::size_t name_match(const char *name, const std::vector<std::string> &words) {
    const std::vector<std::string> name_words = words_of(name);
    // A name longer than the line cannot match, and the comparison below relies on this to stay
    // inside `words`.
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
            // For "outdoor temperature min -3.1" the name "outdoor temperature" scores 2 and
            // "outdoor temperature min" scores 3, so the latter wins whatever the table order.
            // Among equal scores the first one found stays, and a score of 0 never counts, which
            // leaves the result null for an unknown name.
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
    // The count advances in the loop header, so blank and comment lines skipped by `continue` are
    // still numbered.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t comment = line.find('#');
        // Cut before splitting, or the words of a trailing comment would reach the handler as
        // arguments.
        if (comment != std::string::npos) line.erase(comment);
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        std::size_t name_words = 0;
        const image_entry *entry = find_entry(words, &name_words);
        if (!entry) {
            error = {number, "unknown entry " + image_quoted(words[0])};
            return false;
        }
        // This may be empty; checking the number of arguments is the handler's task.
        const image_arguments arguments(words.begin() + static_cast<long>(name_words), words.end());
        std::string message;
        if (!entry->apply(station, arguments, message)) {
            // A "clock" line with one argument gives "clock: wants 2 arguments, not 1 (usage:
            // clock YYYY-MM-DD HH:MM)".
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
    // An empty file inserts no characters and sets the fail bit of `text`, but str() still returns
    // an empty string, which loads as an image without entries.
    text << file.rdbuf();
    image_error error;
    if (!load_station_image(text.str(), station, error)) {
        message = path + ":" + std::to_string(error.line) + ": " + error.message;
        return false;
    }
    return true;
}

void write_station_image(std::ostream &out, const station_model &station) {
    // The loops below read whole runs, so memory_size has to be a multiple of this.
    constexpr int per_line = 32;
    const auto &memory = station.memory();
    out << "# station memory: every nibble not listed here is 0\n";
    for (int start = 0; start < station_model::memory_size; start += per_line) {
        bool any = false;
        for (int i = 0; i < per_line; ++i)
            any = any || memory[start + i] != 0;
        // A skipped run is not cleared on loading, so the image restores the same memory only in a
        // station whose skipped nibbles are already 0.
        if (!any) continue;
        char address[16];
        // Four digits with the "0x" prefix is a form that image_address accepts; the second run
        // starts at 0x0020.
        std::snprintf(address, sizeof address, "0x%04X", start);
        out << "nibbles " << address;
        // Each nibble is a word of its own, hence the blank before it. The mask keeps the index
        // within the sixteen digits.
        for (int i = 0; i < per_line; ++i)
            out << ' ' << "0123456789ABCDEF"[memory[start + i] & 0x0F];
        out << '\n';
    }
}
