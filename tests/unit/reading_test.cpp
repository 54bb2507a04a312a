// The reading's JSON form, its limits and the sinks' configuration keys.
#include <gtest/gtest.h>

#include <cmath>

#include "reading/limits.h"
#include "reading/reading_json.h"
#include "scratch_folder.h"
#include "settings/settings.h"
#include "support/full_reading.h"
#include "station/key_value.h"

namespace {

// The demo station's reading, with a dew point as a decoder's arithmetic may
// leave it and an absolute pressure of its own.
station_reading winter_morning() {
    station_reading r = full_reading(1798186502); // 2026-12-25T08:15:02Z
    // The nearest tenth is -6.3; printed in full, this value would carry its rounding residue into
    // the text.
    r.dewpoint = -6.299999999999997;
    r.absolute_pressure = 1014.8;
    return r;
}

TEST(reading_json, prints_the_keys_in_order_with_the_station_resolution) {
    // The text is compared as a whole, so the order of the keys, the number of decimals and the
    // missing spaces all count. The residue in the dew point is gone, while the rain total keeps
    // two decimals.
    EXPECT_EQ(reading_to_json(winter_morning()).dump(),
              R"({"time":"2026-12-25T08:15:02Z","indoor_temperature_C":21.4,)"
              R"("outdoor_temperature_C":-3.5,"dewpoint_C":-6.3,"windchill_C":-8.8,)"
              R"("indoor_humidity":38,"outdoor_humidity":81,"wind_speed_m_s":4.2,)"
              R"("wind_dir_deg":292.5,"rain_1h_mm":0.0,"rain_24h_mm":1.2,)"
              R"("rain_total_mm":412.37,"pressure_rel_hPa":1021.3,"pressure_abs_hPa":1014.8,)"
              R"("tendency":"Rising","forecast":"Sunny"})");
}

TEST(reading_json, missing_values_are_null_and_read_back_as_missing) {
    station_reading r = winter_morning();
    r.wind_speed.reset();
    r.wind_direction.reset();
    r.outdoor_humidity.reset();
    // Text has no separate missing state: an empty string stands for it and is written as null.
    r.tendency.clear();
    const std::string text = reading_to_json(r).dump();
    EXPECT_NE(text.find(R"("wind_speed_m_s":null,"wind_dir_deg":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("tendency":null)"), std::string::npos);
    const auto back = reading_from_json(text);
    ASSERT_TRUE(back.has_value());
    // The text holds the rounded dew point, so the expected reading must take it too before the
    // exact comparison.
    r.dewpoint = -6.3;
    EXPECT_EQ(*back, r);
}

TEST(reading_json, refuses_what_is_not_a_whole_reading) {
    const std::string good = reading_to_json(winter_morning()).dump();
    const char *const bad[] = {
        "",
        "[]",
        "{\"time\":\"2026-12-25T08:15:02Z\"}",
        "{\"time\":\"2026-12-25 08:15:02\"}",
        "not json at all",
    };
    for (const char *text : bad)
        EXPECT_FALSE(reading_from_json(text).has_value()) << text;
    // The 20 characters replaced are the key with its quotes, the colon and 38. A humidity is a
    // whole number, so 38.5 has to be refused rather than cut to 38.
    std::string fractional_humidity = good;
    fractional_humidity.replace(fractional_humidity.find("\"indoor_humidity\":38"), 20,
                                "\"indoor_humidity\":38.5");
    EXPECT_FALSE(reading_from_json(fractional_humidity).has_value());
    std::string text_for_number = good;
    // The first 21.4 in the text is the indoor temperature; a number in quotes does not count as a
    // number.
    text_for_number.replace(text_for_number.find("21.4"), 4, "\"21\"");
    EXPECT_FALSE(reading_from_json(text_for_number).has_value());
}

// Numbers in a spool line that no value holds: a whole number past an int
// would come back wrapped, a figure past a double as infinity.
TEST(reading_json, refuses_numbers_that_do_not_fit_their_value) {
    const std::string good = reading_to_json(winter_morning()).dump();
    // The first two humidities are 38 plus and minus 2^32, so cut to 32 bits both would pass for a
    // normal 38. The third, 2^64 - 1, would turn into -1.
    const struct {
        const char *was;
        const char *now;
        // True where the number just has to fit its type: 2147483647 is the largest int and 1e308
        // is below the largest double. Whether a value is plausible is left to apply_limits.
        bool kept;
    } cases[] = {
        {"\"indoor_humidity\":38", "\"indoor_humidity\":4294967334", false},
        {"\"indoor_humidity\":38", "\"indoor_humidity\":-4294967258", false},
        {"\"indoor_humidity\":38", "\"indoor_humidity\":18446744073709551615", false},
        {"\"indoor_humidity\":38", "\"indoor_humidity\":2147483647", true},
        {"21.4", "1e400", false},
        {"21.4", "-1e400", false},
        {"21.4", "1e308", true},
        {"21.4", "NaN", false},
        {"21.4", "Infinity", false},
    };
    for (const auto &c : cases) {
        std::string text = good;
        text.replace(text.find(c.was), std::string(c.was).size(), c.now);
        EXPECT_EQ(reading_from_json(text).has_value(), c.kept) << c.now;
    }
}

// 2000 is a leap year because 400 divides it, while 2100 is not, so its February ends on the 28th.
// That last time is also past 2^31 - 1 and needs a time_t wider than 32 signed bits.
TEST(utc_time_text, round_trips_and_refuses_impossible_dates) {
    const struct {
        std::time_t time;
        const char *text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1798186502, "2026-12-25T08:15:02Z"},
        {4107542399, "2100-02-28T23:59:59Z"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(utc_time_text(c.time), c.text);
        EXPECT_EQ(parse_utc_time_text(c.text), std::optional<std::time_t>(c.time)) << c.text;
    }
    // Days are checked against the month and year, hour 24 is refused, and the whole text must
    // match: a missing Z or a trailing space is enough to fail.
    for (const char *bad : {"2026-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-12-25T24:00:00Z",
                            "2026-12-25T08:15:02", "2026-12-25T08:15:02Z "})
        EXPECT_FALSE(parse_utc_time_text(bad).has_value()) << bad;
}

TEST(reading_limits, a_value_outside_its_limit_is_removed_and_named) {
    station_reading r = winter_morning();
    r.outdoor_temperature = 81.5;
    // A humidity of 0 is a value, not a missing one; it goes because the limit starts at 1.
    r.outdoor_humidity = 0;
    r.wind_speed = 60.1;
    r.relative_pressure = 1090.0; // on the limit: kept
    std::vector<std::string> broken;
    const station_reading kept = apply_limits(r, reading_limits{}, broken);
    EXPECT_FALSE(kept.outdoor_temperature);
    EXPECT_FALSE(kept.outdoor_humidity);
    EXPECT_FALSE(kept.wind_speed);
    EXPECT_FALSE(kept.wind_direction) << "a direction without its speed is no wind reading";
    EXPECT_EQ(kept.relative_pressure, std::optional<double>(1090.0));
    EXPECT_EQ(kept.indoor_temperature, r.indoor_temperature);
    // Four values are gone but only three are named: the wind direction is dropped along with its
    // speed, without a message of its own.
    ASSERT_EQ(broken.size(), 3u);
    EXPECT_EQ(broken[0], "outdoor_temperature 81.5 is outside its limit -60 to 60");
    // Messages come in the order of the checks, not of the assignments above: humidity was set
    // second and is named last.
    EXPECT_EQ(broken[2], "outdoor_humidity 0 is outside its limit 1 to 100");
}

class settings_file : public scratch_folder {};

TEST_F(settings_file, keys_are_read_from_the_configuration_file) {
    write_file("skytarn.conf", "DATABASE postgresql\n"
                               "STATION_NAME garden\n"
                               "MQTT_PORT 8883\n"
                               "LIMIT_OUTDOOR_TEMPERATURE -30 45.5\n"
                               "SERIAL_DEVICE /dev/ttyUSB0\n");
    skytarn_settings settings;
    std::string error;
    // With null in place of a path, the settings come from skytarn.conf in the current folder. The
    // serial device line must not make the read fail.
    ASSERT_TRUE(read_settings(nullptr, settings, error)) << error;
    EXPECT_EQ(settings.database, "postgresql");
    EXPECT_EQ(station_name(settings), "garden");
    EXPECT_EQ(settings.mqtt_port, 8883);
    EXPECT_EQ(settings.limits.outdoor_temperature.low, -30);
    EXPECT_EQ(settings.limits.outdoor_temperature.high, 45.5);
    // The file does not set this key, so its default has to survive the read.
    EXPECT_EQ(settings.sqlite_file, "skytarn.db");
}

TEST_F(settings_file, a_value_that_cannot_be_used_is_refused_with_its_key) {
    // 65536 is one past the highest port and 18x has a character left over. The wind limits fail
    // because the low end is above the high one, or because the high end is absent. No limit is
    // called SUNSHINE.
    const struct {
        const char *line;
        const char *key;
    } cases[] = {
        {"SQLITE_FILE /", "SQLITE_FILE"},
        {"MQTT_PORT 65536", "MQTT_PORT"},
        {"MQTT_PORT 18x", "MQTT_PORT"},
        {"LIMIT_WIND_SPEED 10 5", "LIMIT_WIND_SPEED"},
        {"LIMIT_WIND_SPEED 10", "LIMIT_WIND_SPEED"},
        {"LIMIT_SUNSHINE 0 10", "LIMIT_SUNSHINE"},
    };
    for (const auto &c : cases) {
        std::string line = c.line;
        if (line == "SQLITE_FILE /")
            line += std::string(max_field_length, 'x'); // longer than the reader keeps
        write_file("skytarn.conf", line + "\n");
        // Fresh settings and a fresh error text for each case keep one refusal from hiding in the
        // next.
        skytarn_settings settings;
        std::string error;
        EXPECT_FALSE(read_settings(nullptr, settings, error)) << c.line;
        // The message has to name the key, so that the user can find the line to correct.
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
    }
}

} // namespace
