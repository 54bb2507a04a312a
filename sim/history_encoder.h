// The station side of the history log: lays an info block and records into
// a station's memory the way the station packs them, so that the simulator
// can serve a log and tests can build one field by field.
//
// Two levels: the raw fields as the station stores them (any value the
// nibbles can hold, for tests of the decoding rules), and the packing of
// measured values into those fields.
#pragma once

#include <array>
#include <cstdint>

#include "sim/station_model.h"
#include "station/timestamp.h"

// The raw fields of one history record.
struct history_record_fields {
    std::uint32_t temperature_pair = 0; // T, 20 bits: 1000 x (outdoor) + (indoor),
                                        // each in tenths of a degree plus 300
    std::uint32_t pressure_pair = 0;    // P, 20 bits: 10000 x indoor humidity + x
    int humidity_outdoor = 0;           // humidity code (units, tens), 0 to 159
    std::uint32_t rain_count = 0;       // 12 bits, 0.518 mm each
    std::uint32_t wind_count = 0;       // 12 bits, tenths of m/s
    int wind_direction = 0;             // direction nibble, 22.5 degrees each
};

// The raw fields of the history info block.
struct history_info_fields {
    int interval = 1;                        // 1 to 4096, stored less one
    int countdown = 1;                       // 1 to 4096, stored less one
    timestamp_record time{0, 0, 1, 1, 2000}; // year 2000 to 2159
    int first_byte = 0;                      // 0 to 255
    int second_byte = 0;                     // 0 to 255
};

using history_record_nibbles = std::array<std::uint8_t, 19>;
using history_info_nibbles = std::array<std::uint8_t, 20>;

// The 19 nibbles of a record, lowest address first. Every field is cut to
// the nibbles it owns (T and P to 20 bits, counts to 12, the direction to 4).
// Two-digit decimal fields are held to 0 .. 159: their tens nibble may carry
// 10 to 15, which the station's decoders take at its plain value.
history_record_nibbles encode_history_record(const history_record_fields &fields);

// The 20 nibbles of the info block. The interval and countdown are cut to
// 12 bits after the one is taken off; the time's fields are two-digit decimal
// fields as in a record (the year as year - 2000).
history_info_nibbles encode_history_info(const history_info_fields &fields);

// T from indoor and outdoor temperatures in degrees Celsius, rounded to
// tenths. Indoor is held to -30.0 .. 69.9 and outdoor to -30.0 .. 74.7, the
// most that the three indoor digits and the 20 bits of T can carry.
std::uint32_t history_temperature_pair(double indoor_celsius, double outdoor_celsius);

// P from the air pressure in hPa, rounded to tenths, and the indoor humidity
// in percent. The pressure is held to 502.3 .. 1502.2 hPa, the range of the
// station's packing, and the humidity to 0 .. 100.
std::uint32_t history_pressure_pair(double pressure_hpa, int humidity_indoor);

// Write the info block, or record `index` (0 to 174) of the ring, into the
// station's memory.
void put_history_info(station_model &station, const history_info_fields &fields);
void put_history_record(station_model &station, int index, const history_record_fields &fields);
