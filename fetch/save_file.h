// The measurement save file, "Measurement Save.txt" in the working folder:
// the values of one run and three batch settings, carried to the next run.
//
// As written, one "key value" line each, in this order:
//   Date 2024-Mar-05        the data time: when the values were taken
//   Time 14:07:09
//   WDate 2024-Mar-05       the time of writing
//   WTime 14:12:31
//   Ti 21.4 / To 3.2 / DP 1.0 / RHi 45 / RHo 86 / WS 2.5 / DIR0 225.0 /
//   WC 1.1 / R1h 0.00 / R24h 1.24 / Rtot 612.40 / RP 1013.250 /
//   Tendency Steady / Forecast Cloudy
//   UpdateBAT 1 / UpdateSeconds 300 / FetchDelay 45
// Temperatures, wind and wind chill have one decimal, rain two, pressure
// three; humidities and the settings are integers. Values are in the units
// the configuration selected. The user sets UpdateSeconds and FetchDelay by
// editing the file; the run writes back what it read.
//
// How a run uses it:
//   saved_record saved;
//   read_saved_data(&saved);
//   ... values from `saved` while their flags are set, else from the station
//   text_buffer values{};
//   append_value_lines(values, fetch);              // also for standard output
//   ... batch file, update_bat
//   const std::time_t now = std::time(nullptr);
//   write_saved_data(saved.fresh ? saved.data_time : now, now, values,
//                    saved.update_bat, saved.update_seconds, saved.fetch_delay);
#pragma once

#include "fetch/text_buffer.h"
#include "platform/atomic_file.h"
#include "station/current_readings.h"

#include <cstddef>
#include <ctime>
#include <string>

constexpr const char save_file_name[] = "Measurement Save.txt";

// How far ahead of now, in seconds, a saved data time may lie and still be
// fresh: clocks that agree to within a minute are the same clock.
constexpr double max_future_data_time = 60;

// What the previous save file held. A flag tells that its value was read
// and may be reused; texts are NUL-terminated and cut to their width.
struct saved_record {
    bool date_set;
    char date_text[12];
    bool time_set;
    char time_text[9];
    bool fresh;            // Date and Time are no older than update_seconds
    std::time_t data_time; // Date and Time as calendar time, when both were read
    bool ti_set;
    double ti;
    bool to_set;
    double to;
    bool dp_set;
    double dp;
    bool rhi_set;
    int rhi;
    bool rho_set;
    int rho;
    double ws; // no flag: stands in for an invalid wind reading
    double dir0;
    bool wc_set;
    double wc;
    bool r1h_set;
    double r1h;
    bool r24h_set;
    double r24h;
    bool rtot_set;
    double rtot;
    bool rp_set;
    double rp;
    bool tendency_set;
    char tendency[tendency_text_size];
    bool forecast_set;
    char forecast[tendency_text_size];
    int update_seconds; // largest age, in seconds, at which values are reused
    int fetch_delay;    // delay for the batch file's sleep lines
    int update_bat;     // 1 asks the run to rewrite the batch file's sleep lines
};

// Fills `saved` from "Measurement Save.txt". Clears the record first; a file
// that does not open, is no regular file or is a symbolic link of another
// user (see link_rule::own_or_root) leaves it cleared. Lines with an empty value, unknown
// keys (matched case-sensitively; WDate and WTime among them) and lines that
// do not split are passed over; a later line replaces an earlier one with the
// same key. A number that does not read as one is stored as 0, flag set.
// When both Date and Time were read, `data_time` is their calendar time and
// the values are fresh when -max_future_data_time <= now - data_time <=
// update_seconds; a stale file
// has every value flag cleared (ws, dir0 and the three settings stay as
// read). A Date or Time that convert_time cannot read makes the file stale.
// Without a Date or a Time line nothing is aged: `fresh` stays false and
// every flag the file set stays set. Always returns 0; prints nothing.
int read_saved_data(saved_record *saved);

// read_saved_data with the current time given as `now`.
int read_saved_data_at(saved_record *saved, std::time_t now);

// The calendar time of a Date value ("2024-Mar-05": year, English month
// abbreviation, day) and a Time value ("14:07:09") read as local time, with
// daylight-saving time as it was on that date. Out-of-range parts roll over
// as mktime does (25:00:00 is the next day's 01:00:00). Returns
// (std::time_t)-1, as mktime does, when the date or the time does not split
// into three parts of at most 15 characters, when the month is none of "Jan"
// to "Dec" (case-sensitive), or when the time cannot be represented (the one
// second that really is -1, 1969-Dec-31 23:59:59 UTC, reads as a failure
// too).
std::time_t convert_time(const char *date, const char *time);

// The values of one run, in the units the configuration selected.
struct fetch_values {
    double ti, to, dp;
    int rhi, rho;
    double ws, dir0, wc, r1h, r24h, rtot, rp;
    char tendency[tendency_text_size];
    char forecast[tendency_text_size];
};

// Appends the fourteen value lines, Ti to Forecast, to `text`: the lines of
// standard output and of the save file alike. A line that no longer fits is
// left out (see append_line). Returns false when any line was left out.
bool append_value_lines(text_buffer &text, const fetch_values &values);

// strftime's limit for the date lines, and their two formats.
constexpr std::size_t date_lines_size = 50;
constexpr const char data_time_format[] = "Date %Y-%b-%d\nTime %H:%M:%S\n";
constexpr const char write_time_format[] = "WDate %Y-%b-%d\nWTime %H:%M:%S\n";

// Formats `when` as local time with `format` into `text` (date_lines_size
// bytes); an empty text when it does not fit.
void format_date_lines(char (&text)[date_lines_size], const char *format, std::time_t when);

// The whole save file: Date and Time of `data_time`, WDate and WTime of
// `now`, `value_lines` as append_value_lines made them, then UpdateBAT,
// UpdateSeconds and FetchDelay. The three settings are always written in
// full, even when `value_lines` is at its limit: they are the user's.
std::string save_file_content(std::time_t data_time, std::time_t now,
                              const text_buffer &value_lines, int update_bat, int update_seconds,
                              int fetch_delay);

// Replaces "Measurement Save.txt" with save_file_content(...) in one step
// (replace_file): on any failure the old file stays whole. Returns what
// replace_file did; prints nothing.
replace_result write_saved_data(std::time_t data_time, std::time_t now,
                                const text_buffer &value_lines, int update_bat, int update_seconds,
                                int fetch_delay);
