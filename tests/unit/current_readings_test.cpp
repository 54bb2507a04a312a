// Current readings: decoding, units, validity rules, and that each reading
// makes exactly one read of its own address and size.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/memory_line.h"
#include "tests/unit/station_fixture.h"
#include "sim/station_model.h"
#include "station/current_readings.h"
#include "station/memory_map.h"
#include "station/value_codes.h"

namespace {

// Connects a simulated station to the readings under test. The station is declared first because
// members are built in that order and the line is constructed from it.
struct readings : ::testing::Test {
    station_model station;
    memory_line line{station};

    void put(int address, const station_test::nibble_list &nibbles) {
        station_test::put_nibbles(station, address, nibbles);
    }
};

// Digits are stored lowest first, in hundredths, with 30 degrees added: 5, 4, 1, 5 is 51.45, less
// 30 gives 21.45 C, and times 1.8 plus 32 gives 70.61 F. Unit 2 gives Fahrenheit just as 1 does. A
// nibble above 9 keeps its weight, so a top digit of 10 counts as 100 and yields 70.
TEST_F(readings, temperatures_in_both_units) {
    struct {
        std::vector<int> nibbles;
        int unit;
        double expected;
    } cases[] = {
        {{0, 0, 0, 0}, 0, -30.0}, {{0, 0, 0, 0}, 1, -22.0}, {{5, 4, 1, 5}, 0, 21.45},
        {{5, 4, 1, 5}, 1, 70.61}, {{5, 4, 1, 5}, 2, 70.61}, {{0, 0, 0, 10}, 0, 70.0},
        {{9, 9, 9, 9}, 0, 69.99}, {{0, 5, 7, 2}, 0, -2.5},
    };
    for (const auto &c : cases) {
        put(station_map::temperature_outdoor, c.nibbles);
        EXPECT_NEAR(temperature_outdoor(&line, c.unit), c.expected, 1e-9)
            << ::testing::PrintToString(c.nibbles) << " unit " << c.unit;
    }
}

TEST_F(readings, humidity_rain_and_pressure_codes) {
    put(station_map::humidity_indoor, {5, 4});
    EXPECT_EQ(humidity_indoor(&line), 45);
    put(station_map::humidity_outdoor, {0, 0});
    EXPECT_EQ(humidity_outdoor(&line), 0);

    put(station_map::rain_24h, {4, 3, 2, 1, 0, 0});
    EXPECT_NEAR(rain_24h(&line, 1.0), 12.34, 1e-9);
    // The rain factor divides: 12.34 / 25.4 is about 0.48583.
    EXPECT_NEAR(rain_24h(&line, 25.4), 0.48583, 5e-6);

    // Five digits in tenths, lowest first: 0.5 + 3 + 10 + 0 + 1000 gives 1013.5.
    put(station_map::rel_pressure, {5, 3, 1, 0, 1, 9}); // the sixth nibble is not part of it
    EXPECT_NEAR(rel_pressure(&line, 1.0), 1013.5, 1e-9);
    EXPECT_NEAR(rel_pressure(&line, 33.8638864), 29.9286, 5e-5);
    put(station_map::abs_pressure, {2, 9, 0, 0, 1, 15});
    EXPECT_NEAR(abs_pressure(&line, 1.0), 1009.2, 1e-9);
}

// The speed is a binary count in tenths of m/s: 13 + 15 * 16 + 1 * 256 is 509, or 50.9. A count of
// 510, or a low byte of 0xFF, is invalid and gives speed 0, yet the direction is still reported in
// steps of 22.5 degrees. A set status nibble is different: the result counts as valid, with speed
// and direction both 0.
TEST_F(readings, wind_validity_rules) {
    struct {
        const char *name;
        std::vector<int> nibbles; // status, ignored, speed low/mid/high, direction
        int valid;
        double speed, direction;
    } cases[] = {
        {"status set hides everything", {1, 0, 4, 2, 0, 9}, 1, 0.0, 0.0},
        {"ordinary reading", {0, 7, 2, 2, 0, 10}, 1, 3.4, 225.0},
        {"count 509", {0, 0, 13, 15, 1, 15}, 1, 50.9, 337.5},
        {"count 510", {0, 0, 14, 15, 1, 4}, 0, 0.0, 90.0},
        {"speed byte 0xFF below 510", {0, 0, 15, 15, 0, 2}, 0, 0.0, 45.0},
        {"calm from the north", {0, 0, 0, 0, 0, 0}, 1, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        put(station_map::wind, c.nibbles);
        // No case expects -1, so an output that the call leaves unwritten is noticed.
        double speed = -1, direction = -1;
        EXPECT_EQ(wind_current(&line, 1.0, &speed, &direction), c.valid) << c.name;
        EXPECT_NEAR(speed, c.speed, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(direction, c.direction) << c.name;
    }
    put(station_map::wind, {0, 0, 13, 15, 1, 0});
    double speed = 0, direction = 0;
    // The wind factor multiplies, unlike those for rain and pressure: 50.9 * 3.6 is 183.24.
    wind_current(&line, 3.6, &speed, &direction);
    EXPECT_NEAR(speed, 183.24, 1e-9);
}

TEST_F(readings, tendency_and_forecast_words) {
    struct {
        int byte;
        const char *tendency, *forecast;
    } cases[] = {{0x21, "Falling", "Cloudy"},
                 {0x00, "Steady", "Rainy"},
                 {0x12, "Rising", "Sunny"},
                 {0xF3, "Unknown", "Unknown"}};
    for (const auto &c : cases) {
        // The low nibble goes to the lower address. It holds the forecast and the high one the
        // tendency, so 0x21 is tendency 2, Falling, with forecast 1, Cloudy.
        put(station_map::tendency_forecast, {c.byte & 0xF, c.byte >> 4});
        // The buffers start full of letters, so a word written without its terminator would show
        // trailing x characters.
        char tendency[tendency_text_size] = "xxxxxxxxxx";
        char forecast[tendency_text_size] = "xxxxxxxxxx";
        tendency_forecast(&line, tendency, forecast);
        EXPECT_STREQ(tendency, c.tendency);
        EXPECT_STREQ(forecast, c.forecast);
    }
}

// Addresses are written as numbers instead of memory map names, so a wrong entry in the map is
// caught too. They count nibbles while sizes count bytes: a four-digit temperature takes 2.
TEST_F(readings, each_reading_is_one_read_of_its_own_value) {
    double a = 0, b = 0;
    char t[tendency_text_size], f[tendency_text_size];
    struct {
        const char *name;
        std::function<void()> call;
        int address, bytes;
    } cases[] = {
        {"temperature_indoor", [&] { temperature_indoor(&line, 0); }, 0x346, 2},
        {"temperature_outdoor", [&] { temperature_outdoor(&line, 0); }, 0x373, 2},
        {"windchill", [&] { windchill(&line, 0); }, 0x3A0, 2},
        {"dewpoint", [&] { dewpoint(&line, 0); }, 0x3CE, 2},
        {"humidity_indoor", [&] { humidity_indoor(&line); }, 0x3FB, 1},
        {"humidity_outdoor", [&] { humidity_outdoor(&line); }, 0x419, 1},
        {"rain_24h", [&] { rain_24h(&line, 1); }, 0x497, 3},
        {"rain_1h", [&] { rain_1h(&line, 1); }, 0x4B4, 3},
        {"rain_total", [&] { rain_total(&line, 1); }, 0x4D2, 3},
        {"wind_current", [&] { wind_current(&line, 1, &a, &b); }, 0x527, 3},
        {"abs_pressure", [&] { abs_pressure(&line, 1); }, 0x5D8, 3},
        {"rel_pressure", [&] { rel_pressure(&line, 1); }, 0x5E2, 3},
        {"tendency_forecast", [&] { tendency_forecast(&line, t, f); }, 0x26B, 1},
    };
    for (const auto &c : cases) {
        station.clear_transfers();
        // The reset count is compared by difference, so resets made for earlier cases do not
        // matter.
        const int resets = station.resets();
        c.call();
        // Must stop the test on failure, because the lines below index the first transfer.
        ASSERT_EQ(station.transfers().size(), 1u) << c.name;
        EXPECT_EQ(station.transfers()[0].kind, transfer_record::read) << c.name;
        EXPECT_EQ(station.transfers()[0].address, c.address) << c.name;
        EXPECT_EQ(station.transfers()[0].count, c.bytes) << c.name;
        EXPECT_EQ(station.resets() - resets, 1) << c.name;
    }
}

TEST(readings_fatal, a_reading_that_fails_fifty_times_ends_the_run) {
    // The statement runs in a child process, so its exit does not end the test program. Station
    // and faults are created inside it, and the pattern is matched against what the child writes
    // to standard error.
    EXPECT_EXIT(
        {
            station_faults faults;
            faults.bad_checksum_reads = 50;
            station_model station(faults);
            memory_line line(station);
            temperature_indoor(&line, 0);
        },
        ::testing::ExitedWithCode(fatal_exit_status), "^read_safe\\(\\) error: ");
}

} // namespace
