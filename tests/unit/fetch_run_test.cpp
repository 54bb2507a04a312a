// Which values a run takes from the save file and which from the station.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fetch/fetch_run.h"
#include "sim/memory_line.h"
#include "tests/unit/station_fixture.h"
#include "sim/station_model.h"
#include "station/memory_map.h"

namespace {

// The configuration and saved record start zeroed, so no saved value is marked as set until a test
// asks for it.
struct fetch_run : ::testing::Test {
    station_model station;
    memory_line line{station};
    config_record config{};
    saved_record saved{};
    fetch_values values{};

    // The factors must be set because the zeroed configuration would otherwise have the rain and
    // pressure readings divide by 0. Digits go in lowest first and temperatures carry an offset of
    // 30: 0, 4, 1, 5 is 51.40, less 30 gives 21.40. The wind is a binary count, 5 + 16 = 21
    // tenths, with direction 10 * 22.5 = 225.
    void SetUp() override {
        config.temperature_unit = 0;
        config.wind_speed_factor = 1.0;
        config.rain_factor = 1.0;
        config.pressure_factor = 1.0;
        put(station_map::temperature_indoor, {0, 4, 1, 5});  // 21.40
        put(station_map::temperature_outdoor, {0, 2, 3, 3}); // 3.20
        put(station_map::dewpoint, {0, 0, 1, 3});            // 1.00
        put(station_map::humidity_indoor, {5, 4});
        put(station_map::humidity_outdoor, {6, 8});
        put(station_map::wind, {0, 0, 5, 1, 0, 10}); // 2.1 m/s from 225
        put(station_map::windchill, {0, 1, 1, 3});   // 1.10
        put(station_map::rain_1h, {0, 0, 0, 0, 0, 0});
        put(station_map::rain_24h, {4, 2, 1, 0, 0, 0});     // 1.24
        put(station_map::rain_total, {0, 4, 2, 1, 6, 0});   // 612.40
        put(station_map::rel_pressure, {2, 3, 1, 0, 1, 0}); // 1013.2
        put(station_map::tendency_forecast, {1, 0});        // Steady, Cloudy
    }

    void put(int address, const station_test::nibble_list &nibbles) {
        station_test::put_nibbles(station, address, nibbles);
    }

    // Lists the transfers in the order they happened without filtering by kind, so an unwanted one
    // of any sort makes the comparison fail.
    std::vector<int> addresses_read() const {
        std::vector<int> out;
        for (const auto &t : station.transfers())
            out.push_back(t.address);
        return out;
    }

    // Each saved value differs from what the station holds, so a result shows which source it came
    // from. Speed and direction are filled in without a flag of their own, since they serve only
    // as a fallback for an invalid wind reading.
    void save_everything() {
        saved.ti_set = saved.to_set = saved.dp_set = saved.rhi_set = saved.rho_set = true;
        saved.wc_set = saved.r1h_set = saved.r24h_set = saved.rtot_set = saved.rp_set = true;
        saved.tendency_set = saved.forecast_set = true;
        saved.ti = 11.1;
        saved.to = 12.2;
        saved.dp = 13.3;
        saved.rhi = 14;
        saved.rho = 15;
        saved.wc = 16.6;
        saved.r1h = 0.17;
        saved.r24h = 0.18;
        saved.rtot = 0.19;
        saved.rp = 1020.0;
        saved.ws = 7.7;
        saved.dir0 = 90.0;
        std::strcpy(saved.tendency, "Rising");
        std::strcpy(saved.forecast, "Sunny");
    }
};

TEST_F(fetch_run, without_saved_values_every_value_comes_from_the_station_in_order) {
    obtain_values(&line, config, saved, &values);
    // The order is part of the check: indoor and outdoor temperature, dewpoint, both humidities,
    // wind, windchill, the three rain counters, pressure, and last the byte with tendency and
    // forecast.
    EXPECT_EQ(addresses_read(), (std::vector<int>{0x346, 0x373, 0x3CE, 0x3FB, 0x419, 0x527, 0x3A0,
                                                  0x4B4, 0x497, 0x4D2, 0x5E2, 0x26B}));
    EXPECT_NEAR(values.ti, 21.4, 1e-9);
    EXPECT_NEAR(values.to, 3.2, 1e-9);
    EXPECT_NEAR(values.dp, 1.0, 1e-9);
    EXPECT_EQ(values.rhi, 45);
    EXPECT_EQ(values.rho, 86);
    EXPECT_NEAR(values.ws, 2.1, 1e-9);
    EXPECT_DOUBLE_EQ(values.dir0, 225.0);
    EXPECT_NEAR(values.wc, 1.1, 1e-9);
    EXPECT_NEAR(values.r24h, 1.24, 1e-9);
    EXPECT_NEAR(values.rtot, 612.4, 1e-9);
    EXPECT_NEAR(values.rp, 1013.2, 1e-9);
    EXPECT_STREQ(values.tendency, "Steady");
    EXPECT_STREQ(values.forecast, "Cloudy");
}

TEST_F(fetch_run, fresh_values_leave_only_the_wind_to_read) {
    save_everything();
    obtain_values(&line, config, saved, &values);
    // The wind is read even though a saved speed and direction exist.
    EXPECT_EQ(addresses_read(), (std::vector<int>{0x527}));
    EXPECT_DOUBLE_EQ(values.ti, 11.1);
    EXPECT_EQ(values.rho, 15);
    EXPECT_DOUBLE_EQ(values.rp, 1020.0);
    EXPECT_NEAR(values.ws, 2.1, 1e-9); // the station's wind, not the saved one
    EXPECT_STREQ(values.tendency, "Rising");
}

TEST_F(fetch_run, an_invalid_wind_takes_the_saved_speed_and_direction) {
    // 14 + 15 * 16 + 1 * 256 is 510, the count that marks the reading as invalid.
    put(station_map::wind, {0, 0, 14, 15, 1, 4}); // count 510
    saved.ws = 7.7;
    saved.dir0 = 90.0;
    obtain_values(&line, config, saved, &values);
    EXPECT_DOUBLE_EQ(values.ws, 7.7);
    EXPECT_DOUBLE_EQ(values.dir0, 90.0);

    // With an empty saved record the direction has to be 0, not the 90 that the station's
    // direction nibble 4 stands for. This shows that the direction is taken from the saved record
    // along with the speed.
    saved = saved_record{};
    obtain_values(&line, config, saved, &values);
    EXPECT_DOUBLE_EQ(values.ws, 0.0);
    EXPECT_DOUBLE_EQ(values.dir0, 0.0);
}

TEST_F(fetch_run, tendency_and_forecast_are_reused_only_together) {
    save_everything();
    // One missing flag is enough to read the shared byte again, and both words are then taken from
    // it: the saved "Rising" gives way to "Steady" although its own flag is still set.
    saved.forecast_set = false;
    obtain_values(&line, config, saved, &values);
    EXPECT_EQ(addresses_read(), (std::vector<int>{0x527, 0x26B}));
    EXPECT_STREQ(values.tendency, "Steady");
    EXPECT_STREQ(values.forecast, "Cloudy");
}

// Temperatures convert as 21.4 * 1.8 + 32 = 70.52, the wind is multiplied, 2.1 * 3.6 = 7.56, and
// rain and pressure are divided by their factors.
TEST_F(fetch_run, units_are_passed_to_the_readings) {
    config.temperature_unit = 1;
    config.wind_speed_factor = 3.6;
    config.rain_factor = 25.4;
    config.pressure_factor = 33.8638864;
    obtain_values(&line, config, saved, &values);
    EXPECT_NEAR(values.ti, 70.52, 1e-9);
    EXPECT_NEAR(values.wc, 33.98, 1e-9);
    EXPECT_NEAR(values.ws, 7.56, 1e-9);
    EXPECT_NEAR(values.r24h, 1.24 / 25.4, 1e-12);
    EXPECT_NEAR(values.rp, 1013.2 / 33.8638864, 1e-9);
}

} // namespace

#include "scratch_folder.h"

namespace {

// Needs the scratch folder because inittarn.bat is looked up by bare name in the current folder.
class batch_step : public scratch_folder {};

// With update_bat at 1 and a delay above 0, the sleep number in the batch file is replaced by the
// delay and the setting drops to 0. Otherwise the file is only scanned: if the text "o.txt" is
// missing, the setting becomes 1 and asks for a rewrite next time, and if it is there the setting
// stays, even an odd one like 7. Without a batch file nothing changes and none is created.
TEST_F(batch_step, update_bat_moves_as_the_batch_file_allows) {
    const char *none = nullptr;
    struct {
        const char *name;
        int update_bat, fetch_delay;
        const char *batch; // content, or none for no batch file
        int update_bat_after;
        const char *batch_after;
    } cases[] = {
        {"rewrite", 1, 45, "tarn\nsleep 30\n", 0, "tarn\nsleep 45\n"},
        {"rewrite without a batch file", 1, 45, none, 1, none},
        {"no delay: scan only", 1, 0, "sleep 30\n", 1, "sleep 30\n"},
        {"scan without marker asks for a rewrite", 0, 45, "sleep 30\n", 1, "sleep 30\n"},
        {"scan with marker keeps the setting", 0, 45, "copy o.txt\nsleep 30\n", 0,
         "copy o.txt\nsleep 30\n"},
        {"scan without batch file keeps it", 0, 45, none, 0, none},
        {"odd setting with marker stays", 7, 45, "o.txt\n", 7, "o.txt\n"},
    };
    for (const auto &c : cases) {
        // Clears away the previous row's file, since the rows without a batch file depend on its
        // absence. The result is ignored because there may be nothing to remove.
        std::remove("inittarn.bat");
        if (c.batch) write_file("inittarn.bat", c.batch);
        saved_record saved{};
        saved.update_bat = c.update_bat;
        saved.fetch_delay = c.fetch_delay;
        keep_batch_file_in_step(&saved);
        EXPECT_EQ(saved.update_bat, c.update_bat_after) << c.name;
        if (c.batch_after)
            EXPECT_EQ(read_text_file("inittarn.bat"), c.batch_after) << c.name;
        else
            EXPECT_FALSE(std::filesystem::exists("inittarn.bat")) << c.name;
    }
}

// Starting at 1, the first run rewrites the file and sets 0, the second finds no marker and sets
// 1, and so on. The same record is passed each time because the setting it carries is what links
// one run to the next.
TEST_F(batch_step, without_a_marker_rewrites_and_scans_alternate) {
    write_file("inittarn.bat", "sleep 10\n");
    saved_record saved{};
    saved.update_bat = 1;
    saved.fetch_delay = 30;
    std::vector<int> cycle;
    for (int run = 0; run < 4; ++run) {
        keep_batch_file_in_step(&saved);
        cycle.push_back(saved.update_bat);
    }
    EXPECT_EQ(cycle, (std::vector<int>{0, 1, 0, 1}));
    // The second rewrite puts in the same delay again, so repeated cycles leave the file as the
    // first one made it.
    EXPECT_EQ(read_text_file("inittarn.bat"), "sleep 30\n");
}

} // namespace
