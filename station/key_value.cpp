#include "station/key_value.h"

#include <climits>
#include <cstdlib>

static bool is_line_end(int c) {
    return c == '\n' || c == '\r';
}

static bool is_gap(int c) {
    return c == ' ' || c == '\t' || is_line_end(c);
}

file_handle open_for_reading(const char *path) {
    return open_regular_file(path, link_rule::any_owner).file;
}

template <typename Keep> bool line_reader::read_line(Keep keep) {
    int c = std::getc(file_);
    if (!started_) {
        started_ = true;
        // A file that starts with a line end starts with a blank line, which
        // vanishes like any other.
        if (is_line_end(c)) {
            while (is_gap(c))
                c = std::getc(file_);
        }
    }
    if (c == EOF) return false;
    while (c != EOF && !is_line_end(c)) {
        keep(static_cast<char>(c));
        c = std::getc(file_);
    }
    while (is_gap(c))
        c = std::getc(file_);
    if (c != EOF) std::ungetc(c, file_);
    return true;
}

bool line_reader::next(std::string &line) {
    line.clear();
    return read_line([&line](char c) { line.push_back(c); });
}

bool line_reader::next(char *line, std::size_t size) {
    std::size_t length = 0;
    const bool found = read_line([&](char c) {
        if (length + 1 < size) line[length++] = c;
    });
    line[length] = '\0';
    return found;
}

bool line_reader::next(key_value_fields *fields) {
    char line[max_line_length + 1];
    if (!next(line, sizeof line)) return false;
    split_key_value(line, fields);
    return true;
}

// The character classes of the split, as the scan format has them.
static bool is_key_stop(char c) {
    return c == '=' || c == ' ' || c == '\t';
}
static bool is_key_gap(char c) {
    return c == ' ' || c == '\t' || c == '=';
}
static bool is_value_gap(char c) {
    return c == ',' || c == ' ' || c == '\t';
}
static bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies the run of characters at `p` for which `in_run` holds into `field`,
// keeping at most max_field_length of them (setting `cut` when there were
// more), and returns the end of the run.
template <typename InRun>
static const char *take_run(const char *p, char *field, bool &cut, InRun in_run) {
    std::size_t length = 0;
    for (; *p != '\0' && in_run(*p); ++p) {
        if (length < max_field_length)
            field[length++] = *p;
        else
            cut = true;
    }
    field[length] = '\0';
    return p;
}

static const char *skip_run(const char *p, bool (*in_run)(char)) {
    while (*p != '\0' && in_run(*p))
        ++p;
    return p;
}

// One "%s" of the scan format: white space passed over, then a word.
static const char *take_word(const char *p, char *field, bool &cut) {
    p = skip_run(p, is_white);
    return take_run(p, field, cut, [](char c) { return !is_white(c); });
}

void split_key_value(const char *line, key_value_fields *fields) {
    fields->key[0] = fields->value[0] = fields->second_value[0] = '\0';
    fields->cut = false;
    const char *p =
        take_run(line, fields->key, fields->cut, [](char c) { return !is_key_stop(c); });
    if (fields->key[0] == '\0' || !is_key_gap(*p)) return;
    p = take_word(skip_run(p, is_key_gap), fields->value, fields->cut);
    if (fields->value[0] == '\0' || !is_value_gap(*p)) return;
    take_word(skip_run(p, is_value_gap), fields->second_value, fields->cut);
}

void copy_text(char *target, std::size_t size, const char *source) {
    if (size == 0) return;
    std::size_t length = 0;
    while (length + 1 < size && source[length] != '\0') {
        target[length] = source[length];
        ++length;
    }
    target[length] = '\0';
}

int decimal_integer(const char *text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double decimal_number(const char *text) {
    return std::strtod(text, nullptr);
}
