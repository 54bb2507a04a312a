// A record restart copies the current value and the station clock into the
// record: first both reads, then the writes of the minimum (value, then its
// time) and those of the maximum, each write its own safe transfer. The
// order matters when a transfer fails half-way: the writes done stay done,
// so a value is never stamped before it is written.
#include "station/resets.h"

#include <initializer_list>

#include "station/memory_map.h"
#include "station/protocol.h"
#include "station/value_codes.h"

namespace {

namespace map = station_map;
constexpr int timestamp_nibbles = map::code_nibbles::timestamp;

// The station clock as a timestamp code: ten of its twelve nibbles, copied
// as read.
void read_clock_timestamp(station_handle handle, unsigned char *timestamp) {
    unsigned char clock[map::clock_bytes];
    station_read(handle, map::clock, map::clock_bytes, clock);
    for (int i = 0; i < timestamp_nibbles; ++i)
        timestamp[i] =
            static_cast<unsigned char>(nibble_at(clock, map::clock_timestamp_nibbles[i]));
}

void split_nibbles(const unsigned char *data, int offset, int count, unsigned char *nibbles) {
    for (int i = 0; i < count; ++i)
        nibbles[i] = static_cast<unsigned char>(nibble_at(data, offset + i));
}

void write_nibbles(station_handle handle, int address, int count, const unsigned char *nibbles) {
    station_write(handle, address, count, write_nibble_base, nibbles);
}

void write_zeros(station_handle handle, int address, int count) {
    static_assert(map::rain_24h_ring_nibbles <= max_write_items);
    const unsigned char zeros[max_write_items] = {};
    write_nibbles(handle, address, count, zeros);
}

// One thing a restart writes: `count` nibbles, at `minimum_at` when the
// minimum restarts and at `maximum_at` when the maximum does.
struct record_part {
    int minimum_at, maximum_at;
    int count;
    const unsigned char *nibbles;
};

// Writes the parts, in order, of the minimum for bit 0 of `selector`, then
// of the maximum for bit 1; the other bits are ignored.
void restart_record(station_handle handle, int selector, std::initializer_list<record_part> parts) {
    if (selector & reset_minimum)
        for (const record_part &part : parts)
            write_nibbles(handle, part.minimum_at, part.count, part.nibbles);
    if (selector & reset_maximum)
        for (const record_part &part : parts)
            write_nibbles(handle, part.maximum_at, part.count, part.nibbles);
}

// A record restarted from a current value that is stored in the record's own
// code: read `bytes` at `current`, keep its first `nibbles`.
struct copied_record {
    int current, bytes, nibbles;
    map::minmax_record record;
};

constexpr int largest_copy_bytes = 3;
constexpr bool fits(const copied_record &r) {
    return r.bytes <= largest_copy_bytes && r.nibbles <= 2 * r.bytes;
}

constexpr copied_record temperature_indoor_copy{map::temperature_indoor, map::temperature_bytes,
                                                map::code_nibbles::temperature,
                                                map::temperature_indoor_record};
constexpr copied_record temperature_outdoor_copy{map::temperature_outdoor, map::temperature_bytes,
                                                 map::code_nibbles::temperature,
                                                 map::temperature_outdoor_record};
constexpr copied_record dewpoint_copy{map::dewpoint, map::temperature_bytes,
                                      map::code_nibbles::temperature, map::dewpoint_record};
constexpr copied_record windchill_copy{map::windchill, map::temperature_bytes,
                                       map::code_nibbles::temperature, map::windchill_record};
constexpr copied_record humidity_indoor_copy{map::humidity_indoor, map::humidity_bytes,
                                             map::code_nibbles::humidity,
                                             map::humidity_indoor_record};
constexpr copied_record humidity_outdoor_copy{map::humidity_outdoor, map::humidity_bytes,
                                              map::code_nibbles::humidity,
                                              map::humidity_outdoor_record};
// The rain records keep only a maximum; they are only ever restarted with
// reset_maximum, so their minimum addresses are never written.
constexpr int no_minimum = -1;
constexpr copied_record rain_1h_copy{
    map::rain_1h,
    map::rain_bytes,
    map::code_nibbles::rain,
    {no_minimum, map::rain_1h_max, no_minimum, map::rain_1h_max_time}};
constexpr copied_record rain_24h_copy{
    map::rain_24h,
    map::rain_bytes,
    map::code_nibbles::rain,
    {no_minimum, map::rain_24h_max, no_minimum, map::rain_24h_max_time}};
static_assert(fits(temperature_indoor_copy) && fits(temperature_outdoor_copy) &&
              fits(dewpoint_copy) && fits(windchill_copy) && fits(humidity_indoor_copy) &&
              fits(humidity_outdoor_copy) && fits(rain_1h_copy) && fits(rain_24h_copy));

int copy_reset(station_handle handle, const copied_record &copy, int selector) {
    unsigned char current[largest_copy_bytes];
    station_read(handle, copy.current, copy.bytes, current);
    unsigned char value[2 * largest_copy_bytes];
    split_nibbles(current, 0, copy.nibbles, value);
    unsigned char timestamp[timestamp_nibbles];
    read_clock_timestamp(handle, timestamp);

    const map::minmax_record &r = copy.record;
    restart_record(handle, selector,
                   {{r.minimum, r.maximum, copy.nibbles, value},
                    {r.time_of_minimum, r.time_of_maximum, timestamp_nibbles, timestamp}});
    return 1;
}

// ---- Wind -------------------------------------------------------------------

constexpr int wind_reset_reads = 20;
constexpr int wind_reset_wait_ms = 10000;

// The reset waits for a reading it can copy: none while the status nibble
// or the one beside it is set, or while the speed count is 255 or 511 (low
// byte 0xFF, top nibble 0 or 1). A count of 0x2FF and above passes here,
// unlike in wind_current: the record takes the count as the station has it.
bool wind_reading_valid(const wind_code_fields &wind) {
    if (wind.status != 0 || wind.ignored != 0) return false;
    return !((wind.count & 0xFF) == 0xFF && (wind.count >> 8) <= 1);
}

} // namespace

int temperature_indoor_reset(station_handle handle, int selector) {
    return copy_reset(handle, temperature_indoor_copy, selector);
}

int temperature_outdoor_reset(station_handle handle, int selector) {
    return copy_reset(handle, temperature_outdoor_copy, selector);
}

int dewpoint_reset(station_handle handle, int selector) {
    return copy_reset(handle, dewpoint_copy, selector);
}

int windchill_reset(station_handle handle, int selector) {
    return copy_reset(handle, windchill_copy, selector);
}

int humidity_indoor_reset(station_handle handle, int selector) {
    return copy_reset(handle, humidity_indoor_copy, selector);
}

int humidity_outdoor_reset(station_handle handle, int selector) {
    return copy_reset(handle, humidity_outdoor_copy, selector);
}

// The wait goes through the line's pause, so the in-memory station's virtual
// clock shows it and no test sits through 200 real seconds.
int wind_reset(station_handle handle, int selector) {
    unsigned char data[map::wind_bytes];
    wind_code_fields wind{};
    for (int reads = 1;; ++reads) {
        station_read(handle, map::wind, map::wind_bytes, data);
        wind = wind_code(data, 0);
        if (wind_reading_valid(wind)) break;
        handle->pause(wind_reset_wait_ms);
        if (reads == wind_reset_reads) break; // the last invalid reading is written as it is
    }

    // Tenths of m/s into the record's 1/360 m/s, kept to 16 bits.
    const unsigned code = (wind.count * 36) & 0xFFFF;
    unsigned char speed[map::code_nibbles::wind_minmax];
    for (int i = 0; i < map::code_nibbles::wind_minmax; ++i)
        speed[i] = static_cast<unsigned char>((code >> (4 * i)) & 0xF);
    unsigned char timestamp[timestamp_nibbles];
    read_clock_timestamp(handle, timestamp);

    const map::minmax_record &r = map::wind_record;
    restart_record(handle, selector,
                   {{r.minimum, r.maximum, map::code_nibbles::wind_minmax, speed},
                    {r.time_of_minimum, r.time_of_maximum, timestamp_nibbles, timestamp}});
    return 1;
}

int pressure_reset(station_handle handle, int selector) {
    constexpr int pressure = map::code_nibbles::pressure;
    constexpr int relative_offset = map::rel_pressure - map::abs_pressure;
    static_assert(relative_offset + pressure <= 2 * map::both_pressures_bytes);

    unsigned char current[map::both_pressures_bytes];
    station_read(handle, map::abs_pressure, map::both_pressures_bytes, current);
    unsigned char absolute[pressure], relative[pressure];
    split_nibbles(current, 0, pressure, absolute);
    split_nibbles(current, relative_offset, pressure, relative);
    unsigned char timestamp[timestamp_nibbles];
    read_clock_timestamp(handle, timestamp);

    // Both records share one pair of timestamp codes, written once.
    const map::minmax_record &a = map::abs_pressure_record, &r = map::rel_pressure_record;
    restart_record(handle, selector,
                   {{a.minimum, a.maximum, pressure, absolute},
                    {r.minimum, r.maximum, pressure, relative},
                    {a.time_of_minimum, a.time_of_maximum, timestamp_nibbles, timestamp}});
    return 1;
}

// ---- Rain -------------------------------------------------------------------

int rain_24h_reset(station_handle handle) {
    write_zeros(handle, map::rain_24h_ring, map::rain_24h_ring_nibbles);
    write_zeros(handle, map::rain_24h, map::code_nibbles::rain);
    return 1;
}

int rain_1h_reset(station_handle handle) {
    write_zeros(handle, map::rain_1h_ring, map::rain_1h_ring_nibbles);
    write_zeros(handle, map::rain_1h, map::code_nibbles::rain);
    return 1;
}

// The cleared run starts one nibble below the six-nibble rain code of the
// total (0x4D2): the counter's reset clears that nibble as well.
int rain_total_reset(station_handle handle) {
    unsigned char timestamp[timestamp_nibbles];
    read_clock_timestamp(handle, timestamp);
    write_zeros(handle, map::rain_total_clear, map::rain_total_clear_nibbles);
    write_nibbles(handle, map::rain_total_start, timestamp_nibbles, timestamp);
    return 1;
}

int rain_1h_max_reset(station_handle handle) {
    return copy_reset(handle, rain_1h_copy, reset_maximum);
}

int rain_24h_max_reset(station_handle handle) {
    return copy_reset(handle, rain_24h_copy, reset_maximum);
}

// ---- Light ------------------------------------------------------------------

void light(station_handle handle, int on) {
    const unsigned char bit[] = {map::light_bit};
    station_write(handle, map::light, 1, on != 0 ? set_bit_base : clear_bit_base, bit);
}
