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

// Wind code, 6 nibbles (offsets of station_map::wind_layout):
//   0     status: non-zero when the station has no wind reading at all
//   1     not part of the reading
//   2..4  speed count, a plain 12-bit number lowest nibble first, in tenths
//         of m/s; nibbles 2 and 3 make its low byte
//   5     direction nibble
struct wind_code_fields {
    int status;
    int ignored;
    unsigned count;
    int direction;
};
wind_code_fields wind_code(const unsigned char *data, int offset);

// A speed count of 510 (51.0 m/s) or more is the station's "no valid
// speed", in the wind code and in the history log alike.
constexpr unsigned wind_count_limit = 510;

// What a reader makes of a count whose low byte is 0xFF (255, 511, ...), a
// pattern the station leaves while it has lost the wind sensor's signal.
// The current reading is what the tools save and upload, so it refuses
// such a count (wind_current); the wind dump and the history log show the
// count as the station stored it, and let it pass below the limit.
enum class wind_low_byte { refused, accepted };

// True when `count` is a speed that may be used.
bool wind_count_valid(unsigned count, wind_low_byte low_byte_ff);

// A speed count in m/s.
double wind_count_ms(unsigned count);

// History temperature pair, 5 nibbles: one plain 20-bit number whose
// decimal digits carry both temperatures, each in tenths of a degree plus
// 300: the indoor one in the lowest three digits, the outdoor one above.
// Degrees Celsius.
void temperature_pair_code(const unsigned char *data, int offset, double *indoor, double *outdoor);

// History pressure pair, 5 nibbles: one plain 20-bit number whose lowest
// four decimal digits are the pressure in tenths of hPa without its
// thousands (502.3 .. 999.9 hPa as 5023 .. 9999, 1000.0 .. 1502.2 as
// 0 .. 5022) and whose digits above are the indoor humidity. hPa, percent.
void pressure_pair_code(const unsigned char *data, int offset, double *pressure, int *humidity);

// History rain count, 3 nibbles: a plain number of 0.518 mm tips. mm.
double rain_count_code(const unsigned char *data, int offset);

// A direction nibble in degrees: nibble * 22.5.
double direction_degrees(int nibble);

// Degrees Celsius as the temperature setting asks: unchanged for 0,
// Fahrenheit for any other value.
double temperature_in_unit(double celsius, int temperature_unit);

// The tendency and forecast words of a tendency/forecast nibble. The
// station knows 0 to 2; any other nibble gives "Unknown".
const char *tendency_word(int nibble);
const char *forecast_word(int nibble);
