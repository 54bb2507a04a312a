// Min/max and detail readers against records laid into the in-memory
// station: the addresses are the station's own, written out here rather than
// taken from the memory map, so a wrong constant there shows.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "station/minmax.h"
#include "tests/unit/station_fixture.h"

namespace {

using namespace station_test;

// The worked timestamp code and a second one, with their decoded fields.
const nibble_list last_minute_of_2006 = {9, 5, 3, 2, 1, 3, 2, 1, 6, 0};
// The fields run minute, hour, day, month, year, and each takes two nibbles with the low digit
// first: 9, 5 is minute 59 and 6, 0 is year 6, read as 2006.
const std::array<int, 5> last_minute_of_2006_fields = {59, 23, 31, 12, 2006};
const nibble_list summer_evening = timestamp_nibbles(45, 21, 1, 7, 2006);
const std::array<int, 5> summer_evening_fields = {45, 21, 1, 7, 2006};
// Ten zero nibbles decode without correction: day and month stay 0, and the year digits 0, 0 give
// 2000.
const std::array<int, 5> zero_time_fields = {0, 0, 0, 0, 2000};

// Every reader, over a memory full of noise, must take exactly its own read.
struct readers : station_fixture {
    // The noise has to be laid before a test puts its records. Nibbles outside a record then hold
    // the pattern, so a reader that starts one nibble off mixes noise into its result.
    void SetUp() override { fill_pattern(station); }
};

using temperature_reader = void (*)(station_handle, int, double *, double *, timestamp_record *,
                                    timestamp_record *);

// A reader with the nibble addresses of the four parts it must find. The two values take 4 nibbles
// each and the two times 10 each.
struct temperature_record {
    const char *name;
    temperature_reader read;
    int minimum, maximum, time_min, time_max;
};

// In each row the maximum lies 5 nibbles above the minimum and the times 9 and 19 above it: 0x34B
// gives 0x350, 0x354 and 0x35E. The one nibble between the two values belongs to neither.
const temperature_record temperature_records[] = {
    {"indoor", temperature_indoor_minmax, 0x34B, 0x350, 0x354, 0x35E},
    {"outdoor", temperature_outdoor_minmax, 0x378, 0x37D, 0x381, 0x38B},
    {"windchill", windchill_minmax, 0x3A5, 0x3AA, 0x3AE, 0x3B8},
    {"dewpoint", dewpoint_minmax, 0x3D3, 0x3D8, 0x3DC, 0x3E6},
};

TEST_F(readers, temperature_family_with_times_at_odd_offsets) {
    // Unit 0 gives Celsius; the other units tried, -1 included, give Fahrenheit: -2.5 * 9 / 5 + 32
    // = 27.5 and 21.45 * 9 / 5 + 32 = 70.61.
    struct {
        int unit;
        double minimum, maximum;
    } units[] = {{0, -2.5, 21.45}, {1, 27.5, 70.61}, {2, 27.5, 70.61}, {-1, 27.5, 70.61}};

    for (const temperature_record &r : temperature_records) {
        // Four decimal digits, lowest first, count hundredths of a degree above -30: 0, 5, 7, 2 is
        // 2750, and 27.50 - 30 = -2.5.
        put(r.minimum, {0, 5, 7, 2}); // -2.5 C
        put(r.maximum, {5, 4, 1, 5}); // 21.45 C
        put(r.time_min, last_minute_of_2006);
        put(r.time_max, summer_evening);
        for (const auto &u : units) {
            // Without clearing, the log would still hold the reads of earlier passes and the
            // comparison with a single line would fail.
            station.clear_transfers();
            double minimum = 0, maximum = 0;
            timestamp_record time_min{}, time_max{};
            r.read(&line, u.unit, &minimum, &maximum, &time_min, &time_max);
            EXPECT_NEAR(minimum, u.minimum, 1e-9) << r.name << " unit " << u.unit;
            EXPECT_NEAR(maximum, u.maximum, 1e-9) << r.name << " unit " << u.unit;
            EXPECT_EQ(fields(time_min), last_minute_of_2006_fields) << r.name;
            EXPECT_EQ(fields(time_max), summer_evening_fields) << r.name;
            // From the minimum to the end of the second time is 19 + 10 = 29 nibbles, so one read
            // of 15 bytes holds the record and its last nibble goes unused.
            EXPECT_EQ(transfer_log(station), std::vector<std::string>{read_line(r.minimum, 15)})
                << r.name;
        }
    }
}

// The current value, minimum and maximum take 2 nibbles each and the times 10 each, 26 nibbles or
// 13 bytes in one read. The current value comes back as the return value, the rest through the
// pointers.
TEST_F(readers, humidity_records_return_the_current_humidity) {
    struct {
        const char *name;
        int (*read)(station_handle, int *, int *, timestamp_record *, timestamp_record *);
        int current;
    } records[] = {{"indoor", humidity_indoor_all, 0x3FB},
                   {"outdoor", humidity_outdoor_all, 0x419}};

    for (const auto &r : records) {
        // The ones digit comes first, so 5, 4 is 45. In the maximum a tens nibble of 12 counts as
        // 12 * 10 + 0 = 120.
        put(r.current, {5, 4});
        put(r.current + 2, {3, 2});
        put(r.current + 4, {0, 12}); // digits are not range-tested
        put(r.current + 6, last_minute_of_2006);
        put(r.current + 16, summer_evening);
        station.clear_transfers();
        int minimum = 0, maximum = 0;
        timestamp_record time_min{}, time_max{};
        EXPECT_EQ(r.read(&line, &minimum, &maximum, &time_min, &time_max), 45) << r.name;
        EXPECT_EQ(minimum, 23) << r.name;
        EXPECT_EQ(maximum, 120) << r.name;
        EXPECT_EQ(fields(time_min), last_minute_of_2006_fields) << r.name;
        EXPECT_EQ(fields(time_max), summer_evening_fields) << r.name;
        EXPECT_EQ(transfer_log(station), std::vector<std::string>{read_line(r.current, 13)});
    }
}

// A record is the current value and the maximum, 6 nibbles each, then the time of the maximum: 22
// nibbles, read as 11 bytes.
TEST_F(readers, rain_maxima_and_total_divided_by_the_rain_factor) {
    struct {
        const char *name;
        double (*read)(station_handle, double, double *, timestamp_record *);
        int current;
    } records[] = {{"1h", rain_1h_all, 0x4B4}, {"24h", rain_24h_all, 0x497}};

    for (const auto &r : records) {
        // Six decimal digits, lowest first, in hundredths of a millimetre: 0, 4, 5, 2, 0, 0 is
        // 2540.
        put(r.current, {0, 4, 5, 2, 0, 0});     // 25.40 mm
        put(r.current + 6, {0, 0, 4, 5, 2, 0}); // 254.00 mm
        put(r.current + 12, last_minute_of_2006);
        // The factor is a divisor: 1.0 leaves millimetres, while 25.4 gives inches, here 1 and 10.
        for (const double factor : {1.0, 25.4}) {
            station.clear_transfers();
            double maximum = 0;
            timestamp_record time_max{};
            EXPECT_NEAR(r.read(&line, factor, &maximum, &time_max), 25.4 / factor, 1e-9) << r.name;
            EXPECT_NEAR(maximum, 254.0 / factor, 1e-9) << r.name;
            EXPECT_EQ(fields(time_max), last_minute_of_2006_fields) << r.name;
            EXPECT_EQ(transfer_log(station), std::vector<std::string>{read_line(r.current, 11)});
        }
    }

    put(0x4D2, {4, 3, 2, 1, 0, 0}); // 12.34 mm; the nibble below it is noise
    put(0x4D8, summer_evening);
    // The total has no maximum, just 6 nibbles of value and 10 of start time, so 8 bytes are
    // enough.
    station.clear_transfers();
    timestamp_record start{};
    EXPECT_NEAR(rain_total_all(&line, 25.4, &start), 12.34 / 25.4, 1e-9);
    EXPECT_EQ(fields(start), summer_evening_fields);
    EXPECT_EQ(transfer_log(station), std::vector<std::string>{read_line(0x4D2, 8)});
}

TEST_F(readers, wind_minmax_in_the_wind_unit_with_any_output_null) {
    // These nibbles are binary, not decimal digits: 8 + 0 * 16 + 7 * 256 = 1800, and 0 + 1 * 16 +
    // 14 * 256 = 3600.
    put(0x4EE, {8, 0, 7, 0});  // 1800 / 360 = 5 m/s
    put(0x4F4, {0, 1, 14, 0}); // 3600 / 360 = 10 m/s
    put(0x4F8, last_minute_of_2006);
    put(0x502, summer_evening);

    double minimum = 0, maximum = 0;
    timestamp_record time_min{}, time_max{};
    // The wind factor multiplies, where the rain factor divides: 5 * 3.6 = 18 and 10 * 3.6 = 36.
    // The return value is the maximum again.
    EXPECT_NEAR(wind_minmax(&line, 3.6, &minimum, &maximum, &time_min, &time_max), 36.0, 1e-9);
    EXPECT_NEAR(minimum, 18.0, 1e-9);
    EXPECT_NEAR(maximum, 36.0, 1e-9);
    EXPECT_EQ(fields(time_min), last_minute_of_2006_fields);
    EXPECT_EQ(fields(time_max), summer_evening_fields);
    // The second time starts 20 nibbles above the minimum and ends at 30, which fills 15 bytes
    // exactly.
    EXPECT_EQ(transfer_log(station), std::vector<std::string>{read_line(0x4EE, 15)});

    // With no output wanted the reader must still make the same read, because the return value
    // comes from it.
    station.clear_transfers();
    EXPECT_NEAR(wind_minmax(&line, 1.0, nullptr, nullptr, nullptr, nullptr), 10.0, 1e-9);
    EXPECT_EQ(transfer_log(station), std::vector<std::string>{read_line(0x4EE, 15)});

    // Some null, some not: the given ones are still written.
    minimum = -1;
    // Cleared so that the time left by the first call cannot satisfy the check below.
    time_max = {};
    EXPECT_NEAR(wind_minmax(&line, 1.0, &minimum, nullptr, nullptr, &time_max), 10.0, 1e-9);
    EXPECT_NEAR(minimum, 5.0, 1e-9);
    EXPECT_EQ(fields(time_max), summer_evening_fields);
}

TEST_F(readers, wind_all_speed_and_six_directions) {
    // Each direction is one nibble in steps of 22.5 degrees: 5 is 112.5 and 15 is 337.5.
    const nibble_list directions = {5, 0, 15, 1, 8, 3};
    const std::vector<double> degrees = {112.5, 0.0, 337.5, 22.5, 180.0, 67.5};
    // The count is in tenths of m/s: 13 + 15 * 16 + 1 * 256 = 509 gives 50.9. A count of 510
    // zeroes the speed alone, while a set status zeroes the directions as well.
    struct {
        const char *name;
        nibble_list head; // status, ignored nibble, count low to high
        double speed;     // m/s, before the factor
        bool directions_stored;
    } cases[] = {
        {"status set", {1, 0, 4, 6, 0}, 0.0, false},
        {"count 510", {0, 0, 14, 15, 1}, 0.0, true},
        {"count 509", {0, 0, 13, 15, 1}, 50.9, true},
        {"count 255 passes here", {0, 0, 15, 15, 0}, 25.5, true},
        {"ignored nibble set", {0, 9, 4, 6, 0}, 10.0, true},
    };
    for (const auto &c : cases) {
        put(0x527, c.head);
        put(0x52C, directions);
        station.clear_transfers();
        // The outputs start at -1, which no case expects, so the zeros of the status case show
        // that the reader wrote them and did not just leave the outputs alone.
        int nibble = -1;
        std::vector<double> out(6, -1.0);
        EXPECT_NEAR(wind_all(&line, 2.0, &nibble, out.data()), c.speed * 2.0, 1e-9) << c.name;
        // This output is the first direction as its raw nibble, 5, beside the same direction in
        // degrees, 112.5, in the array.
        EXPECT_EQ(nibble, c.directions_stored ? 5 : 0) << c.name;
        EXPECT_EQ(out, c.directions_stored ? degrees : std::vector<double>(6, 0.0)) << c.name;
        EXPECT_EQ(transfer_log(station), std::vector<std::string>{read_line(0x527, 6)});
    }
}

// The four values lie 10 nibbles apart in the order absolute minimum, relative minimum, absolute
// maximum, relative maximum. One pair of times follows and serves both records.
TEST_F(readers, pressure_records_share_their_times) {
    put(0x5F6, {5, 3, 1, 0, 1}); // absolute minimum 1013.5
    // This maximum is below the minimum on purpose: the reader must hand back each value from its
    // own address and not sort them. Digits are tenths, so 2, 9, 0, 0, 1 is 10092, or 1009.2.
    put(0x60A, {2, 9, 0, 0, 1}); // absolute maximum 1009.2
    put(0x600, {0, 0, 0, 0, 1}); // relative minimum 1000.0
    put(0x614, {9, 9, 9, 9, 9}); // relative maximum 9999.9
    put(0x61E, last_minute_of_2006);
    put(0x628, summer_evening);

    struct {
        const char *name;
        void (*read)(station_handle, double, double *, double *, timestamp_record *,
                     timestamp_record *);
        int address;
        double minimum, maximum;
    } records[] = {{"absolute", abs_pressure_minmax, 0x5F6, 1013.5, 1009.2},
                   {"relative", rel_pressure_minmax, 0x600, 1000.0, 9999.9}};
    for (const auto &r : records) {
        for (const double factor : {1.0, 33.8638864}) {
            station.clear_transfers();
            double minimum = 0, maximum = 0;
            timestamp_record time_min{}, time_max{};
            r.read(&line, factor, &minimum, &maximum, &time_min, &time_max);
            EXPECT_NEAR(minimum, r.minimum / factor, 1e-9) << r.name;
            EXPECT_NEAR(maximum, r.maximum / factor, 1e-9) << r.name;
            EXPECT_EQ(fields(time_min), last_minute_of_2006_fields) << r.name;
            EXPECT_EQ(fields(time_max), summer_evening_fields) << r.name;
            // Minimum and maximum are 20 nibbles apart and 5 long, 25 nibbles in 13 bytes; the two
            // times are a second read of 10 bytes. The comparison also fixes their order.
            EXPECT_EQ(transfer_log(station),
                      (std::vector<std::string>{read_line(r.address, 13), read_line(0x61E, 10)}));
        }
    }
    double minimum = 0, maximum = 0;
    timestamp_record time_min{}, time_max{};
    abs_pressure_minmax(&line, 33.8638864, &minimum, &maximum, &time_min, &time_max);
    // A written-out result, 1013.5 / 33.8638864, checks the division without repeating it in the
    // expectation.
    EXPECT_NEAR(minimum, 29.9286, 5e-5);
}

// A station whose memory is all zero: the lowest value of every code.
struct zero_memory : station_fixture {};

// Outputs start at 1, a value that no record here decodes to, so a reader that leaves one
// unwritten fails.
TEST_F(zero_memory, every_record_reads_as_its_lowest_value) {
    double minimum = 1, maximum = 1;
    timestamp_record time_min{1, 1, 1, 1, 1}, time_max{1, 1, 1, 1, 1};
    for (const temperature_record &r : temperature_records) {
        for (const int unit : {0, 1}) {
            r.read(&line, unit, &minimum, &maximum, &time_min, &time_max);
            // Zero digits mean the bottom of the scale: 0 - 30 = -30 C, and -30 * 9 / 5 + 32 = -22
            // F. As the unit alternates, a value left from the pass before would not match.
            const double expected = unit == 0 ? -30.0 : -22.0;
            EXPECT_NEAR(minimum, expected, 1e-9) << r.name;
            EXPECT_NEAR(maximum, expected, 1e-9) << r.name;
            EXPECT_EQ(fields(time_min), zero_time_fields);
            EXPECT_EQ(fields(time_max), zero_time_fields);
        }
    }

    int low = 1, high = 1;
    time_min = time_max = {1, 1, 1, 1, 1};
    EXPECT_EQ(humidity_outdoor_all(&line, &low, &high, &time_min, &time_max), 0);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(fields(time_min), zero_time_fields);

    maximum = 1;
    time_max = {1, 1, 1, 1, 1};
    // Zero divided by the factor is exactly zero, so no tolerance is needed.
    EXPECT_EQ(rain_24h_all(&line, 1.0, &maximum, &time_max), 0.0);
    EXPECT_EQ(maximum, 0.0);
    EXPECT_EQ(fields(time_max), zero_time_fields);

    minimum = maximum = 1;
    EXPECT_EQ(wind_minmax(&line, 1.0, &minimum, &maximum, nullptr, nullptr), 0.0);
    EXPECT_EQ(minimum, 0.0);

    minimum = maximum = 1;
    time_min = {1, 1, 1, 1, 1};
    rel_pressure_minmax(&line, 1.0, &minimum, &maximum, &time_min, &time_max);
    EXPECT_EQ(minimum, 0.0);
    EXPECT_EQ(maximum, 0.0);
    EXPECT_EQ(fields(time_min), zero_time_fields);
}

} // namespace
