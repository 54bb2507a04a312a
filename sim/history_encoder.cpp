/*
 * Packs history records and the info block into arrays of one nibble per element and copies them
 * into a station's memory. Measured values first pass through the two pair functions, which join
 * two quantities into one number; the encoders lay that number and the other raw fields at their
 * offsets, and the put functions store the finished array. The pair functions clamp their input,
 * whereas the encoders keep just the low bits of a plain field, so a raw value that is too large
 * wraps.
 */
#include "sim/history_encoder.h"

#include <algorithm>
#include <cmath>

#include "station/memory_map.h"

namespace {

namespace record = station_map::history_record_layout;
namespace info = station_map::history_info_layout;

// Lowest nibble first: 0x123 in three nibbles is stored as 3, 2, 1. Bits above `count` nibbles are
// dropped.
template <std::size_t size>
void put_plain(std::array<std::uint8_t, size> &nibbles, int offset, int count,
               std::uint32_t value) {
    for (int i = 0; i < count; ++i, value >>= 4)
        nibbles[offset + i] = static_cast<std::uint8_t>(value & 0x0F);
}

// Two decimal digits, units first. The decoders take a tens nibble of 10 to
// 15 at its plain value, so 100 % humidity survives as tens nibble 10.
template <std::size_t size>
void put_two_digits(std::array<std::uint8_t, size> &nibbles, int offset, int value) {
    // 159 is the most that fits, tens nibble 15 and units 9; a value of 100 gives units 0 and tens
    // 10.
    const int digits = std::clamp(value, 0, 159);
    nibbles[offset] = static_cast<std::uint8_t>(digits % 10);
    nibbles[offset + 1] = static_cast<std::uint8_t>(digits / 10);
}

template <std::size_t size>
void put_nibbles(station_model &station, int address,
                 const std::array<std::uint8_t, size> &nibbles) {
    for (std::size_t i = 0; i < size; ++i)
        station.set_nibble(address + static_cast<int>(i), nibbles[i]);
}

// Tenths of a unit, rounded, within [lowest, highest] tenths. Held before
// rounding, so that no value (NaN, infinities, 1e300) reaches lround.
long tenths_within(double value, long lowest, long highest) {
    const double tenths = value * 10.0;
    // Written as a negated comparison because NaN fails every comparison: it is caught here and
    // becomes `lowest`.
    if (!(tenths >= static_cast<double>(lowest))) return lowest;
    if (tenths > static_cast<double>(highest)) return highest;
    return std::clamp(std::lround(tenths), lowest, highest);
}

} // namespace

history_record_nibbles encode_history_record(const history_record_fields &fields) {
    history_record_nibbles nibbles{};
    put_plain(nibbles, record::temperature_pair, record::pair_nibbles, fields.temperature_pair);
    put_plain(nibbles, record::pressure_pair, record::pair_nibbles, fields.pressure_pair);
    put_two_digits(nibbles, record::humidity_outdoor, fields.humidity_outdoor);
    put_plain(nibbles, record::rain_count, record::count_nibbles, fields.rain_count);
    put_plain(nibbles, record::wind_count, record::count_nibbles, fields.wind_count);
    put_plain(nibbles, record::wind_direction, 1,
              static_cast<std::uint32_t>(fields.wind_direction));
    return nibbles;
}

history_info_nibbles encode_history_info(const history_info_fields &fields) {
    history_info_nibbles nibbles{};
    // The interval is stored less one, so 30 becomes 29, or 0x01D, laid down as D, 1, 0, and 4096
    // still fits as 0xFFF.
    put_plain(nibbles, info::interval, info::count_nibbles,
              static_cast<std::uint32_t>(fields.interval - 1));
    put_plain(nibbles, info::countdown, info::count_nibbles,
              static_cast<std::uint32_t>(fields.countdown - 1));
    // The time takes ten nibbles, two a field, from the minute up to the year; 2026 is kept as 26,
    // stored as 6, 2.
    put_two_digits(nibbles, info::time, fields.time.minute);
    put_two_digits(nibbles, info::time + 2, fields.time.hour);
    put_two_digits(nibbles, info::time + 4, fields.time.day);
    put_two_digits(nibbles, info::time + 6, fields.time.month);
    put_two_digits(nibbles, info::time + 8, fields.time.year - 2000);
    put_plain(nibbles, info::first_byte, 2, static_cast<std::uint32_t>(fields.first_byte));
    put_plain(nibbles, info::second_byte, 2, static_cast<std::uint32_t>(fields.second_byte));
    return nibbles;
}

std::uint32_t history_temperature_pair(double indoor_celsius, double outdoor_celsius) {
    // Indoor: three decimal digits, so at most 999 = 69.9 degrees. Outdoor:
    // T stays within 20 bits (1048575) for any indoor value while
    // outdoor + 300 <= 1047.
    const long indoor = tenths_within(indoor_celsius, -300, 699) + 300;
    const long outdoor = tenths_within(outdoor_celsius, -300, 747) + 300;
    // Indoor 21.5 gives 515 and outdoor 5.2 gives 352, so T is 352515. The added 300 keeps both
    // parts from going negative.
    return static_cast<std::uint32_t>(1000 * outdoor + indoor);
}

std::uint32_t history_pressure_pair(double pressure_hpa, int humidity_indoor) {
    const long tenths = tenths_within(pressure_hpa, 5023, 15022);
    // Dropping the 10000 loses nothing within these bounds: 1013.5 hPa becomes 135 and 998.7 stays
    // 9987. High pressures land on 0 to 5022 and low ones on 5023 to 9999, so no two pressures
    // share an x.
    const long x = tenths >= 10000 ? tenths - 10000 : tenths;
    // 100 % with x = 9999 is 1009999, within the 20 bits of P.
    const long humidity = std::clamp(humidity_indoor, 0, 100);
    return static_cast<std::uint32_t>(10000 * humidity + x);
}

void put_history_info(station_model &station, const history_info_fields &fields) {
    put_nibbles(station, station_map::history_info, encode_history_info(fields));
}

void put_history_record(station_model &station, int index, const history_record_fields &fields) {
    put_nibbles(station, station_map::history_record_address(index), encode_history_record(fields));
}
