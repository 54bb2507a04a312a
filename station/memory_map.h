// The station's memory map: nibble addresses and the reads that fetch them.
// Every value is stored in one of the codes of value_codes.h.
#pragma once

namespace station_map {

// Current values (address, bytes read).
constexpr int tendency_forecast = 0x26B, tendency_forecast_bytes = 1;
constexpr int temperature_indoor = 0x346, temperature_outdoor = 0x373;
constexpr int windchill = 0x3A0, dewpoint = 0x3CE, temperature_bytes = 2;
constexpr int humidity_indoor = 0x3FB, humidity_outdoor = 0x419, humidity_bytes = 1;
constexpr int rain_24h = 0x497, rain_1h = 0x4B4, rain_total = 0x4D2, rain_bytes = 3;
constexpr int wind = 0x527, wind_bytes = 3;
constexpr int abs_pressure = 0x5D8, rel_pressure = 0x5E2, pressure_bytes = 3;
constexpr int pressure_correction = 0x5EC;
// Both current pressures in one read: absolute from nibble 0, relative from
// nibble 10 (rel_pressure - abs_pressure).
constexpr int both_pressures_bytes = 8;

// Nibbles of each value code.
namespace code_nibbles {
constexpr int temperature = 4, humidity = 2, pressure = 5, rain = 6;
constexpr int wind_minmax = 4, timestamp = 10, wind = 6;
} // namespace code_nibbles

// Nibble offsets within the wind detail nibbles at `wind` (12 nibbles; the
// first six are the wind code of the current reading, value_codes.h).
namespace wind_layout {
constexpr int status = 0, ignored = 1;
constexpr int count = 2, count_nibbles = 3;
constexpr int direction = 5;
constexpr int directions = 6; // the current direction and the five before it, from `direction`
} // namespace wind_layout

// The two nibbles of the tendency/forecast byte.
namespace tendency_forecast_layout {
constexpr int forecast = 0, tendency = 1;
} // namespace tendency_forecast_layout

// Min/max records: the reads of their readers.
constexpr int temperature_indoor_minmax = 0x34B, temperature_outdoor_minmax = 0x378;
constexpr int windchill_minmax = 0x3A5, dewpoint_minmax = 0x3D3, temperature_minmax_bytes = 15;
constexpr int humidity_all_bytes = 13; // read from the current humidity on
constexpr int rain_all_bytes = 11;     // read from the current rain on
constexpr int rain_total_all_bytes = 8;
constexpr int rain_total_start = 0x4D8; // timestamp code of the start of the total
constexpr int wind_minmax = 0x4EE, wind_minmax_bytes = 15;
constexpr int wind_all_bytes = 6;
constexpr int abs_pressure_minmax = 0x5F6, rel_pressure_minmax = 0x600;
constexpr int pressure_minmax_bytes = 13;
constexpr int pressure_minmax_times = 0x61E, pressure_minmax_times_bytes = 10;

// Where each min/max record keeps its parts (nibble addresses).
struct minmax_record {
    int minimum, maximum, time_of_minimum, time_of_maximum;
};
constexpr minmax_record temperature_indoor_record{0x34B, 0x350, 0x354, 0x35E};
constexpr minmax_record temperature_outdoor_record{0x378, 0x37D, 0x381, 0x38B};
constexpr minmax_record windchill_record{0x3A5, 0x3AA, 0x3AE, 0x3B8};
constexpr minmax_record dewpoint_record{0x3D3, 0x3D8, 0x3DC, 0x3E6};
constexpr minmax_record humidity_indoor_record{0x3FD, 0x3FF, 0x401, 0x40B};
constexpr minmax_record humidity_outdoor_record{0x41B, 0x41D, 0x41F, 0x429};
constexpr minmax_record wind_record{0x4EE, 0x4F4, 0x4F8, 0x502};
constexpr minmax_record abs_pressure_record{0x5F6, 0x60A, 0x61E, 0x628};
constexpr minmax_record rel_pressure_record{0x600, 0x614, 0x61E, 0x628};
constexpr int rain_24h_max = 0x49D, rain_24h_max_time = 0x4A3;
constexpr int rain_1h_max = 0x4BA, rain_1h_max_time = 0x4C0;

// Rain counters cleared by the rain resets.
constexpr int rain_24h_ring = 0x446, rain_24h_ring_nibbles = 48;
constexpr int rain_1h_ring = 0x479, rain_1h_ring_nibbles = 30;
constexpr int rain_total_clear = 0x4D1, rain_total_clear_nibbles = 7;

// The station clock: 12 nibbles, read as 6 bytes.
constexpr int clock = 0x23B, clock_bytes = 6;
// The clock nibbles that make a timestamp code, in the code's order (minute,
// hour, day, month, year, each units then tens). Nibbles 4 and 11 are not
// part of it.
constexpr int clock_timestamp_nibbles[code_nibbles::timestamp] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10};

// The light switch: bit `light_bit` of this nibble.
constexpr int light = 0x016, light_bit = 0;

// The history log: an info block and a ring of 175 records of 19 nibbles.
constexpr int history_info = 0x6B2, history_info_bytes = 10;
constexpr int history_records = 0x6C6, history_record_nibbles = 19, history_record_bytes = 10;
constexpr int history_record_count = 175;

// Record `index` (0 to 174) of the ring; the last ends at 0x13C2, past the
// three-nibble range, which the four address nibbles of a read carry.
constexpr int history_record_address(int index) {
    return history_records + history_record_nibbles * index;
}

// Nibble offsets within the history info block (20 nibbles).
namespace history_info_layout {
constexpr int interval = 0, countdown = 3, count_nibbles = 3; // 12-bit numbers, less one
constexpr int time = 6;                                       // timestamp code
constexpr int first_byte = 16, second_byte = 18;              // one byte each
} // namespace history_info_layout

// Nibble offsets within a history record (19 nibbles).
namespace history_record_layout {
constexpr int temperature_pair = 0, pressure_pair = 5, pair_nibbles = 5; // 20-bit numbers
constexpr int humidity_outdoor = 10;                                     // humidity code
constexpr int rain_count = 12, wind_count = 15, count_nibbles = 3;       // 12-bit numbers
constexpr int wind_direction = 18;                                       // direction nibble
} // namespace history_record_layout

} // namespace station_map
