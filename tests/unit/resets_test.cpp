// Resets and the light switch against the in-memory station. The memory is
// filled with noise first; after each operation it must equal the snapshot
// taken before with only the expected nibbles changed, and the station's log
// must show exactly the expected transfers in order.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "station/resets.h"
#include "tests/unit/station_fixture.h"

namespace {

using namespace station_test;

// The station clock of the worked example and the timestamp code made of it
// (clock nibbles 4 and 11 dropped): 21:45 on 1.7.2006.
const nibble_list clock_nibbles = {5, 4, 1, 2, 3, 1, 0, 7, 0, 6, 0, 9};
const nibble_list clock_timestamp = {5, 4, 1, 2, 1, 0, 7, 0, 6, 0};
const std::string clock_read = "read 0x23B 6";

struct resets : station_fixture {
    void SetUp() override {
        fill_pattern(station);
        put(0x23B, clock_nibbles);
    }

    // Runs `operation` and checks its result, what it left in memory and the
    // transfers it made.
    void expect_operation(const std::function<int()> &operation,
                          const std::vector<std::string> &reads, const std::vector<placed> &writes,
                          const std::string &context) {
        station.clear_transfers();
        const station_memory before = station.memory();
        EXPECT_EQ(operation(), 1) << context;
        EXPECT_EQ(memory_differences(with_runs(before, writes), station.memory()),
                  std::vector<std::string>{})
            << context;
        std::vector<std::string> expected = reads;
        for (const placed &w : writes)
            expected.push_back(write_line(w));
        EXPECT_EQ(transfer_log(station), expected) << context;
    }
};

// A min/max reset: the current value laid into the station, the reads it
// makes, and what it writes for the minimum (bit 0) and the maximum (bit 1).
struct reset_case {
    const char *name;
    int (*reset)(station_handle, int);
    std::vector<placed> current;
    std::vector<std::string> reads;
    std::vector<placed> minimum, maximum;
};

std::vector<reset_case> reset_cases() {
    const nibble_list temperature = {5, 4, 1, 5};
    const nibble_list humidity = {5, 4};
    auto copying = [&](const char *name, int (*reset)(station_handle, int), int current, int bytes,
                       const nibble_list &value, int minimum, int time_min, int maximum,
                       int time_max) {
        return reset_case{name,
                          reset,
                          {{current, value}},
                          {read_line(current, bytes), clock_read},
                          {{minimum, value}, {time_min, clock_timestamp}},
                          {{maximum, value}, {time_max, clock_timestamp}}};
    };
    return {
        copying("temperature_indoor", temperature_indoor_reset, 0x346, 2, temperature, 0x34B, 0x354,
                0x350, 0x35E),
        copying("temperature_outdoor", temperature_outdoor_reset, 0x373, 2, temperature, 0x378,
                0x381, 0x37D, 0x38B),
        copying("dewpoint", dewpoint_reset, 0x3CE, 2, temperature, 0x3D3, 0x3DC, 0x3D8, 0x3E6),
        copying("windchill", windchill_reset, 0x3A0, 2, temperature, 0x3A5, 0x3AE, 0x3AA, 0x3B8),
        copying("humidity_indoor", humidity_indoor_reset, 0x3FB, 1, humidity, 0x3FD, 0x401, 0x3FF,
                0x40B),
        copying("humidity_outdoor", humidity_outdoor_reset, 0x419, 1, humidity, 0x41B, 0x41F, 0x41D,
                0x429),
        // Count 100 (10.0 m/s) becomes the wind min/max code 3600.
        {"wind",
         wind_reset,
         {{0x527, {0, 0, 4, 6, 0, 7}}},
         {read_line(0x527, 3), clock_read},
         {{0x4EE, {0, 1, 14, 0}}, {0x4F8, clock_timestamp}},
         {{0x4F4, {0, 1, 14, 0}}, {0x502, clock_timestamp}}},
        // Absolute pressure 1013.5 and relative 1009.2, one pair of times.
        {"pressure",
         pressure_reset,
         {{0x5D8, {5, 3, 1, 0, 1}}, {0x5E2, {2, 9, 0, 0, 1}}},
         {read_line(0x5D8, 8), clock_read},
         {{0x5F6, {5, 3, 1, 0, 1}}, {0x600, {2, 9, 0, 0, 1}}, {0x61E, clock_timestamp}},
         {{0x60A, {5, 3, 1, 0, 1}}, {0x614, {2, 9, 0, 0, 1}}, {0x628, clock_timestamp}}},
    };
}

TEST_F(resets, every_minmax_reset_by_selector) {
    // 0xFD and 0xFE carry other bits: only bits 0 and 1 count.
    for (const int selector : {3, 1, 2, 0, 4, 0xFD, 0xFE, 0xFF}) {
        for (const reset_case &c : reset_cases()) {
            fill_pattern(station, static_cast<std::uint32_t>(selector));
            put(0x23B, clock_nibbles);
            put_nibbles(station, c.current);
            std::vector<placed> writes;
            if (selector & 1) writes.insert(writes.end(), c.minimum.begin(), c.minimum.end());
            if (selector & 2) writes.insert(writes.end(), c.maximum.begin(), c.maximum.end());
            expect_operation([&] { return c.reset(&line, selector); }, c.reads, writes,
                             std::string(c.name) + " selector " + std::to_string(selector));
        }
    }
}

// A line on which the station's wind reading becomes valid after a number of
// waits, as a real station's does once its sensor has reported.
class settling_line : public memory_line {
  public:
    settling_line(station_model &station, int waits)
        : memory_line(station), station_(station), waits_(waits) {}
    void pause(int milliseconds) override {
        memory_line::pause(milliseconds);
        if (--waits_ == 0) station_.set_nibble(0x527, 0);
    }

  private:
    station_model &station_;
    int waits_;
};

TEST_F(resets, wind_reset_waits_for_a_valid_reading_on_the_virtual_clock) {
    struct {
        const char *name;
        nibble_list wind; // status, ignored, count low to high, direction
        int reads;        // reads of 0x527 made
        nibble_list code; // wind min/max code written
    } cases[] = {
        {"count 100", {0, 0, 4, 6, 0, 3}, 1, {0, 1, 14, 0}},
        {"count 0x2FF is valid", {0, 0, 15, 15, 2, 3}, 1, {12, 13, 11, 6}},
        {"count 600 passes this test", {0, 0, 8, 5, 2, 3}, 1, {0, 6, 4, 5}},
        {"count 0xFFF kept to 16 bits", {0, 0, 15, 15, 15, 3}, 1, {12, 13, 15, 3}},
        {"status stays set", {1, 0, 4, 6, 0, 3}, 20, {0, 1, 14, 0}},
        {"ignored nibble stays set", {0, 2, 4, 6, 0, 3}, 20, {0, 1, 14, 0}},
        {"count 255", {0, 0, 15, 15, 0, 3}, 20, {12, 13, 3, 2}},
        {"count 511", {0, 0, 15, 15, 1, 3}, 20, {12, 13, 7, 4}},
    };
    for (const auto &c : cases) {
        station_model model;
        fill_pattern(model);
        put_nibbles(model, 0x23B, clock_nibbles);
        put_nibbles(model, 0x527, c.wind);
        memory_line wind_line(model);
        const station_memory before = model.memory();

        EXPECT_EQ(wind_reset(&wind_line, reset_minimum), 1) << c.name;

        std::vector<std::string> expected(static_cast<std::size_t>(c.reads), read_line(0x527, 3));
        expected.push_back(clock_read);
        const std::vector<placed> writes = {{0x4EE, c.code}, {0x4F8, clock_timestamp}};
        for (const placed &w : writes)
            expected.push_back(write_line(w));
        EXPECT_EQ(transfer_log(model), expected) << c.name;
        EXPECT_EQ(memory_differences(with_runs(before, writes), model.memory()),
                  std::vector<std::string>{})
            << c.name;
        // A wait after every invalid reading, the 20th included, and nothing else
        // on the clock: a clean station answers at once.
        const int waits = c.reads == 1 ? 0 : 20;
        EXPECT_EQ(wind_line.pauses(), std::vector<int>(static_cast<std::size_t>(waits), 10000))
            << c.name;
        EXPECT_EQ(wind_line.clock_ms(), waits * 10000L) << c.name;
    }
}

TEST_F(resets, wind_reset_stops_reading_once_the_reading_is_valid) {
    put(0x527, {1, 0, 4, 6, 0, 3});
    settling_line settling(station, 3);
    station.clear_transfers();
    EXPECT_EQ(wind_reset(&settling, reset_maximum), 1);
    EXPECT_EQ(settling.pauses(), (std::vector<int>{10000, 10000, 10000}));
    EXPECT_EQ(
        transfer_log(station),
        (std::vector<std::string>{read_line(0x527, 3), read_line(0x527, 3), read_line(0x527, 3),
                                  read_line(0x527, 3), clock_read, "write 0x4F4 0 1 14 0",
                                  write_line({0x502, clock_timestamp})}));
}

TEST_F(resets, rain_counters_and_maxima) {
    put(0x4B4, {4, 3, 2, 1, 0, 0});
    put(0x497, {0, 4, 5, 2, 0, 0});
    struct {
        const char *name;
        int (*operation)(station_handle);
        std::vector<std::string> reads;
        std::vector<placed> writes;
    } cases[] = {
        {"rain_24h_reset", rain_24h_reset, {}, {{0x446, zeros(48)}, {0x497, zeros(6)}}},
        {"rain_1h_reset", rain_1h_reset, {}, {{0x479, zeros(30)}, {0x4B4, zeros(6)}}},
        {"rain_total_reset",
         rain_total_reset,
         {clock_read},
         {{0x4D1, zeros(7)}, {0x4D8, clock_timestamp}}},
        {"rain_1h_max_reset",
         rain_1h_max_reset,
         {read_line(0x4B4, 3), clock_read},
         {{0x4BA, {4, 3, 2, 1, 0, 0}}, {0x4C0, clock_timestamp}}},
        {"rain_24h_max_reset",
         rain_24h_max_reset,
         {read_line(0x497, 3), clock_read},
         {{0x49D, {0, 4, 5, 2, 0, 0}}, {0x4A3, clock_timestamp}}},
    };
    // The maximum resets run first, while the current amounts are laid.
    for (int i = static_cast<int>(std::size(cases)) - 1; i >= 0; --i)
        expect_operation([&] { return cases[i].operation(&line); }, cases[i].reads, cases[i].writes,
                         cases[i].name);
}

TEST_F(resets, light_sets_or_clears_bit_zero_only) {
    struct {
        int before, on, after;
        const char *transfer;
    } cases[] = {
        {0b1110, 2, 0b1111, "setbit 0x016 0"},   {0b0110, 1, 0b0111, "setbit 0x016 0"},
        {0b1111, 0, 0b1110, "clearbit 0x016 0"}, {0b0000, 0, 0b0000, "clearbit 0x016 0"},
        {0b0001, -1, 0b0001, "setbit 0x016 0"},
    };
    for (const auto &c : cases) {
        station.set_nibble(0x016, c.before);
        station.clear_transfers();
        const station_memory before = station.memory();
        light(&line, c.on);
        EXPECT_EQ(memory_differences(with_runs(before, {{0x016, {c.after}}}), station.memory()),
                  std::vector<std::string>{})
            << c.on;
        EXPECT_EQ(transfer_log(station), std::vector<std::string>{c.transfer}) << c.on;
    }
}

TEST(resets_fatal, a_write_that_fails_fifty_times_ends_the_run) {
    EXPECT_EXIT(
        {
            station_faults faults;
            faults.wrong_ack_transfers = 1000;
            station_model station(faults);
            memory_line line(station);
            rain_24h_reset(&line);
        },
        ::testing::ExitedWithCode(fatal_exit_status), "^write_safe\\(\\) error: ");
}

} // namespace
