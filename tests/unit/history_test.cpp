// The history log and the pressure correction against the in-memory station,
// and the wind chill and dew point formulas on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "sim/history_encoder.h"
#include "sim/memory_line.h"
#include "sim/station_model.h"
#include "station/history.h"
#include "station/memory_map.h"
#include "station/weather_formulas.h"

namespace {

// ---- The formulas ---------------------------------------------------------

TEST(weather_formulas, windchill_index_below_and_above_the_calm_limit) {
    struct {
        double temperature, speed_ms, expected;
    } cases[] = {
        {-5.0, 1.3, -5.0},                          // V = 4.68 km/h: calm, the air temperature
        {-5.0, 1.4, -7.28},                         // V = 5.04 km/h
        {-5.0, 5.0, -11.19},                        // V = 18 km/h
        {10.0, 0.0, 10.0},   {-20.0, 10.0, -33.55}, // V = 36 km/h
    };
    // The wind goes in as m/s and the limit is judged in km/h, so 1.3 x 3.6 = 4.68 and 1.4 x 3.6 =
    // 5.04 lie on either side of it. The tolerance fits expected values rounded to two decimals.
    for (const auto &c : cases)
        EXPECT_NEAR(windchill_index(c.temperature, c.speed_ms), c.expected, 0.01)
            << c.temperature << " C at " << c.speed_ms << " m/s";
}

// At 100 % the logarithm of the humidity ratio is 0, so the dew point must equal the air
// temperature; those rows hold whichever constants are used. The rows at 0.0 and 0.1 pin down on
// which side of the switch zero falls.
TEST(weather_formulas, dewpoint_magnus_takes_its_constants_by_the_sign_of_the_temperature) {
    struct {
        double temperature;
        int humidity;
        double expected;
    } cases[] = {
        {20.0, 50, 9.27},  {20.0, 100, 20.0}, {-12.0, 100, -12.0},
        {0.0, 50, -10.25}, // exactly 0 takes b = 265.5 (237.3 would give -9.16)
        {0.1, 50, -9.07},  // just above 0 takes 237.3
        {-5.0, 80, -8.26},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(dewpoint_magnus(c.temperature, c.humidity), c.expected, 0.01)
            << c.temperature << " C, " << c.humidity << " %";
}

// The formula takes the logarithm of the humidity, which has no finite value at 0 or below. NaN is
// the agreed answer there, on both sides of the sign switch, and 1 % is the lowest whole humidity
// with a result.
TEST(weather_formulas, no_dewpoint_without_humidity) {
    EXPECT_TRUE(std::isnan(dewpoint_magnus(20.0, 0)));
    EXPECT_TRUE(std::isnan(dewpoint_magnus(-5.0, 0)));
    EXPECT_TRUE(std::isnan(dewpoint_magnus(0.0, -1)));
    EXPECT_TRUE(std::isfinite(dewpoint_magnus(20.0, 1)));
}

// ---- The station side of the encoding ---------------------------------------

TEST(history_encoder, packs_the_pairs_as_the_station_does) {
    // Both temperatures are stored as tenths above -30 C, the outdoor one times 1000: (5.2 + 30) x
    // 10 = 352 and (21.5 + 30) x 10 = 515 give 352515.
    EXPECT_EQ(history_temperature_pair(21.5, 5.2), 352515u);
    EXPECT_EQ(history_temperature_pair(-30.0, -30.0), 0u);
    // The indoor part is held at 0 and the outdoor part at 1047, the largest that fits with any
    // indoor part: 1047999 is below 2^20 = 1048576, while 1048999 is not.
    EXPECT_EQ(history_temperature_pair(-45.0, 99.0), 1047000u); // held to the 20 bits of T
    // Humidity times 10000 plus the pressure in tenths, less 10000 from 1000 hPa up: 10135 - 10000
    // = 135, and 45 x 10000 + 135 = 450135.
    EXPECT_EQ(history_pressure_pair(1013.5, 45), 450135u);
    EXPECT_EQ(history_pressure_pair(987.6, 0), 9876u);
    // 5022 and 5023 are neighbours as codes but the two ends of the pressure range, 1502.2 and
    // 502.3 hPa. Pressures above the range are held to the upper end; NaN becomes the lower end,
    // and a negative humidity becomes 0.
    EXPECT_EQ(history_pressure_pair(1502.2, 0), 5022u);
    EXPECT_EQ(history_pressure_pair(502.3, 0), 5023u);
    EXPECT_EQ(history_pressure_pair(2000.0, 100), 1005022u);
    EXPECT_EQ(history_pressure_pair(std::nan(""), -4), 5023u);

    // Numbers go lowest nibble first: 352515 is 0x56103 and is laid as 3, 0, 1, 6, 5. Humidity is
    // split in decimal instead, so 100 becomes ones 0 and tens 10, a tens digit above 9. The
    // fields fill 5 + 5 + 2 + 3 + 3 + 1 = 19 nibbles.
    history_record_fields fields;
    fields.temperature_pair = 352515;
    fields.pressure_pair = 450135;
    fields.humidity_outdoor = 100;
    fields.rain_count = 0xABC;
    fields.wind_count = 0x1FE;
    fields.wind_direction = 15;
    const history_record_nibbles expected{3, 0,  1,   6,   5,   7,   5,   14,  13, 6,
                                          0, 10, 0xC, 0xB, 0xA, 0xE, 0xF, 0x1, 15};
    EXPECT_EQ(encode_history_record(fields), expected);
}

// ---- The operations against the station ---------------------------------------

struct history_values {
    // Everything one record read hands back, with the index of the record to read after it in
    // next.
    double temperature_indoor, temperature_outdoor, pressure;
    int humidity_indoor, humidity_outdoor;
    double rain, wind_speed, wind_direction, dewpoint, windchill;
    int next;
};

// Joins the in-memory station to the code under test through a line, so a test can set nibbles,
// read them back through the real read functions and then inspect the transfers that were made.
// The station must stay declared before the line, which is constructed from it.
struct history_fixture : ::testing::Test {
    station_model station;
    memory_line line{station};
    config_record config{};

    // Unit 0 and factors of 1 leave results in Celsius, m/s, mm and hPa. The zeros of a
    // value-initialised record would not do: rain and pressure are divided by their factors.
    history_fixture() {
        config.temperature_unit = 0;
        config.wind_speed_factor = 1.0;
        config.rain_factor = 1.0;
        config.pressure_factor = 1.0;
    }

    // One value goes to each address, upwards from the given one, so a list reads in the station's
    // order with the lowest digit of a number first.
    void put_nibbles(int address, std::initializer_list<int> values) {
        for (const int v : values)
            station.set_nibble(address++, v);
    }

    history_values read_record(int index) {
        history_values v{};
        v.next = read_history_record(&line, index, &config, &v.temperature_indoor,
                                     &v.temperature_outdoor, &v.pressure, &v.humidity_indoor,
                                     &v.humidity_outdoor, &v.rain, &v.wind_speed, &v.wind_direction,
                                     &v.dewpoint, &v.windchill);
        return v;
    }

    // first byte, interval, countdown, minute, hour, day, month, year, second byte
    std::vector<int> read_info() {
        // The outputs start at -1, a value no test expects, so one that the read leaves unset
        // shows up as a mismatch.
        int interval = -1, countdown = -1, second_byte = -1;
        timestamp_record t{};
        const int first_byte = read_history_info(&line, &interval, &countdown, &t, &second_byte);
        return {first_byte, interval, countdown, t.minute,   t.hour,
                t.day,      t.month,  t.year,    second_byte};
    }

    // The station served exactly one read since its log was last cleared.
    void expect_one_read(int address, int count) {
        // A fatal assertion, because the lines below index the first transfer and must not run on
        // an empty log. It leaves only this helper, not the test that called it.
        ASSERT_EQ(station.transfers().size(), 1u);
        EXPECT_EQ(station.transfers()[0].kind, transfer_record::read);
        EXPECT_EQ(station.transfers()[0].address, address);
        EXPECT_EQ(station.transfers()[0].count, count);
    }
};

// A record whose every field holds something, so each case changes one thing.
history_record_fields plain_record() {
    history_record_fields f;
    // This packs to 352515, indoor 21.5 C and outdoor 5.2 C; the pressure pair below it stands for
    // 45 % and 1013.5 hPa.
    f.temperature_pair = history_temperature_pair(21.5, 5.2);
    f.pressure_pair = 450135;
    f.humidity_outdoor = 60;
    f.rain_count = 0;
    f.wind_count = 0;
    f.wind_direction = 0;
    return f;
}

// Names the single output that a row of the decoding table checks; value_of turns the name into
// the value.
enum class field {
    temperature_indoor,
    temperature_outdoor,
    pressure,
    humidity_indoor,
    humidity_outdoor,
    rain,
    wind_speed,
    wind_direction,
    dewpoint,
    windchill
};

// The integer humidities widen to double without loss, so one comparison serves every output.
double value_of(const history_values &v, field f) {
    switch (f) {
    case field::temperature_indoor:
        return v.temperature_indoor;
    case field::temperature_outdoor:
        return v.temperature_outdoor;
    case field::pressure:
        return v.pressure;
    case field::humidity_indoor:
        return v.humidity_indoor;
    case field::humidity_outdoor:
        return v.humidity_outdoor;
    case field::rain:
        return v.rain;
    case field::wind_speed:
        return v.wind_speed;
    case field::wind_direction:
        return v.wind_direction;
    case field::dewpoint:
        return v.dewpoint;
    case field::windchill:
        return v.windchill;
    }
    // Reached only by a value outside the enumerators. NaN makes a comparison with any number
    // fail.
    return std::nan("");
}

// One row: the record to store, the unit and factors to read it with, and the one output to
// compare. A tolerance of 0 asks for the exact value.
struct decoding_case {
    const char *what;
    history_record_fields fields;
    int temperature_unit;
    double wind_speed_factor, rain_factor, pressure_factor;
    field output;
    double expected; // NaN: the output must be NaN
    double tolerance;
};

// Starts from the plain record and applies one change, so a row shows only what sets it apart.
// Lambdas fit the plain function pointer as long as they capture nothing.
history_record_fields with(void (*change)(history_record_fields &)) {
    history_record_fields f = plain_record();
    change(f);
    return f;
}

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Outdoor -5.0 C: 1000 x (-50 + 300) + indoor 20.0 C (500).
constexpr std::uint32_t outdoor_minus_5 = 250500;

// Pressure codes up to 5022 get 10000 tenths added, those from 5023 on are taken as they are: 5022
// is 1502.2 hPa and 5023 is 502.3 hPa. Rain is 0.518 mm a count, divided by its factor: 100 counts
// are 51.8 mm, or 51.8 / 25.4 = 2.03937 in. Wind is 0.1 m/s a count, multiplied by its factor; 509
// is the last count taken as a speed, and 510 and 4095 read as 0.
const decoding_case decoding_cases[] = {
    {"T 352515: indoor", plain_record(), 0, 1, 1, 1, field::temperature_indoor, 21.5, 1e-9},
    {"T 352515: outdoor", plain_record(), 0, 1, 1, 1, field::temperature_outdoor, 5.2, 1e-9},
    {"P 450135: humidity", plain_record(), 0, 1, 1, 1, field::humidity_indoor, 45, 0},
    {"P 450135: pressure", plain_record(), 0, 1, 1, 1, field::pressure, 1013.5, 1e-9},
    {"x 9876", with([](history_record_fields &f) { f.pressure_pair = 309876; }), 0, 1, 1, 1,
     field::pressure, 987.6, 1e-9},
    {"x 5022", with([](history_record_fields &f) { f.pressure_pair = 5022; }), 0, 1, 1, 1,
     field::pressure, 1502.2, 1e-9},
    {"x 5023", with([](history_record_fields &f) { f.pressure_pair = 5023; }), 0, 1, 1, 1,
     field::pressure, 502.3, 1e-9},
    {"x 0", with([](history_record_fields &f) { f.pressure_pair = 0; }), 0, 1, 1, 1,
     field::pressure, 1000.0, 1e-9},
    {"inHg", plain_record(), 0, 1, 1, 33.8638864, field::pressure, 29.9286, 5e-5},
    {"outdoor humidity", plain_record(), 0, 1, 1, 1, field::humidity_outdoor, 60, 0},
    {"rain 100", with([](history_record_fields &f) { f.rain_count = 100; }), 0, 1, 1, 1,
     field::rain, 51.8, 1e-9},
    {"rain 100 in", with([](history_record_fields &f) { f.rain_count = 100; }), 0, 1, 25.4, 1,
     field::rain, 2.03937, 5e-6},
    {"rain 4095", with([](history_record_fields &f) { f.rain_count = 4095; }), 0, 1, 1, 1,
     field::rain, 2121.21, 1e-9},
    {"wind 510: speed",
     with([](history_record_fields &f) { f.wind_count = 510, f.wind_direction = 7; }), 0, 3.6, 1, 1,
     field::wind_speed, 0.0, 0},
    {"wind 510: direction kept",
     with([](history_record_fields &f) { f.wind_count = 510, f.wind_direction = 7; }), 0, 3.6, 1, 1,
     field::wind_direction, 157.5, 1e-9},
    {"wind 510: no chill", with([](history_record_fields &f) {
         // Count 510 must reach the chill formula as no wind, which returns the air temperature.
         // Taken as 51.0 m/s it would give a far lower value.
         f.wind_count = 510, f.temperature_pair = outdoor_minus_5;
     }),
     0, 1, 1, 1, field::windchill, -5.0, 1e-9},
    {"wind 4095: speed", with([](history_record_fields &f) { f.wind_count = 4095; }), 0, 1, 1, 1,
     field::wind_speed, 0.0, 0},
    {"wind 509 km/h", with([](history_record_fields &f) { f.wind_count = 509; }), 0, 3.6, 1, 1,
     field::wind_speed, 50.9 * 3.6, 1e-9},
    {"direction 15", with([](history_record_fields &f) { f.wind_direction = 15; }), 0, 1, 1, 1,
     field::wind_direction, 337.5, 1e-9},
    {"chill -5 C, count 13", with([](history_record_fields &f) {
         // 1.3 m/s is 4.68 km/h, still calm, so the outdoor temperature comes back unchanged.
         f.wind_count = 13, f.temperature_pair = outdoor_minus_5;
     }),
     0, 1, 1, 1, field::windchill, -5.0, 1e-9},
    {"chill -5 C, count 14", with([](history_record_fields &f) {
         // One count more is 5.04 km/h, the first tenth of a m/s at which the formula applies.
         f.wind_count = 14, f.temperature_pair = outdoor_minus_5;
     }),
     0, 1, 1, 1, field::windchill, -7.28, 0.01},
    // The wind factor must act after the formula, which wants m/s.
    {"chill -5 C, count 50, km/h", with([](history_record_fields &f) {
         // 5.0 m/s gives -11.19. With the factor 3.6 applied first, the formula would take 18 m/s
         // and come out much colder.
         f.wind_count = 50, f.temperature_pair = outdoor_minus_5;
     }),
     0, 3.6, 1, 1, field::windchill, -11.19, 0.01},
    {"speed 5.0 m/s in km/h", with([](history_record_fields &f) {
         // The same record and factor as the row before, now checking that the factor does reach
         // the reported speed: 5.0 x 3.6 = 18.0.
         f.wind_count = 50, f.temperature_pair = outdoor_minus_5;
     }),
     0, 3.6, 1, 1, field::wind_speed, 18.0, 1e-9},
    // Fahrenheit comes after both formulas, which want Celsius.
    {"chill -5 C, count 50, F", with([](history_record_fields &f) {
         // -11.19 x 1.8 + 32 = 11.86. Units 1 and 2 both select Fahrenheit in this table.
         f.wind_count = 50, f.temperature_pair = outdoor_minus_5;
     }),
     1, 1, 1, 1, field::windchill, 11.86, 0.01},
    {"indoor F", plain_record(), 1, 1, 1, 1, field::temperature_indoor, 70.7, 1e-9},
    {"outdoor F", plain_record(), 2, 1, 1, 1, field::temperature_outdoor, 41.36, 1e-9},
    {"dew point 20 C 50 %", with([](history_record_fields &f) {
         f.temperature_pair = history_temperature_pair(20.0, 20.0), f.humidity_outdoor = 50;
     }),
     0, 1, 1, 1, field::dewpoint, 9.27, 0.01},
    {"dew point 20 C 50 %, F", with([](history_record_fields &f) {
         // The Celsius result is converted, 9.27 x 1.8 + 32 = 48.69, not the temperature that goes
         // into the formula.
         f.temperature_pair = history_temperature_pair(20.0, 20.0), f.humidity_outdoor = 50;
     }),
     1, 1, 1, 1, field::dewpoint, 48.69, 0.01},
    {"dew point 0 C 50 %", with([](history_record_fields &f) {
         // Indoor stays at 20 C while outdoor is 0 C, so the expected value also shows that the
         // dew point is worked out from the outdoor temperature.
         f.temperature_pair = history_temperature_pair(20.0, 0.0), f.humidity_outdoor = 50;
     }),
     0, 1, 1, 1, field::dewpoint, -10.25, 0.01},
    {"dew point -5 C 80 %", with([](history_record_fields &f) {
         f.temperature_pair = outdoor_minus_5, f.humidity_outdoor = 80;
     }),
     0, 1, 1, 1, field::dewpoint, -8.26, 0.01},
    {"dew point at 100 %", with([](history_record_fields &f) {
         f.temperature_pair = outdoor_minus_5, f.humidity_outdoor = 100;
     }),
     0, 1, 1, 1, field::dewpoint, -5.0, 1e-6},
    {"no humidity, no dew point", with([](history_record_fields &f) { f.humidity_outdoor = 0; }), 0,
     1, 1, 1, field::dewpoint, nan_value, 0},
    {"no humidity, no dew point in F",
     with([](history_record_fields &f) { f.humidity_outdoor = 0; }), 1, 1, 1, 1, field::dewpoint,
     nan_value, 0},
};

// Each row rewrites record 3 and sets the unit and all three factors, so nothing carries over from
// the row before and rows may be added or moved freely.
TEST_F(history_fixture, record_fields_decode_and_convert) {
    for (const auto &c : decoding_cases) {
        put_history_record(station, 3, c.fields);
        config.temperature_unit = c.temperature_unit;
        config.wind_speed_factor = c.wind_speed_factor;
        config.rain_factor = c.rain_factor;
        config.pressure_factor = c.pressure_factor;
        const double got = value_of(read_record(3), c.output);
        // NaN differs from everything, itself included, so a comparison by distance could not
        // confirm it.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
        else
            EXPECT_NEAR(got, c.expected, c.tolerance) << c.what;
    }
}

// The record takes the 19 nibbles 0x13B0 to 0x13C2, but a read moves whole bytes: 10 bytes bring a
// twentieth nibble, 0x13C3. It must not leak into the direction, the last nibble of the record,
// which is 4 x 22.5 = 90 degrees.
TEST_F(history_fixture, the_nibble_after_a_record_is_not_part_of_it) {
    // Record 174, the last, with the first nibble of what follows it set.
    history_record_fields fields = plain_record();
    fields.wind_direction = 4;
    put_history_record(station, 174, fields);
    station.set_nibble(0x13C3, 0xF);
    const history_values v = read_record(174);
    EXPECT_DOUBLE_EQ(v.wind_direction, 90.0);
    EXPECT_DOUBLE_EQ(v.temperature_indoor, 21.5);
}

// Records lie 19 nibbles apart: record 10 starts at 0x6C6 + 190 = 0x784. The last index, 174,
// leads back to 0.
TEST_F(history_fixture, each_record_is_one_read_at_its_address) {
    struct {
        int index, address, next;
    } cases[] = {
        {0, 0x6C6, 1}, {1, 0x6D9, 2}, {10, 0x784, 11}, {173, 0x139D, 174}, {174, 0x13B0, 0}};
    for (const auto &c : cases) {
        // Cleared before each read, since expect_one_read counts everything logged since the last
        // clearing.
        station.clear_transfers();
        SCOPED_TRACE(c.index);
        EXPECT_EQ(read_record(c.index).next, c.next);
        expect_one_read(c.address, 10);
    }
}

// Distinct values for every record of the ring, from its index.
struct ring_sample {
    double indoor, outdoor, pressure;
    int humidity_indoor, humidity_outdoor;
    unsigned rain_count, wind_count;
    int direction;
};

// The values stay inside what a record can hold for indexes 0 to 174: wind counts end at 348,
// below the 510 that reads as no wind, and outdoor humidity runs from 1 to 99, so there is a dew
// point in every record. Pressure crosses 1000 hPa at index 50, which exercises both forms of its
// code, and rain counts reach 522, past eight bits.
ring_sample ring_sample_of(int i) {
    return {-20.0 + 0.3 * i,
            -25.0 + 0.5 * i,
            950.0 + i,
            i % 100,
            1 + (7 * i) % 99,
            static_cast<unsigned>(3 * i),
            static_cast<unsigned>(2 * i),
            i % 16};
}

// The whole ring is written before the walk starts, so a read from a wrong address meets another
// record's values and fails. The walk follows only the returned next index, never a counter of its
// own.
TEST_F(history_fixture, a_walk_of_the_ring_visits_every_record_once_and_comes_back) {
    for (int i = 0; i < station_map::history_record_count; ++i) {
        const ring_sample s = ring_sample_of(i);
        history_record_fields f;
        f.temperature_pair = history_temperature_pair(s.indoor, s.outdoor);
        f.pressure_pair = history_pressure_pair(s.pressure, s.humidity_indoor);
        f.humidity_outdoor = s.humidity_outdoor;
        f.rain_count = s.rain_count;
        f.wind_count = s.wind_count;
        f.wind_direction = s.direction;
        put_history_record(station, i, f);
    }
    config.wind_speed_factor = 3.6;
    config.rain_factor = 25.4;

    std::set<int> visited;
    std::vector<int> addresses;
    int index = 0;
    for (int step = 0; step < station_map::history_record_count; ++step) {
        // Insertion reports false for an index already seen, which stops the walk at the first
        // repeat.
        ASSERT_TRUE(visited.insert(index).second) << "record " << index << " read twice";
        station.clear_transfers();
        const history_values v = read_record(index);
        ASSERT_EQ(station.transfers().size(), 1u);
        addresses.push_back(station.transfers()[0].address);

        const ring_sample s = ring_sample_of(index);
        // Kept in m/s because the chill below is checked against the formula in that unit, while
        // the reported speed carries the factor 3.6.
        const double speed_ms = s.wind_count / 10.0;
        EXPECT_NEAR(v.temperature_indoor, s.indoor, 1e-6) << index;
        EXPECT_NEAR(v.temperature_outdoor, s.outdoor, 1e-6) << index;
        EXPECT_NEAR(v.pressure, s.pressure, 1e-6) << index;
        EXPECT_EQ(v.humidity_indoor, s.humidity_indoor) << index;
        EXPECT_EQ(v.humidity_outdoor, s.humidity_outdoor) << index;
        EXPECT_NEAR(v.rain, s.rain_count * 0.518 / 25.4, 1e-9) << index;
        EXPECT_NEAR(v.wind_speed, speed_ms * 3.6, 1e-9) << index;
        EXPECT_DOUBLE_EQ(v.wind_direction, s.direction * 22.5) << index;
        EXPECT_NEAR(v.windchill, windchill_index(s.outdoor, speed_ms), 1e-6) << index;
        EXPECT_NEAR(v.dewpoint, dewpoint_magnus(s.outdoor, s.humidity_outdoor), 1e-6) << index;
        index = v.next;
    }
    // As many steps as there are records, none of them repeated, must end at the starting index.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(visited.size(), 175u);
    for (int i = 0; i < 175; ++i)
        EXPECT_EQ(addresses[i], 0x6C6 + 19 * i);
}

// Interval and countdown are stored as one less, lowest nibble first: 0 means 1, and 0xFFF = 4095
// means 4096. The time is in decimal digits, ones before tens, so 5, 4 is minute 45 and 6, 0 is
// year 2006. The bytes are low nibble first too: 0xA, 0x5 is 0x5A.
TEST_F(history_fixture, info_block_from_its_nibbles) {
    // interval 0,0,0; countdown 15,15,15; 09:45 on 31.12.2006; bytes 0x5A, 0xC3.
    put_nibbles(0x6B2, {0, 0, 0, 15, 15, 15, 5, 4, 9, 0, 1, 3, 2, 1, 6, 0, 0xA, 0x5, 0x3, 0xC});
    EXPECT_EQ(read_info(), (std::vector<int>{0x5A, 1, 4096, 45, 9, 31, 12, 2006, 0xC3}));
    expect_one_read(0x6B2, 10);
}

// The encoder and the reader must agree on the layout. The countdown is the largest that three
// nibbles can hold, and the two bytes sit at their extremes.
TEST_F(history_fixture, info_block_as_the_encoder_lays_it) {
    history_info_fields fields;
    fields.interval = 30;
    fields.countdown = 4096;
    fields.time = {7, 23, 5, 11, 2019};
    fields.first_byte = 0xFF;
    fields.second_byte = 0;
    put_history_info(station, fields);
    EXPECT_EQ(read_info(), (std::vector<int>{0xFF, 30, 4096, 7, 23, 5, 11, 2019, 0}));
}

// The digits run from tenths upwards: 3, 2, 1, 0, 1 is 10123 tenths, 1012.3 hPa, so the correction
// is 12.3. A code below 1000 hPa gives a negative one, 995.0 - 1000 = -5.0. The result is then
// divided by the pressure factor.
TEST_F(history_fixture, pressure_correction_is_the_code_less_1000_hpa) {
    struct {
        std::initializer_list<int> nibbles; // tenths .. thousands, then the unused sixth
        double pressure_factor, expected;
    } cases[] = {
        {{3, 2, 1, 0, 1, 9}, 1.0, 12.3},
        {{0, 5, 9, 9, 0, 9}, 1.0, -5.0},
        {{3, 2, 1, 0, 1, 0}, 33.8638864, 0.3632},
        {{0, 0, 0, 0, 1, 0}, 1.0, 0.0},
    };
    for (const auto &c : cases) {
        // Three bytes hold six nibbles, so the sixth is read along with the digits; the rows that
        // set it to 9 show that it does not count.
        put_nibbles(0x5EC, c.nibbles);
        station.clear_transfers();
        EXPECT_NEAR(pressure_correction(&line, c.pressure_factor), c.expected, 5e-5);
        expect_one_read(0x5EC, 3);
    }
}

TEST(history_fatal, a_record_that_cannot_be_read_ends_the_run) {
    // The block runs in a child process, so the exit it provokes does not end the test program.
    // The factors are valid, which leaves the failing checksums as the cause; both the exit status
    // and the start of the error text are checked.
    EXPECT_EXIT(
        {
            station_faults faults;
            faults.bad_checksum_reads = 1000;
            station_model station(faults);
            memory_line line(station);
            config_record config{};
            config.wind_speed_factor = config.rain_factor = config.pressure_factor = 1.0;
            double d[8];
            int h[2];
            read_history_record(&line, 0, &config, &d[0], &d[1], &d[2], &h[0], &h[1], &d[3], &d[4],
                                &d[5], &d[6], &d[7]);
        },
        ::testing::ExitedWithCode(fatal_exit_status), "^read_safe\\(\\) error: ");
}

} // namespace
