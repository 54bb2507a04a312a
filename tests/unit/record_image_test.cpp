// Image entries for the stored records, the clock, the correction and the
// history log, read back through the station library's own operations: an
// entry is right when the library decodes from it what the line says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/memory_line.h"
#include "sim/station_image.h"
#include "sim/station_model.h"
#include "sim/value_encoders.h"
#include "station/history.h"
#include "station/memory_map.h"
#include "station/minmax.h"
#include "station/resets.h"

namespace {

// The line refers to the model it is built on, so the model is declared first. A test writes
// through the image loader into the model and reads back through the line. Each test starts with a
// fresh pair.
struct image_station : ::testing::Test {
    station_model station;
    memory_line line{station};

    // A failed ASSERT in a helper leaves only the helper, so the test goes on after a refused
    // image, and the message here gives the image line and the fault that explain the mismatches
    // after it.
    void load(const std::string &text) {
        image_error error;
        ASSERT_TRUE(load_station_image(text, station, error))
            << error.line << ": " << error.message;
    }
};

// Puts the time into one fixed text, so a single comparison covers all five fields. Five ints of
// at most 11 characters, four separators and the terminator make 60 bytes, which fits the 64.
std::string shown(const timestamp_record &t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", static_cast<int>(t.year),
                  static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.minute));
    return text;
}

TEST(value_encoders, wind_minmax_code) {
    // The sevens stand in no expected code, so a nibble the encoder left unwritten would show.
    std::uint8_t code[wind_minmax_code_nibbles] = {7, 7, 7, 7};
    // 10.0 times 360 is 3600, or 0x0E10, and the nibbles are stored lowest first: 0, 1, 14, 0.
    ASSERT_TRUE(encode_wind_minmax(10.0, code)); // 3600 in 1/360 m/s
    EXPECT_EQ(std::vector<int>(code, code + 4), (std::vector<int>{0, 1, 14, 0}));
    // 65520 is 0xFFF0, close to the top of what four nibbles hold, while 182.1 below would need
    // 65556, more than 65535.
    ASSERT_TRUE(encode_wind_minmax(182.0, code)); // 65520
    EXPECT_EQ(std::vector<int>(code, code + 4), (std::vector<int>{0, 15, 15, 15}));
    // One value for each reason to refuse: below zero, too large for four nibbles, between two
    // steps (0.001 is 0.36 of a step), and not a number.
    for (const double refused : {-0.1, 182.1, 0.001, std::nan("")}) {
        // A refused value must leave the caller's nibbles as they were, so nothing half encoded
        // can reach the memory.
        std::uint8_t kept[4] = {7, 7, 7, 7};
        EXPECT_FALSE(encode_wind_minmax(refused, kept)) << refused;
        EXPECT_EQ(std::vector<int>(kept, kept + 4), (std::vector<int>{7, 7, 7, 7})) << refused;
    }
}

TEST_F(image_station, min_max_records_read_back_with_their_times) {
    // Every time in this image is different, so an entry stored at another record's address reads
    // back a wrong time. The four pressure extremes carry no time of their own, as the two
    // pressure time lines serve absolute and relative pressure together.
    load("indoor temperature min 19.8 at 2026-12-22 05:40\n"
         "indoor temperature max 22.6 at 2026-12-21 19:10\n"
         "outdoor temperature min -3.1 at 2026-12-22 06:10\n"
         "outdoor temperature max 8.2 at 2026-12-21 14:30\n"
         "dewpoint min -7.45 at 2026-12-22 06:20\n"
         "dewpoint max 1.5 at 2026-12-21 13:00\n"
         "windchill min -9.9 at 2026-12-22 06:30\n"
         "windchill max 6.0 at 2026-12-21 14:40\n"
         "indoor humidity min 35 at 2026-12-22 04:00\n"
         "indoor humidity max 48 at 2026-12-21 20:15\n"
         "outdoor humidity min 62 at 2026-12-21 14:00\n"
         "outdoor humidity max 97 at 2026-12-22 05:00\n"
         "wind speed min 0 at 2026-12-22 02:00\n"
         "wind speed max 12.5 at 2026-12-21 15:20\n"
         "absolute pressure min 998.4\n"
         "absolute pressure max 1012.9\n"
         "relative pressure min 1010.5\n"
         "relative pressure max 1024.8\n"
         "pressure time min 2026-12-21 03:00\n"
         "pressure time max 2026-12-22 09:00\n"
         "rain 1h max 3.2 at 2026-12-21 17:00\n"
         "rain 24h max 14.75 at 2026-12-21 23:59\n"
         "rain total 412.37\n"
         "rain total since 2026-01-01 00:00\n");

    using temperature_reader =
        void (*)(station_handle, int, double *, double *, timestamp_record *, timestamp_record *);
    // The four readers share one signature, so a table and one loop cover them. The -7.45 needs
    // the hundredths digit, and the negative minima check that values below zero survive encoding
    // and decoding.
    struct {
        const char *name;
        temperature_reader read;
        double minimum, maximum;
        const char *time_min, *time_max;
    } temperatures[] = {
        {"indoor", temperature_indoor_minmax, 19.8, 22.6, "2026-12-22 05:40", "2026-12-21 19:10"},
        {"outdoor", temperature_outdoor_minmax, -3.1, 8.2, "2026-12-22 06:10", "2026-12-21 14:30"},
        {"dewpoint", dewpoint_minmax, -7.45, 1.5, "2026-12-22 06:20", "2026-12-21 13:00"},
        {"windchill", windchill_minmax, -9.9, 6.0, "2026-12-22 06:30", "2026-12-21 14:40"},
    };
    for (const auto &c : temperatures) {
        double minimum = 0, maximum = 0;
        timestamp_record time_min{}, time_max{};
        // With 0 as its second argument the reader returns values in the unit of the image text,
        // so they compare directly with the numbers loaded above.
        c.read(&line, 0, &minimum, &maximum, &time_min, &time_max);
        EXPECT_NEAR(minimum, c.minimum, 1e-9) << c.name;
        EXPECT_NEAR(maximum, c.maximum, 1e-9) << c.name;
        EXPECT_EQ(shown(time_min), c.time_min) << c.name;
        EXPECT_EQ(shown(time_max), c.time_max) << c.name;
    }

    // These variables are reused by the reads that follow. As the expected values change from one
    // read to the next, a read that wrote nothing would be caught by the leftovers of the one
    // before.
    int low = 0, high = 0;
    timestamp_record time_min{}, time_max{};
    humidity_indoor_all(&line, &low, &high, &time_min, &time_max);
    EXPECT_EQ(low, 35);
    EXPECT_EQ(high, 48);
    EXPECT_EQ(shown(time_min), "2026-12-22 04:00");
    EXPECT_EQ(shown(time_max), "2026-12-21 20:15");
    humidity_outdoor_all(&line, &low, &high, &time_min, &time_max);
    EXPECT_EQ(low, 62);
    EXPECT_EQ(high, 97);
    EXPECT_EQ(shown(time_min), "2026-12-21 14:00");
    EXPECT_EQ(shown(time_max), "2026-12-22 05:00");

    // Starts at -1 because the expected wind minimum is 0, which a read that stored nothing would
    // otherwise seem to deliver.
    double minimum = -1, maximum = -1;
    // A factor of 1.0 keeps the wind in m/s. 12.5 is 4500 steps of 1/360, so it is stored without
    // rounding.
    wind_minmax(&line, 1.0, &minimum, &maximum, &time_min, &time_max);
    EXPECT_NEAR(minimum, 0.0, 1e-9);
    EXPECT_NEAR(maximum, 12.5, 1e-9);
    EXPECT_EQ(shown(time_min), "2026-12-22 02:00");
    EXPECT_EQ(shown(time_max), "2026-12-21 15:20");

    // The times expected here come from the two pressure time lines, not from the lines that set
    // the pressures.
    abs_pressure_minmax(&line, 1.0, &minimum, &maximum, &time_min, &time_max);
    EXPECT_NEAR(minimum, 998.4, 1e-9);
    EXPECT_NEAR(maximum, 1012.9, 1e-9);
    EXPECT_EQ(shown(time_min), "2026-12-21 03:00");
    EXPECT_EQ(shown(time_max), "2026-12-22 09:00");
    rel_pressure_minmax(&line, 1.0, &minimum, &maximum, &time_min, &time_max);
    EXPECT_NEAR(minimum, 1010.5, 1e-9);
    EXPECT_NEAR(maximum, 1024.8, 1e-9);

    // The rain records have a maximum only, so these readers take one value and one time.
    rain_1h_all(&line, 1.0, &maximum, &time_max);
    EXPECT_NEAR(maximum, 3.2, 1e-9);
    EXPECT_EQ(shown(time_max), "2026-12-21 17:00");
    rain_24h_all(&line, 1.0, &maximum, &time_max);
    EXPECT_NEAR(maximum, 14.75, 1e-9);
    EXPECT_EQ(shown(time_max), "2026-12-21 23:59");
    timestamp_record start{};
    // The total is the return value, and the time since which it counts comes back through the
    // pointer.
    EXPECT_NEAR(rain_total_all(&line, 1.0, &start), 412.37, 1e-9);
    EXPECT_EQ(shown(start), "2026-01-01 00:00");
}

TEST_F(image_station, a_value_without_a_time_leaves_the_time_alone) {
    // The second line changes the same maximum again without a time, and the rain record never
    // gets a time at all. The two cases differ in what the time nibbles held before.
    load("outdoor temperature max 8.2 at 2026-12-21 14:30\n"
         "outdoor temperature max 9.0\n"
         "rain 24h max 1.0\n");
    double minimum = 0, maximum = 0;
    timestamp_record time_min{}, time_max{};
    temperature_outdoor_minmax(&line, 0, &minimum, &maximum, &time_min, &time_max);
    EXPECT_NEAR(maximum, 9.0, 1e-9);
    EXPECT_EQ(shown(time_max), "2026-12-21 14:30");
    // Nibbles that were never written decode to year 2000, month 0 and day 0. The record started
    // with year 0, so the 2000 proves that the reader filled it in.
    EXPECT_EQ(shown(time_min), "2000-00-00 00:00");
    rain_24h_all(&line, 1.0, &maximum, &time_max);
    // time_max still held 2026-12-21 14:30 from the temperature read, so this also shows that the
    // rain read replaced it.
    EXPECT_EQ(shown(time_max), "2000-00-00 00:00");
}

TEST_F(image_station, clock_directions_and_correction) {
    // Clock nibbles 4 and 11 are no part of the time and keep their value.
    load("nibbles 0x23F 7\n"
         "nibbles 0x246 9\n"
         "clock 2026-12-22 13:45\n"
         "indoor temperature 21.4\n"
         "wind 4.2 292.5\n"
         "wind directions 270 247.5 225 0 337.5\n"
         "pressure correction 12.3\n");
    // The clock starts at 0x23B, so these are its nibbles 4 and 11. They were set before the clock
    // line was applied, so a clock entry that wrote all twelve nibbles would have destroyed them.
    EXPECT_EQ(station.nibble(0x23F), 7);
    EXPECT_EQ(station.nibble(0x246), 9);
    // A reset stamps the record with the clock as the station would.
    temperature_indoor_reset(&line, reset_minimum);
    // The reset copied the current 21.4 into the minimum and the loaded clock into its time. The
    // maximum was not asked for and is not checked.
    double minimum = 0, maximum = 0;
    timestamp_record time_min{}, time_max{};
    temperature_indoor_minmax(&line, 0, &minimum, &maximum, &time_min, &time_max);
    EXPECT_NEAR(minimum, 21.4, 1e-9);
    EXPECT_EQ(shown(time_min), "2026-12-22 13:45");

    // -1 is no direction nibble, so a call that leaves it alone is noticed.
    int nibble = -1;
    double directions[6] = {};
    EXPECT_NEAR(wind_all(&line, 1.0, &nibble, directions), 4.2, 1e-9);
    // Directions are stored as multiples of 22.5 degrees: 292.5 / 22.5 = 13.
    EXPECT_EQ(nibble, 13);
    // The current direction comes first, then the five from the wind directions line in the order
    // given. Multiples of 22.5 are exact in a double, so plain equality is enough.
    EXPECT_EQ(std::vector<double>(directions, directions + 6),
              (std::vector<double>{292.5, 270, 247.5, 225, 0, 337.5}));
    EXPECT_NEAR(pressure_correction(&line, 1.0), 12.3, 1e-9);

    // Loaded over the first image on the same station: the new correction must replace 12.3
    // completely, and a negative one must keep its sign.
    load("pressure correction -5.0");
    EXPECT_NEAR(pressure_correction(&line, 1.0), -5.0, 1e-9);
}

TEST_F(image_station, history_log_reads_back_value_by_value) {
    // Order matters here: the fill covers records 170 to 174 and 0 to 4, and the single entries
    // after it overwrite 3, 174 and 0. Record 3 names its direction first and the others last, so
    // keywords may come in any order.
    load("history info interval 30 countdown 12 at 2026-12-22 13:30 first 5 second 7\n"
         "history fill 170 10 indoor 21.0 outdoor -2.0 pressure 1020.1 indoor-humidity 40 "
         "outdoor-humidity 85 rain-count 0 wind 2.0 direction 270\n"
         "history 3 direction 225 indoor 21.5 outdoor 5.2 pressure 1013.5 indoor-humidity 45 "
         "outdoor-humidity 80 rain-count 2 wind 3.4\n"
         "history 174 indoor 69.9 outdoor 74.7 pressure 1502.2 indoor-humidity 100 "
         "outdoor-humidity 100 rain-count 4095 wind 409.5 direction 337.5\n"
         "history 0 indoor -30.0 outdoor -30.0 pressure 502.3 indoor-humidity 0 "
         "outdoor-humidity 1 rain-count 0 wind 0 direction 0\n");

    // The number after "first" is the return value and the one after "second" comes back through
    // the last pointer. 5 and 7 differ, so a swap would show.
    int interval = 0, countdown = 0, second = 0;
    timestamp_record time{};
    EXPECT_EQ(read_history_info(&line, &interval, &countdown, &time, &second), 5);
    EXPECT_EQ(interval, 30);
    EXPECT_EQ(countdown, 12);
    EXPECT_EQ(shown(time), "2026-12-22 13:30");
    EXPECT_EQ(second, 7);

    config_record config{};
    // Factors of 1.0 make the decoder return its base units, the ones the image lines use.
    config.wind_speed_factor = config.rain_factor = config.pressure_factor = 1.0;
    // Holds the eight values that a history line states, so one comparison covers a whole record.
    struct record {
        double indoor, outdoor, pressure;
        int humidity_indoor, humidity_outdoor;
        double rain, wind, direction;
    };
    // The decoder also returns a dewpoint and a windchill. No history line states them, so they
    // are taken and dropped.
    auto read = [&](int index) {
        record r{};
        double dewpoint = 0, windchill = 0;
        read_history_record(&line, index, &config, &r.indoor, &r.outdoor, &r.pressure,
                            &r.humidity_indoor, &r.humidity_outdoor, &r.rain, &r.wind, &r.direction,
                            &dewpoint, &windchill);
        return r;
    };
    // The index goes into each message, because the same checks run for several records and the
    // line of a failure alone would not tell which one.
    auto expect = [](const record &got, const record &want, int index) {
        EXPECT_NEAR(got.indoor, want.indoor, 1e-9) << index;
        EXPECT_NEAR(got.outdoor, want.outdoor, 1e-9) << index;
        EXPECT_NEAR(got.pressure, want.pressure, 1e-9) << index;
        EXPECT_EQ(got.humidity_indoor, want.humidity_indoor) << index;
        EXPECT_EQ(got.humidity_outdoor, want.humidity_outdoor) << index;
        EXPECT_NEAR(got.rain, want.rain, 1e-9) << index;
        EXPECT_NEAR(got.wind, want.wind, 1e-9) << index;
        EXPECT_DOUBLE_EQ(got.direction, want.direction) << index;
    };
    // The line stores a count of rain steps, and the decoder turns each into 0.518 mm, so a count
    // of 2 reads as 1.036.
    expect(read(3), {21.5, 5.2, 1013.5, 45, 80, 2 * 0.518, 3.4, 225}, 3);
    // The decoder's cutoff makes 409.5 m/s a speed of 0.
    expect(read(174), {69.9, 74.7, 1502.2, 100, 100, 4095 * 0.518, 0.0, 337.5}, 174);
    // The lowest temperatures and pressure an entry accepts, with zero rain, wind and direction:
    // the bottom of the ranges, as record 174 holds the top.
    expect(read(0), {-30.0, -30.0, 502.3, 0, 1, 0.0, 0.0, 0}, 0);
    // The fill wrapped from 170 past 174 to 4; record 5 was never written.
    const record filled{21.0, -2.0, 1020.1, 40, 85, 0.0, 2.0, 270};
    // Records on both sides of the wrap, the first and last of the fill among them. 0, 3 and 174
    // are missing here because later lines replaced them.
    for (const int index : {170, 173, 1, 4})
        expect(read(index), filled, index);
    // Temperatures are stored with 30 degrees added, so zero nibbles read as -30.0 and mark a
    // record that the fill did not reach.
    EXPECT_NEAR(read(5).indoor, -30.0, 1e-9) << "record 5 keeps its zero nibbles";
}

TEST(record_image, errors_name_the_line_and_the_fault) {
    // A valid set of values that starts with a space and ends without one, so a case can put an
    // index before it and a further word, or a stray character, after it.
    const std::string record = " indoor 21.5 outdoor 5.2 pressure 1013.5 indoor-humidity 45 "
                               "outdoor-humidity 80 rain-count 2 wind 3.4 direction 225";
    // The record with the value after `keyword` replaced.
    auto with = [&record](const std::string &keyword, const std::string &value) {
        // The spaces around the keyword keep "indoor" from matching inside "indoor-humidity".
        // Adding the keyword's length and both spaces gives the start of the value: for "indoor" 0
        // + 6 + 2 = 8. The keyword must be in the record and must not be its last, since the end
        // of the value is found by the space after it.
        const std::size_t at = record.find(" " + keyword + " ") + keyword.size() + 2;
        return record.substr(0, at) + value + record.substr(record.find(' ', at));
    };
    // Each text breaks one rule, mostly just past a limit, such as 4096 where 4095 is the largest.
    // The expected part of the message is specific enough to tell that rule from the others.
    struct {
        std::string text;
        const char *message; // a part of the message
    } cases[] = {
        {"outdoor temperature min -3.1 at 2026-12-22", "wants VALUE, or VALUE at YYYY-MM-DD"},
        {"outdoor temperature min -3.1 on 2026-12-22 06:10", "wants VALUE, or VALUE at"},
        {"outdoor temperature min 70 at 2026-12-22 06:10", "'70' is not -30.00 to 69.99"},
        {"outdoor temperature max 8.2 at 2026-13-01 06:10", "is not a time from 2000-01-01"},
        {"outdoor temperature max 8.2 at 2026-12-22 24:00", "is not a time from"},
        {"outdoor temperature max 8.2 at 1999-12-22 06:00", "is not a time from"},
        {"outdoor temperature max 8.2 at 2026-12-22 6:00", "is not a time YYYY-MM-DD HH:MM"},
        {"outdoor temperature max 8.2 at 26-12-22 06:00", "is not a time YYYY-MM-DD HH:MM"},
        {"indoor humidity max 100 at 2026-12-22 06:00", "not a whole number from 0 to 99"},
        {"wind speed max 12.501", "in steps of 1/360"},
        {"wind speed min -1", "in steps of 1/360"},
        {"relative pressure max 1024.8 at 2026-12-22 09:00", "pressure time min|max"},
        {"pressure time max 2026-12-22", "wants 2 arguments, not 1"},
        {"rain 1h max 3.2 at 2026-12-22 25:00", "is not a time"},
        {"rain total since yesterday", "wants 2 arguments, not 1"},
        {"clock 2026-12-22T13:45", "wants 2 arguments, not 1"},
        {"clock 2026-02-30 13:45x", "is not a time YYYY-MM-DD HH:MM"},
        {"wind directions 225 202.5 180 270", "wants 5 arguments, not 4"},
        {"wind directions 225 202.5 180 270 10", "direction '10' is not a multiple of 22.5"},
        {"pressure correction 12.34", "is not -1000.0 to 8999.9 with at most one decimal"},
        {"pressure correction -1000.1", "is not -1000.0 to 8999.9"},
        {"history info interval 30 countdown 12", "at is missing"},
        {"history info interval 0 countdown 12 at 2026-12-22 13:30", "from 1 to 4096"},
        {"history info interval 30 countdown 12 at 2026-12-22", "at wants 2 words after it"},
        {"history info interval 30 interval 2 countdown 1 at 2026-12-22 13:30", "given twice"},
        {"history info interval 30 countdown 12 at 2026-12-22 13:30 first 256", "0 to 255"},
        {"history info interval 30 countdown 12 at 2026-12-22 13:30 third 1",
         "'third' is not one of its keywords"},
        {"history 175" + record, "from 0 to 174"},
        {"history", "wants a record index and its values"},
        {"history 3 indoor 21.5", "outdoor is missing"},
        {"history 3" + record + " wind 1.0", "wind is given twice"},
        {"history 3" + record + " snow 1", "'snow' is not one of its keywords"},
        {"history 3" + with("indoor", "70.0"), "'70.0' is not -30.0 to 69.9"},
        {"history 3" + with("indoor", "21.55"), "at most one decimal"},
        {"history 3" + with("outdoor", "74.8"), "-30.0 to 74.7"},
        {"history 3" + with("pressure", "502.2"), "502.3 to 1502.2"},
        {"history 3" + with("outdoor-humidity", "101"), "from 0 to 100"},
        {"history 3" + with("rain-count", "4096"), "from 0 to 4095"},
        {"history 3" + with("wind", "409.6"), "wind '409.6' is not 0.0 to 409.5"},
        {"history 3" + record + "x", "'225x' is not a decimal number"},
        {"history fill 0 0" + record, "from 1 to 175"},
        {"history fill 0" + record, "'indoor' is not a whole number from 1 to 175"},
    };
    for (const auto &c : cases) {
        // A new model for each case, so that the memory check at the end cannot be upset by an
        // earlier case.
        station_model station;
        image_error error;
        EXPECT_FALSE(load_station_image("# records\n" + c.text, station, error)) << c.text;
        EXPECT_EQ(error.line, 2) << c.text;
        EXPECT_NE(error.message.find(c.message), std::string::npos)
            << c.text << " gave: " << error.message;
        // A refused entry must leave the memory equal to that of a new station, so values read
        // before the fault was found may not have been stored.
        EXPECT_EQ(station.memory(), station_model{}.memory()) << c.text << " wrote nibbles";
    }
}

} // namespace
