// The digit layouts in which the station stores its values, decoded.
//
// Every function reads nibbles out of the bytes of one read: nibble k of a
// read lies in byte k / 2, in the low half for even k and the high half for
// odd k, so a code may start at an even or an odd offset. Every decimal digit
// is one nibble, least significant at the lowest offset, and digits are never
// range-tested: a nibble of 10 to 15 counts with its plain value in its
// decimal place.
#pragma once

#include "station/timestamp.h"

// The nibble at `offset` of `data`.
int nibble_at(const unsigned char *data, int offset);

// A plain (not decimal) number of `count` nibbles, lowest nibble first.
unsigned plain_number(const unsigned char *data, int offset, int count);

// Temperature code, 4 nibbles: hundredths, tenths, units, tens, offset by
// 30 degrees. Degrees Celsius, -30.00 to 69.99 with digits 0 to 9.
double temperature_code(const unsigned char *data, int offset);

// Humidity code, 2 nibbles: units, tens. Percent.
int humidity_code(const unsigned char *data, int offset);

// Pressure code, 5 nibbles: tenths, units, tens, hundreds, thousands. hPa.
double pressure_code(const unsigned char *data, int offset);

// Rain code, 6 nibbles: hundredths, tenths, units, tens, hundreds,
// thousands. Millimetres.
double rain_code(const unsigned char *data, int offset);

// Timestamp code, 10 nibbles: minute, hour, day, month and two-digit year,
// each units then tens; the year is counted from 2000.
void timestamp_code(const unsigned char *data, int offset, timestamp_record *time);

// Wind min/max code, 4 nibbles of a plain number in 1/360 m/s. m/s.
double wind_minmax_code(const unsigned char *data, int offset);

// A direction nibble in degrees: nibble * 22.5.
double direction_degrees(int nibble);

// Degrees Celsius as the temperature setting asks: unchanged for 0,
// Fahrenheit for any other value.
double temperature_in_unit(double celsius, int temperature_unit);

// The tendency and forecast words of a tendency/forecast nibble. The
// station knows 0 to 2; any other nibble gives "Unknown".
const char *tendency_word(int nibble);
const char *forecast_word(int nibble);
