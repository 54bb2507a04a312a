// The min/max readers fetch a whole record in one read (the pressure readers
// in two) and pick its fields out by nibble offset. The offsets are not kept
// apart from the map: each is the distance from the start of the read to the
// field's address in the record table of memory_map.h, so the readers and
// the resets, which write those addresses, cannot drift apart.
//
// In the temperature family the record is 4 + 1 + 4 nibbles of values, so
// both timestamp codes start at odd offsets, in the high half of a byte;
// the decoders of value_codes.h work on nibbles and take them as they come.
#include "station/minmax.h"

#include "station/memory_map.h"
#include "station/protocol.h"
#include "station/value_codes.h"

namespace {

namespace map = station_map;

// One record as its reader sees it: where the read starts, how many bytes it
// takes, and each field as a nibble offset into the data.
struct record_read {
    // `address` counts nibbles while `bytes` counts bytes, so a read covers the nibbles from
    // `address` up to, not including, `address + 2 * bytes`. Mixing the two units halves or
    // doubles a range.
    int address;
    int bytes;
    // An offset means something only against the data of this record's own read. Some slots are
    // mere fillers: the rain minimum and its time, the times in the two pressure value reads, and
    // the values in `pressure_times_read`. No decoder may be pointed at those.
    int minimum, maximum, time_of_minimum, time_of_maximum;
};

// Plain subtraction, done at compile time. A field that lies before `address` gives a negative
// offset here, which `within` rejects in the assertions below, so a wrong start address stops the
// build for the fields they cover.
constexpr record_read read_of(int address, int bytes, map::minmax_record record) {
    return {address,
            bytes,
            record.minimum - address,
            record.maximum - address,
            record.time_of_minimum - address,
            record.time_of_maximum - address};
}

constexpr record_read temperature_indoor_read = read_of(
    map::temperature_indoor_minmax, map::temperature_minmax_bytes, map::temperature_indoor_record);
constexpr record_read temperature_outdoor_read =
    read_of(map::temperature_outdoor_minmax, map::temperature_minmax_bytes,
            map::temperature_outdoor_record);
constexpr record_read dewpoint_read =
    read_of(map::dewpoint_minmax, map::temperature_minmax_bytes, map::dewpoint_record);
constexpr record_read windchill_read =
    read_of(map::windchill_minmax, map::temperature_minmax_bytes, map::windchill_record);

// The humidity and rain reads start at the current value, which comes first.
constexpr record_read humidity_indoor_read =
    read_of(map::humidity_indoor, map::humidity_all_bytes, map::humidity_indoor_record);
constexpr record_read humidity_outdoor_read =
    read_of(map::humidity_outdoor, map::humidity_all_bytes, map::humidity_outdoor_record);
// The rain records keep no minimum.
constexpr record_read rain_1h_read =
    read_of(map::rain_1h, map::rain_all_bytes,
            {map::rain_1h, map::rain_1h_max, map::rain_1h, map::rain_1h_max_time});
// The start address stands in for the missing minimum and its time, which makes both offsets 0.
// `decode_rain` and `rain_fields` use neither, but `fits` then checks the nibbles at offset 0,
// which is where the current amount is decoded.
constexpr record_read rain_24h_read =
    read_of(map::rain_24h, map::rain_all_bytes,
            {map::rain_24h, map::rain_24h_max, map::rain_24h, map::rain_24h_max_time});

constexpr record_read wind_read =
    read_of(map::wind_minmax, map::wind_minmax_bytes, map::wind_record);

// The two pressure records share their times, which take a read of their own.
constexpr record_read abs_pressure_read =
    read_of(map::abs_pressure_minmax, map::pressure_minmax_bytes, map::abs_pressure_record);
constexpr record_read rel_pressure_read =
    read_of(map::rel_pressure_minmax, map::pressure_minmax_bytes, map::rel_pressure_record);
// `pressure_times_read` is built from the absolute record alone and serves both pressures. If the
// relative record had times at other addresses, its reader would silently deliver those of the
// absolute one.
static_assert(map::abs_pressure_record.time_of_minimum ==
                  map::rel_pressure_record.time_of_minimum &&
              map::abs_pressure_record.time_of_maximum == map::rel_pressure_record.time_of_maximum);
// Only the two time offsets belong to this read. The value offsets point into the separate read of
// the pressure values and are left out of the checks below.
constexpr record_read pressure_times_read =
    read_of(map::pressure_minmax_times, map::pressure_minmax_times_bytes, map::abs_pressure_record);

// Every field must lie inside its read (2 nibbles a byte), or a decoder
// would look past the data buffer.
constexpr bool within(int offset, int nibbles, int bytes) {
    // The end is exclusive: 15 bytes hold 30 nibbles, so a field of 4 nibbles may start at offset
    // 26 (26 + 4 = 30) but not at 27.
    return offset >= 0 && offset + nibbles <= 2 * bytes;
}
// The values and the times are checked apart because the pressure records keep them in different
// reads: `fits` applies to the value reads, `times_fit` to `pressure_times_read`.
constexpr bool fits(const record_read &r, int value_nibbles) {
    return within(r.minimum, value_nibbles, r.bytes) && within(r.maximum, value_nibbles, r.bytes);
}
constexpr bool times_fit(const record_read &r) {
    return within(r.time_of_minimum, map::code_nibbles::timestamp, r.bytes) &&
           within(r.time_of_maximum, map::code_nibbles::timestamp, r.bytes);
}
static_assert(fits(temperature_indoor_read, map::code_nibbles::temperature) &&
              fits(temperature_outdoor_read, map::code_nibbles::temperature) &&
              fits(dewpoint_read, map::code_nibbles::temperature) &&
              fits(windchill_read, map::code_nibbles::temperature) &&
              times_fit(temperature_indoor_read) && times_fit(temperature_outdoor_read) &&
              times_fit(dewpoint_read) && times_fit(windchill_read));
// The current humidity needs no check of its own: it is decoded at offset 0 with the same width as
// the minimum, so if the minimum fits at an offset of 0 or more, so does it.
static_assert(fits(humidity_indoor_read, map::code_nibbles::humidity) &&
              fits(humidity_outdoor_read, map::code_nibbles::humidity) &&
              times_fit(humidity_indoor_read) && times_fit(humidity_outdoor_read));
// `times_fit` would also test the filler time of the minimum, so only the time of the maximum is
// checked here.
static_assert(
    fits(rain_1h_read, map::code_nibbles::rain) && fits(rain_24h_read, map::code_nibbles::rain) &&
    within(rain_1h_read.time_of_maximum, map::code_nibbles::timestamp, rain_1h_read.bytes) &&
    within(rain_24h_read.time_of_maximum, map::code_nibbles::timestamp, rain_24h_read.bytes));
static_assert(fits(wind_read, map::code_nibbles::wind_minmax) && times_fit(wind_read));
static_assert(fits(abs_pressure_read, map::code_nibbles::pressure) &&
              fits(rel_pressure_read, map::code_nibbles::pressure) &&
              times_fit(pressure_times_read));
// `decode_rain_total` uses this same difference as its offset, on a buffer of exactly
// `rain_total_all_bytes`.
static_assert(within(map::rain_total_start - map::rain_total, map::code_nibbles::timestamp,
                     map::rain_total_all_bytes));
// `wind_all` takes one nibble per direction, so the number of directions is also the width of the
// field.
static_assert(within(map::wind_layout::direction, map::wind_layout::directions,
                     map::wind_all_bytes));

// The largest read of all, for the data buffers.
constexpr int largest_read = 15;
// A new record read through `largest_read` buffers must be added here; a longer one then stops the
// build instead of running over the buffer. The rain total and the current wind are not listed
// because their buffers are sized by their own byte counts.
static_assert(map::temperature_minmax_bytes <= largest_read &&
              map::humidity_all_bytes <= largest_read && map::rain_all_bytes <= largest_read &&
              map::wind_minmax_bytes <= largest_read &&
              map::pressure_minmax_bytes <= largest_read &&
              map::pressure_minmax_times_bytes <= largest_read);

// ---- Decoding a record out of the bytes of its read ----------------------

// A minimum and a maximum in the code `value_code`, and their times.
minmax_pair decode_pair(const unsigned char *data, const record_read &record,
                        double (*value_code)(const unsigned char *, int)) {
    // `present` keeps its default of true. The single-record readers drop it, and
    // `read_minmax_values` overwrites it once it knows which nibbles arrived.
    minmax_pair out{};
    out.minimum = value_code(data, record.minimum);
    out.maximum = value_code(data, record.maximum);
    timestamp_code(data, record.time_of_minimum, &out.time_min);
    timestamp_code(data, record.time_of_maximum, &out.time_max);
    return out;
}

minmax_pair decode_temperature(const unsigned char *data, const record_read &record,
                               int temperature_unit) {
    minmax_pair out = decode_pair(data, record, temperature_code);
    // Only the values depend on the unit, so conversion comes after the shared decoding and leaves
    // the times alone.
    out.minimum = temperature_in_unit(out.minimum, temperature_unit);
    out.maximum = temperature_in_unit(out.maximum, temperature_unit);
    return out;
}

humidity_record_values decode_humidity(const unsigned char *data, const record_read &record) {
    humidity_record_values out{};
    out.minimum = humidity_code(data, record.minimum);
    out.maximum = humidity_code(data, record.maximum);
    timestamp_code(data, record.time_of_minimum, &out.time_min);
    timestamp_code(data, record.time_of_maximum, &out.time_max);
    // The current value has no slot in `record_read`; it sits at offset 0 only because the
    // humidity reads start at its address. Moving the start of the read would break this line
    // while the other offsets adjusted themselves.
    out.current = humidity_code(data, 0);
    return out;
}

rain_record_values decode_rain(const unsigned char *data, const record_read &record,
                               double rain_factor) {
    rain_record_values out{};
    // The factor divides here, whereas the wind factor multiplies: with 25.4, an amount of 50.8 mm
    // comes out as 2.0. It must not be zero.
    out.maximum = rain_code(data, record.maximum) / rain_factor;
    timestamp_code(data, record.time_of_maximum, &out.time_max);
    out.current = rain_code(data, 0) / rain_factor;
    return out;
}

// The speeds in m/s, as the record keeps them.
minmax_pair decode_wind(const unsigned char *data, const record_read &record) {
    // The speed factor is left to the two callers, `wind_minmax` and `read_minmax_values`.
    // Applying it here as well would scale the speeds twice.
    return decode_pair(data, record, wind_minmax_code);
}

// Fills only the values and leaves the times in `out` as they were, so that `pressure_minmax` can
// deliver the values before it reads the times.
void decode_pressure_values(const unsigned char *data, const record_read &record,
                            double pressure_factor, minmax_pair &out) {
    out.minimum = pressure_code(data, record.minimum) / pressure_factor;
    out.maximum = pressure_code(data, record.maximum) / pressure_factor;
}

// Takes no record because both pressures use the same times. `data` must hold the bytes of
// `pressure_times_read`, not those of the values read.
void decode_pressure_times(const unsigned char *data, minmax_pair &out) {
    timestamp_code(data, pressure_times_read.time_of_minimum, &out.time_min);
    timestamp_code(data, pressure_times_read.time_of_maximum, &out.time_max);
}

void decode_rain_total(const unsigned char *data, double rain_factor, double *total,
                       timestamp_record *start) {
    timestamp_code(data, map::rain_total_start - map::rain_total, start);
    *total = rain_code(data, 0) / rain_factor;
}

void copy_pair(const minmax_pair &pair, double *minimum, double *maximum,
               timestamp_record *time_min, timestamp_record *time_max) {
    *minimum = pair.minimum;
    *maximum = pair.maximum;
    *time_min = pair.time_min;
    *time_max = pair.time_max;
}

// ---- One record, one read --------------------------------------------------

void temperature_minmax(station_handle handle, const record_read &record, int temperature_unit,
                        double *minimum, double *maximum, timestamp_record *time_min,
                        timestamp_record *time_max) {
    // The buffer can stay uninitialised: `station_read` comes back only after a successful read,
    // since a failing one ends the process. The decoders then look no further than the
    // `record.bytes` it filled.
    unsigned char data[largest_read];
    station_read(handle, record.address, record.bytes, data);
    copy_pair(decode_temperature(data, record, temperature_unit), minimum, maximum, time_min,
              time_max);
}

int humidity_all(station_handle handle, const record_read &record, int *minimum, int *maximum,
                 timestamp_record *time_min, timestamp_record *time_max) {
    unsigned char data[largest_read];
    station_read(handle, record.address, record.bytes, data);
    // Decoding into a local record first keeps the outputs untouched until the whole read has been
    // decoded.
    const humidity_record_values values = decode_humidity(data, record);
    *minimum = values.minimum;
    *maximum = values.maximum;
    *time_min = values.time_min;
    *time_max = values.time_max;
    return values.current;
}

double rain_all(station_handle handle, const record_read &record, double rain_factor,
                double *maximum, timestamp_record *time_max) {
    unsigned char data[largest_read];
    station_read(handle, record.address, record.bytes, data);
    const rain_record_values values = decode_rain(data, record, rain_factor);
    *maximum = values.maximum;
    *time_max = values.time_max;
    return values.current;
}

// The values are stored before the times are read: a failed second read
// ends the run with the minimum and maximum already delivered.
void pressure_minmax(station_handle handle, const record_read &record, double pressure_factor,
                     double *minimum, double *maximum, timestamp_record *time_min,
                     timestamp_record *time_max) {
    // One buffer serves both reads. The second overwrites the first, so the values must be decoded
    // before the times are fetched.
    unsigned char data[largest_read];
    minmax_pair pair{};
    station_read(handle, record.address, record.bytes, data);
    decode_pressure_values(data, record, pressure_factor, pair);
    *minimum = pair.minimum;
    *maximum = pair.maximum;

    const record_read &times = pressure_times_read;
    station_read(handle, times.address, times.bytes, data);
    // Fills the times of the same `pair` whose values have already been handed out above.
    decode_pressure_times(data, pair);
    *time_min = pair.time_min;
    *time_max = pair.time_max;
}

} // namespace

// The four temperature readers differ only in the layout they pass on; buffer, decoding and unit
// conversion are shared in `temperature_minmax`.
void temperature_indoor_minmax(station_handle handle, int temperature_unit, double *minimum,
                               double *maximum, timestamp_record *time_min,
                               timestamp_record *time_max) {
    temperature_minmax(handle, temperature_indoor_read, temperature_unit, minimum, maximum,
                       time_min, time_max);
}

void temperature_outdoor_minmax(station_handle handle, int temperature_unit, double *minimum,
                                double *maximum, timestamp_record *time_min,
                                timestamp_record *time_max) {
    temperature_minmax(handle, temperature_outdoor_read, temperature_unit, minimum, maximum,
                       time_min, time_max);
}

void dewpoint_minmax(station_handle handle, int temperature_unit, double *minimum, double *maximum,
                     timestamp_record *time_min, timestamp_record *time_max) {
    temperature_minmax(handle, dewpoint_read, temperature_unit, minimum, maximum, time_min,
                       time_max);
}

void windchill_minmax(station_handle handle, int temperature_unit, double *minimum, double *maximum,
                      timestamp_record *time_min, timestamp_record *time_max) {
    temperature_minmax(handle, windchill_read, temperature_unit, minimum, maximum, time_min,
                       time_max);
}

int humidity_indoor_all(station_handle handle, int *minimum, int *maximum,
                        timestamp_record *time_min, timestamp_record *time_max) {
    return humidity_all(handle, humidity_indoor_read, minimum, maximum, time_min, time_max);
}

int humidity_outdoor_all(station_handle handle, int *minimum, int *maximum,
                         timestamp_record *time_min, timestamp_record *time_max) {
    return humidity_all(handle, humidity_outdoor_read, minimum, maximum, time_min, time_max);
}

double rain_1h_all(station_handle handle, double rain_factor, double *maximum,
                   timestamp_record *time_max) {
    return rain_all(handle, rain_1h_read, rain_factor, maximum, time_max);
}

double rain_24h_all(station_handle handle, double rain_factor, double *maximum,
                    timestamp_record *time_max) {
    return rain_all(handle, rain_24h_read, rain_factor, maximum, time_max);
}

double rain_total_all(station_handle handle, double rain_factor, timestamp_record *start) {
    // Sized by its own byte count rather than `largest_read`, which is not checked against this
    // read.
    unsigned char data[map::rain_total_all_bytes];
    station_read(handle, map::rain_total, map::rain_total_all_bytes, data);
    double total = 0;
    decode_rain_total(data, rain_factor, &total, start);
    return total;
}

double wind_minmax(station_handle handle, double wind_speed_factor, double *minimum,
                   double *maximum, timestamp_record *time_min, timestamp_record *time_max) {
    const record_read &record = wind_read;
    unsigned char data[largest_read];
    station_read(handle, record.address, record.bytes, data);
    const minmax_pair wind = decode_wind(data, record);
    // Worked out before the null checks because it is also the return value: a caller that wants
    // just the highest speed may pass null for all four outputs.
    const double highest = wind.maximum * wind_speed_factor;
    if (minimum) *minimum = wind.minimum * wind_speed_factor;
    if (maximum) *maximum = highest;
    if (time_min) *time_min = wind.time_min;
    if (time_max) *time_max = wind.time_max;
    return highest;
}

// `directions` must have room for `layout::directions` doubles, and all of them are written on
// every path. Neither it nor `direction_nibble` may be null.
double wind_all(station_handle handle, double wind_speed_factor, int *direction_nibble,
                double *directions) {
    namespace layout = map::wind_layout;
    unsigned char data[map::wind_all_bytes];
    station_read(handle, map::wind, map::wind_all_bytes, data);
    const wind_code_fields wind = wind_code(data, 0);

    // With a nonzero status neither the count nor the directions are used. The outputs are zeroed
    // so that the caller does not see leftovers from an earlier call.
    if (wind.status != 0) {
        *direction_nibble = 0;
        for (int i = 0; i < layout::directions; ++i)
            directions[i] = 0.0;
        return 0.0;
    }
    *direction_nibble = wind.direction;
    // Element 0 comes from the nibble at `layout::direction` and each next element from the nibble
    // after it, converted to degrees one by one.
    for (int i = 0; i < layout::directions; ++i)
        directions[i] = direction_degrees(nibble_at(data, layout::direction + i));

    // A rejected count, such as 510, zeroes only the speed; the directions decoded above stay
    // valid for the caller. A return of 0.0 therefore does not mean that the directions are zero
    // too.
    if (!wind_count_valid(wind.count, wind_low_byte::accepted)) return 0.0;
    return wind_count_ms(wind.count) * wind_speed_factor;
}

void abs_pressure_minmax(station_handle handle, double pressure_factor, double *minimum,
                         double *maximum, timestamp_record *time_min, timestamp_record *time_max) {
    pressure_minmax(handle, abs_pressure_read, pressure_factor, minimum, maximum, time_min,
                    time_max);
}

void rel_pressure_minmax(station_handle handle, double pressure_factor, double *minimum,
                         double *maximum, timestamp_record *time_min, timestamp_record *time_max) {
    pressure_minmax(handle, rel_pressure_read, pressure_factor, minimum, maximum, time_min,
                    time_max);
}

// ---- Every record in the fewest reads --------------------------------------

namespace {

constexpr int timestamp_nibbles = map::code_nibbles::timestamp;

// Undoes the subtraction in `read_of`: the planner and `fetched_nibbles` work with addresses of
// the map, not with offsets into one read.
nibble_range field(const record_read &record, int offset, int nibbles) {
    return {record.address + offset, nibbles};
}

// The fields of a record with a minimum and a maximum of `value_nibbles`.
std::vector<nibble_range> pair_fields(const record_read &record, int value_nibbles) {
    // Lists just the nibbles that get decoded. In the 4 + 1 + 4 nibbles of a temperature record
    // the single one between the values is not asked for, so its absence does not make the record
    // count as missing.
    return {field(record, record.minimum, value_nibbles),
            field(record, record.maximum, value_nibbles),
            field(record, record.time_of_minimum, timestamp_nibbles),
            field(record, record.time_of_maximum, timestamp_nibbles)};
}

std::vector<nibble_range> humidity_fields(const record_read &record) {
    std::vector<nibble_range> fields = pair_fields(record, map::code_nibbles::humidity);
    // The current value lies outside the minimum and maximum pair, at the start of the read, and
    // would otherwise be neither requested nor checked for presence.
    fields.push_back(field(record, 0, map::code_nibbles::humidity));
    return fields;
}

// The rain records: the current amount at the start of the read, the
// maximum and its time.
std::vector<nibble_range> rain_fields(const record_read &record) {
    return {field(record, 0, map::code_nibbles::rain),
            field(record, record.maximum, map::code_nibbles::rain),
            field(record, record.time_of_maximum, timestamp_nibbles)};
}

// The times are left out because both records share them; they are requested once through
// `pressure_time_fields` and checked apart.
std::vector<nibble_range> pressure_fields(const record_read &record) {
    return {field(record, record.minimum, map::code_nibbles::pressure),
            field(record, record.maximum, map::code_nibbles::pressure)};
}

// This vector and the next are built when the program starts, so `minmax_ranges` must not be
// called from the initialiser of a global in another source file, where they might still be empty.
const std::vector<nibble_range> pressure_time_fields{
    field(pressure_times_read, pressure_times_read.time_of_minimum, timestamp_nibbles),
    field(pressure_times_read, pressure_times_read.time_of_maximum, timestamp_nibbles)};

const std::vector<nibble_range> rain_total_fields{{map::rain_total, map::code_nibbles::rain},
                                                  {map::rain_total_start, timestamp_nibbles}};

// One missing nibble is enough to fail: `has` tests every nibble of a range, and those that were
// not kept are stored as -1. An empty list counts as present.
bool all_present(const fetched_nibbles &fetched, const std::vector<nibble_range> &fields) {
    for (const nibble_range &range : fields)
        if (!fetched.has(range)) return false;
    return true;
}

// The bytes of `record`'s own read, out of what the plan fetched.
struct record_bytes {
    unsigned char data[largest_read];
    record_bytes(const fetched_nibbles &fetched, const record_read &record) {
        // The range is given in nibbles, hence twice the bytes: 15 bytes ask for 30. `bytes_of`
        // turns a missing nibble into 0, so these bytes can always be decoded but do not show
        // whether the data arrived; that takes `all_present`.
        fetched.bytes_of({record.address, 2 * record.bytes}, data);
    }
};

void append(std::vector<nibble_range> &to, const std::vector<nibble_range> &from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

// Built from the same field helpers that `read_minmax_values` uses for its presence checks. A
// field added to a decoder must go into its helper, or it may decode as zeros while the record
// still counts as present.
std::vector<nibble_range> minmax_ranges() {
    std::vector<nibble_range> ranges;
    for (const record_read *r :
         {&temperature_indoor_read, &temperature_outdoor_read, &dewpoint_read, &windchill_read})
        append(ranges, pair_fields(*r, map::code_nibbles::temperature));
    append(ranges, humidity_fields(humidity_indoor_read));
    append(ranges, humidity_fields(humidity_outdoor_read));
    append(ranges, pair_fields(wind_read, map::code_nibbles::wind_minmax));
    append(ranges, pressure_fields(abs_pressure_read));
    append(ranges, pressure_fields(rel_pressure_read));
    append(ranges, pressure_time_fields);
    append(ranges, rain_fields(rain_1h_read));
    append(ranges, rain_fields(rain_24h_read));
    append(ranges, rain_total_fields);
    return ranges;
}

minmax_values read_minmax_values(station_handle handle, const config_record &config,
                                 const read_options &options) {
    // All traffic with the station happens in this call. Without `options.confirm` a read that
    // fails its tries ends the process; with it, a read left unconfirmed on a noisy line is
    // skipped and its nibbles stay missing. Everything below only decodes what was kept.
    const fetched_nibbles fetched = read_ranges(handle, minmax_ranges(), options);
    minmax_values v{};
    const int unit = config.temperature_unit;
    auto temperature = [&](const record_read &record) {
        // The temporary `record_bytes` lives until the end of the full expression, so its buffer
        // is still there while the decoder runs. Keeping the `data` pointer for a later statement
        // would leave it dangling.
        minmax_pair pair = decode_temperature(record_bytes(fetched, record).data, record, unit);
        // Decoding goes ahead even when nibbles are missing, and the numbers then come from zeros.
        // Callers must look at `present` before they use the values.
        pair.present = all_present(fetched, pair_fields(record, map::code_nibbles::temperature));
        return pair;
    };
    v.indoor_temperature = temperature(temperature_indoor_read);
    v.outdoor_temperature = temperature(temperature_outdoor_read);
    v.dewpoint = temperature(dewpoint_read);
    v.windchill = temperature(windchill_read);

    auto humidity = [&](const record_read &record) {
        humidity_record_values values = decode_humidity(record_bytes(fetched, record).data, record);
        // Covers the current value as well: if only that one is missing, the whole humidity record
        // is marked absent.
        values.present = all_present(fetched, humidity_fields(record));
        return values;
    };
    v.indoor_humidity = humidity(humidity_indoor_read);
    v.outdoor_humidity = humidity(humidity_outdoor_read);

    v.wind_speed = decode_wind(record_bytes(fetched, wind_read).data, wind_read);
    // `decode_wind` gives m/s, so the factor is applied here just as `wind_minmax` does for its
    // outputs.
    v.wind_speed.minimum *= config.wind_speed_factor;
    v.wind_speed.maximum *= config.wind_speed_factor;
    v.wind_speed.present =
        all_present(fetched, pair_fields(wind_read, map::code_nibbles::wind_minmax));

    // Checked once for both pressures. Missing times mark both records absent, while missing
    // values affect only the pressure they belong to.
    const bool times_present = all_present(fetched, pressure_time_fields);
    auto pressure = [&](const record_read &record) {
        minmax_pair pair{};
        decode_pressure_values(record_bytes(fetched, record).data, record, config.pressure_factor,
                               pair);
        // Repeated for each pressure from the same nibbles, so that each result carries its own
        // copy of the shared times.
        decode_pressure_times(record_bytes(fetched, pressure_times_read).data, pair);
        pair.present = times_present && all_present(fetched, pressure_fields(record));
        return pair;
    };
    v.pressure_abs = pressure(abs_pressure_read);
    v.pressure_rel = pressure(rel_pressure_read);

    auto rain = [&](const record_read &record) {
        rain_record_values values =
            decode_rain(record_bytes(fetched, record).data, record, config.rain_factor);
        // `rain_fields` leaves out the filler minimum, so presence rests on the current amount,
        // the maximum and its time.
        values.present = all_present(fetched, rain_fields(record));
        return values;
    };
    v.rain_1h = rain(rain_1h_read);
    v.rain_24h = rain(rain_24h_read);

    unsigned char total[map::rain_total_all_bytes];
    // Rebuilds the buffer that `rain_total_all` gets from its own read, so that the same decoder
    // and offsets apply to it.
    fetched.bytes_of({map::rain_total, 2 * map::rain_total_all_bytes}, total);
    decode_rain_total(total, config.rain_factor, &v.rain_total, &v.rain_total_start);
    // The total and its start time share one flag: if either is incomplete, neither is to be used.
    v.rain_total_present = all_present(fetched, rain_total_fields);
    return v;
}
