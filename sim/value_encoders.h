// The station's value codes, encoded: the inverse of station/value_codes.h.
//
// Each encoder takes a value and writes the nibbles of its code, lowest
// address first (the order in which they lie in the station's memory), into
// `nibbles`. It returns true, or false with `nibbles` untouched when the code
// cannot hold the value exactly: out of the range that digits 0 to 9 give,
// or finer than the code's last digit (21.456 degrees has no temperature
// code). Values the station could hold only with digits above 9 are left to
// raw nibble runs.
#pragma once

#include <cstdint>

#include "station/timestamp.h"

constexpr int temperature_code_nibbles = 4;
constexpr int humidity_code_nibbles = 2;
constexpr int pressure_code_nibbles = 5;
constexpr int rain_code_nibbles = 6;
constexpr int wind_code_nibbles = 6;
constexpr int timestamp_code_nibbles = 10;
constexpr int wind_minmax_code_nibbles = 4;

// The largest wind speed count a reading takes as valid, in tenths of m/s.
constexpr int wind_valid_count_limit = 509;

// `value` in units of 10^-decimals as a whole number in `scaled`; false
// when it is not one (or not finite, or past 1e15 of those units).
bool fixed_point(double value, int decimals, long long *scaled);

// -30.00 to 69.99 degrees Celsius, in hundredths: hundredths, tenths, units, tens.
bool encode_temperature(double celsius, std::uint8_t nibbles[temperature_code_nibbles]);

// 0 to 99 percent: units, tens.
bool encode_humidity(int percent, std::uint8_t nibbles[humidity_code_nibbles]);

// 0.0 to 9999.9 hPa, in tenths: tenths, units, tens, hundreds, thousands.
bool encode_pressure(double hpa, std::uint8_t nibbles[pressure_code_nibbles]);

// 0.00 to 9999.99 mm, in hundredths: hundredths, tenths, units, tens,
// hundreds, thousands.
bool encode_rain(double millimetres, std::uint8_t nibbles[rain_code_nibbles]);

// The wind code: status nibble (0 to 15; not 0 marks the reading invalid),
// an ignored nibble (written 0), the speed count (0 to 4095 tenths of m/s,
// lowest four bits first) and the direction nibble (0 to 15).
bool encode_wind(int status, int speed_count, int direction_nibble,
                 std::uint8_t nibbles[wind_code_nibbles]);

// The speed count of a wind speed in m/s: tenths, 0 to 4095. Returns false
// for a negative speed, one above 409.5 or one finer than a tenth.
bool wind_speed_count(double metres_per_second, int *count);

// The wind min/max code: a plain 16-bit number of 1/360 m/s, lowest nibble
// first. 0 to 182.04 m/s (65535/360); false for a speed that is no whole
// number of 1/360 m/s (any speed in tenths or in hundredths of a multiple of
// 5 is one).
bool encode_wind_minmax(double metres_per_second, std::uint8_t nibbles[wind_minmax_code_nibbles]);

// The direction nibble of `degrees`: a multiple of 22.5 from 0 to 337.5.
// Returns false for any other value.
bool direction_nibble(double degrees, int *nibble);

// The timestamp code: minute, hour, day, month and year (2000 to 2099),
// each as units then tens. The fields are checked against their calendar
// ranges (minute 0 to 59, hour 0 to 23, day 1 to 31, month 1 to 12).
bool encode_timestamp(const timestamp_record &time, std::uint8_t nibbles[timestamp_code_nibbles]);

// The index of a tendency word ("Steady", "Rising", "Falling") or forecast
// word ("Rainy", "Cloudy", "Sunny"), matched exactly; -1 for any other text.
int tendency_index(const char *word);
int forecast_index(const char *word);
