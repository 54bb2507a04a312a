/*
 * Carries readings and settings from one run to the next through a text file. Reading clears the
 * record, sorts each line into a field by its key, and then judges the age of the whole set, which
 * decides whether the value flags survive. Writing formats the values once into a buffer that the
 * caller can also print, and joins it with date lines and settings before the file is replaced.
 * The keys and the date format on the two sides must match, or a saved value is not found again.
 */
#include "fetch/save_file.h"

#include "platform/regular_file.h"
#include "station/key_value.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Ties a key in the file to the record members it fills. The member type is a template parameter,
// so doubles and integers need a table each.
template <typename Value> struct value_key {
    const char *key;
    Value saved_record::*value;
    bool saved_record::*flag; // null: the value has no flag
};

const value_key<double> number_keys[] = {
    {"Ti", &saved_record::ti, &saved_record::ti_set},
    {"To", &saved_record::to, &saved_record::to_set},
    {"DP", &saved_record::dp, &saved_record::dp_set},
    {"WS", &saved_record::ws, nullptr},
    {"DIR0", &saved_record::dir0, nullptr},
    {"WC", &saved_record::wc, &saved_record::wc_set},
    {"R1h", &saved_record::r1h, &saved_record::r1h_set},
    {"R24h", &saved_record::r24h, &saved_record::r24h_set},
    {"Rtot", &saved_record::rtot, &saved_record::rtot_set},
    {"RP", &saved_record::rp, &saved_record::rp_set},
};

// The settings have no flags: one that is missing from the file stays 0, as the cleared record has
// it.
const value_key<int> integer_keys[] = {
    {"RHi", &saved_record::rhi, &saved_record::rhi_set},
    {"RHo", &saved_record::rho, &saved_record::rho_set},
    {"UpdateSeconds", &saved_record::update_seconds, nullptr},
    {"FetchDelay", &saved_record::fetch_delay, nullptr},
    {"UpdateBAT", &saved_record::update_bat, nullptr},
};

// Stores the value converted by `convert` in the entry whose key the line
// has; false when no entry has it.
template <typename Value, std::size_t count>
bool take_value(saved_record *saved, const key_value_fields &fields,
                const value_key<Value> (&entries)[count], Value (*convert)(const char *)) {
    for (const value_key<Value> &entry : entries) {
        if (std::strcmp(fields.key, entry.key) == 0) {
            saved->*entry.value = convert(fields.value);
            if (entry.flag) saved->*entry.flag = true;
            return true;
        }
    }
    return false;
}

// The flags a stale file loses: every value but the wind.
bool saved_record::*const value_flags[] = {
    &saved_record::ti_set,  &saved_record::to_set,       &saved_record::dp_set,
    &saved_record::rhi_set, &saved_record::rho_set,      &saved_record::wc_set,
    &saved_record::r1h_set, &saved_record::r24h_set,     &saved_record::rtot_set,
    &saved_record::rp_set,  &saved_record::tendency_set, &saved_record::forecast_set,
};

template <std::size_t size>
bool take_text(const key_value_fields &fields, const char *key, char (&text)[size], bool &flag) {
    if (std::strcmp(fields.key, key) != 0) return false;
    copy_text(text, fields.value);
    flag = true;
    return true;
}

// An empty value returns before any flag is set, so that reading is taken from the station. A text
// key ends the search; other keys try the decimal table, then the integer one, and a key in
// neither, such as WDate, changes nothing.
void apply_line(saved_record *saved, const key_value_fields &fields) {
    if (fields.value[0] == '\0') return;
    if (take_text(fields, "Date", saved->date_text, saved->date_set) ||
        take_text(fields, "Time", saved->time_text, saved->time_set) ||
        take_text(fields, "Tendency", saved->tendency, saved->tendency_set) ||
        take_text(fields, "Forecast", saved->forecast, saved->forecast_set))
        return;
    if (!take_value(saved, fields, number_keys, decimal_number))
        take_value(saved, fields, integer_keys, decimal_integer);
}

// With UpdateSeconds 300 and a data time of 14:07:09, the values are fresh up to 14:12:09 and
// stale a second later. Without an UpdateSeconds line the limit is 0, so only data times from now
// to a minute ahead pass.
void age_check(saved_record *saved, std::time_t now) {
    saved->data_time = convert_time(saved->date_text, saved->time_text);
    const bool readable = saved->data_time != static_cast<std::time_t>(-1);
    const double age = std::difftime(now, saved->data_time);
    // A data time ahead of now (a clock stepped back, another time zone, the
    // hour that daylight-saving time repeats in autumn) would have a negative
    // age, within any UpdateSeconds: the values would stand until the clock
    // caught up. Beyond a minute ahead they are not taken as fresh.
    if (readable && age >= -max_future_data_time && age <= saved->update_seconds) {
        saved->fresh = true;
        return;
    }
    // Clearing the flags is enough to make obtain_values ask the station; the old numbers stay in
    // the record unused.
    for (bool saved_record::*flag : value_flags)
        saved->*flag = false;
}

// These must equal what %b writes in data_time_format, which holds while the program stays in the
// "C" locale.
const char *const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int month_number(const char *name) {
    for (int month = 0; month < 12; ++month) {
        if (std::strcmp(name, month_names[month]) == 0) return month;
    }
    return -1;
}

// The date's year as struct tm counts it, held to the range of int.
int tm_year(const char *year) {
    // 2024 becomes 124. The subtraction is done in long long because a year near INT_MIN would
    // overflow int; the result cannot exceed INT_MAX, so only the lower end is checked.
    const long long value = static_cast<long long>(decimal_integer(year)) - 1900;
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

int read_saved_data(saved_record *saved) {
    return read_saved_data_at(saved, std::time(nullptr));
}

int read_saved_data_at(saved_record *saved, std::time_t now) {
    *saved = saved_record{};
    // Returning here leaves all flags false and the settings 0, so the run reads the station and
    // merely scans the batch file.
    const file_handle file = open_regular_file(save_file_name, link_rule::own_or_root).file;
    if (!file) return 0;
    line_reader reader(file.get());
    key_value_fields fields;
    while (reader.next(&fields))
        apply_line(saved, fields);
    // Ageing waits for the end of the file because UpdateSeconds is written after the dates and
    // values.
    if (saved->date_set && saved->time_set) age_check(saved, now);
    return 0;
}

std::time_t convert_time(const char *date, const char *time) {
    const std::time_t failed = static_cast<std::time_t>(-1);
    char year[16], month[16], day[16];
    char hours[16], minutes[16], seconds[16];
    // Each width leaves one byte of its 16 for the NUL. A part must have at least one character,
    // so "2024--05" fails, and a part longer than 15 fails because the separator is not found
    // where it is expected.
    if (std::sscanf(date, "%15[^-]-%15[^-]-%15s", year, month, day) != 3 ||
        std::sscanf(time, "%15[^:]:%15[^:]:%15s", hours, minutes, seconds) != 3)
        return failed;
    const int month_index = month_number(month);
    if (month_index < 0) return failed;
    std::tm base{};
    base.tm_year = tm_year(year);
    base.tm_mon = month_index;
    // The parts are not range-checked, since mktime normalizes them: Jan 32 becomes Feb 1.
    base.tm_mday = decimal_integer(day);
    base.tm_hour = decimal_integer(hours);
    base.tm_min = decimal_integer(minutes);
    base.tm_sec = decimal_integer(seconds);
    // The saved date's own daylight-saving time, not today's: across a
    // change of it the age would otherwise be an hour wrong.
    base.tm_isdst = -1;
    return std::mktime(&base);
}

bool append_value_lines(text_buffer &text, const fetch_values &values) {
    // A braced list is evaluated in order, so the lines keep theirs.
    const bool appended[] = {
        append_line(text, "Ti %.1f\n", values.ti),
        append_line(text, "To %.1f\n", values.to),
        append_line(text, "DP %.1f\n", values.dp),
        append_line(text, "RHi %d\n", values.rhi),
        append_line(text, "RHo %d\n", values.rho),
        append_line(text, "WS %.1f\n", values.ws),
        append_line(text, "DIR0 %.1f\n", values.dir0),
        append_line(text, "WC %.1f\n", values.wc),
        append_line(text, "R1h %.2f\n", values.r1h),
        append_line(text, "R24h %.2f\n", values.r24h),
        append_line(text, "Rtot %.2f\n", values.rtot),
        append_line(text, "RP %.3f\n", values.rp),
        append_line(text, "Tendency %s\nForecast %s\n", values.tendency, values.forecast),
    };
    // Every line was tried before this check, so one that did not fit does not keep later, shorter
    // ones out.
    return std::all_of(std::begin(appended), std::end(appended), [](bool line) { return line; });
}

void format_date_lines(char (&text)[date_lines_size], const char *format, std::time_t when) {
    const std::tm *local = std::localtime(&when);
    // strftime leaves the array's content unspecified when it returns 0, so the text is emptied
    // explicitly. The longer format needs 34 of the 50 bytes for a four-digit year, NUL included.
    if (local == nullptr || std::strftime(text, sizeof text, format, local) == 0) text[0] = '\0';
}

std::string save_file_content(std::time_t data_time, std::time_t now,
                              const text_buffer &value_lines, int update_bat, int update_seconds,
                              int fetch_delay) {
    char data_time_lines[date_lines_size];
    char write_time_lines[date_lines_size];
    format_date_lines(data_time_lines, data_time_format, data_time);
    format_date_lines(write_time_lines, write_time_format, now);
    // A buffer of their own keeps the settings from competing with the value lines for room.
    text_buffer settings{};
    append_line(settings, "UpdateBAT %d\nUpdateSeconds %d\nFetchDelay %d\n", update_bat,
                update_seconds, fetch_delay);
    std::string content = data_time_lines;
    content += write_time_lines;
    // The cap keeps the copy within the text array, short of its last byte, whatever length says.
    content.append(value_lines.text, std::min(value_lines.length, text_buffer_size - 1));
    content.append(settings.text, settings.length);
    return content;
}

replace_result write_saved_data(std::time_t data_time, std::time_t now,
                                const text_buffer &value_lines, int update_bat, int update_seconds,
                                int fetch_delay) {
    const std::string content =
        save_file_content(data_time, now, value_lines, update_bat, update_seconds, fetch_delay);
    return replace_file(save_file_name, content.data(), content.size());
}
