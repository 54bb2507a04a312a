// The text of skytarn's output: "Key value" lines as fetchtarn prints them,
// one figure a line, in the units the configuration sets.
#pragma once

#include <cstdio>
#include <string>

#include "station/history.h"
#include "station/timestamp.h"

// Decimals of each kind of figure, the same as fetchtarn's lines.
constexpr int temperature_decimals = 1; // Ti, To, DP, WC
constexpr int wind_decimals = 1;        // WS and the directions
constexpr int rain_decimals = 2;        // R1h, R24h, Rtot
constexpr int pressure_decimals = 3;    // RP, AP, the correction

// `value` with `decimals` places ("%.*f"); a value that is not a number
// gives "nan", whatever its sign bit.
std::string format_number(double value, int decimals);

// "YYYY-MM-DD HH:MM" ("YYYY-MM-DDTHH:MM" with `separator` 'T'). The station
// does not check its digits, so a field may hold up to three digits; it is
// printed as it is, never cut.
std::string format_time(const timestamp_record &time, char separator = ' ');

// Writes "key value\n" to `out`.
void print_line(std::FILE *out, const char *key, const std::string &value);

// A record whose read found no second read to agree with on a noisy line is
// left out (null in JSON): false, after naming `key` on standard error, when
// `is_present` is false.
bool named_unless_present(bool is_present, const char *key);

// One record of the history log, in the configured units.
using history_values = history_record_values;

// The line of record `index`, without its line end:
// "Record 3 Ti 21.5 To 5.2 P 1013.500 RHi 45 RHo 80 R 1.04 WS 3.4 DIR 225.0 DP 1.9 WC 5.2".
std::string history_record_line(int index, const history_values &values);
