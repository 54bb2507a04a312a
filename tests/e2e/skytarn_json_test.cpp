// --json on minmax, wind, history and correction, the built executable
// against tarnsim: one JSON document, metric units whatever the
// configuration, station times as YYYY-MM-DDTHH:MM, null for no number.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_run.h"
#include "tarnsim_process.h"

namespace {

using json = nlohmann::json;

// The image gives the station fixed records so that the tests can compare exact figures. Entry
// order matters in the history: the fill writes all 175 slots alike, then the later line replaces
// slot 174, which leaves it different from its neighbour 0. Slot 174 has an outdoor humidity of 0
// to reach the case without a dew point, and a rain count of 3, which the history test expects as
// 1.554 mm.
const char records_image[] =
    "indoor temperature 21.4\n"
    "outdoor temperature -3.5\n"
    "outdoor temperature min -6.2 at 2026-12-22 06:50\n"
    "outdoor temperature max 1.9 at 2026-12-21 13:20\n"
    "indoor humidity 38\n"
    "outdoor humidity 81\n"
    "outdoor humidity min 68 at 2026-12-21 13:40\n"
    "wind 4.2 292.5\n"
    "wind directions 270 247.5 225 0 337.5\n"
    "wind speed max 11.3 at 2026-12-21 16:45\n"
    "relative pressure max 1024.8\n"
    "pressure time max 2026-12-22 09:00\n"
    "rain 24h 1.20\n"
    "rain 24h max 3.55 at 2026-12-22 06:00\n"
    "rain total 412.37\n"
    "pressure correction 12.1\n"
    "history info interval 30 countdown 12 at 2026-12-22 13:30 first 5 second 7\n"
    "history fill 0 175 indoor 21.0 outdoor -2.0 pressure 1020.1 indoor-humidity 40 "
    "outdoor-humidity 85 rain-count 0 wind 2.0 direction 270\n"
    "history 174 indoor 21.4 outdoor -3.5 pressure 1021.3 indoor-humidity 38 "
    "outdoor-humidity 0 rain-count 3 wind 4.2 direction 292.5\n";

// Units far from metric: --json must not follow them.
const char imperial[] = "TEMPERATURE F\nWIND_SPEED mph\nRAIN IN\nPRESSURE INHG\n";

class skytarn_json : public ::testing::Test {
  protected:
    // The simulator must start first, because the configuration names the pty path that tarnsim
    // prints at its start.
    void SetUp() override {
        sim_ = std::make_unique<tarnsim_process>(records_image);
        config_ = work_.write("station.conf", "SERIAL_DEVICE " + sim_->device() + "\n" + imperial);
    }

    // Runs the command; checks that it printed one JSON document on one line.
    json run(const std::vector<std::string> &command) {
        std::vector<std::string> arguments = {SKYTARN_PATH, "-c", config_};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const program_result result = run_program(work_.path(), arguments);
        // EXPECT rather than ASSERT, since a fatal assertion cannot stand in a function that
        // returns a value. After a failure the parse still runs, and throws when the output is not
        // JSON.
        EXPECT_EQ(result.status, 0) << result.err;
        // The first newline must also be the last character, so a second line or a missing final
        // newline fails.
        EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
        return json::parse(result.out);
    }

    temp_folder work_;
    std::unique_ptr<tarnsim_process> sim_;
    std::string config_;
};

TEST_F(skytarn_json, minmax_has_every_record_in_metric_units_with_its_times) {
    const json object = run({"minmax", "--json"});
    // Numbers are compared exactly: the parsed value must be the very double that the literal -6.2
    // gives, so a remainder from a unit conversion would fail.
    EXPECT_EQ(object.at("outdoor_temperature_min_C"), -6.2);
    EXPECT_EQ(object.at("outdoor_temperature_min_time"), "2026-12-22T06:50");
    EXPECT_EQ(object.at("outdoor_temperature_max_C"), 1.9);
    EXPECT_EQ(object.at("outdoor_temperature_max_time"), "2026-12-21T13:20");
    EXPECT_EQ(object.at("outdoor_humidity"), 81);
    EXPECT_EQ(object.at("outdoor_humidity_min"), 68);
    EXPECT_EQ(object.at("outdoor_humidity_min_time"), "2026-12-21T13:40");
    EXPECT_EQ(object.at("wind_speed_max_m_s"), 11.3);
    EXPECT_EQ(object.at("wind_speed_max_time"), "2026-12-21T16:45");
    EXPECT_EQ(object.at("pressure_rel_max_hPa"), 1024.8);
    EXPECT_EQ(object.at("pressure_rel_max_time"), "2026-12-22T09:00");
    EXPECT_EQ(object.at("pressure_abs_max_time"), "2026-12-22T09:00") << "one pair of times";
    EXPECT_EQ(object.at("rain_24h_mm"), 1.2);
    EXPECT_EQ(object.at("rain_24h_max_mm"), 3.55);
    EXPECT_EQ(object.at("rain_24h_max_time"), "2026-12-22T06:00");
    EXPECT_EQ(object.at("rain_total_mm"), 412.37);
    // Every record has its four keys (humidity and rain theirs).
    for (const char *name : {"indoor_temperature", "outdoor_temperature", "dewpoint", "windchill"})
        for (const char *part : {"_min_C", "_min_time", "_max_C", "_max_time"})
            EXPECT_TRUE(object.contains(std::string(name) + part)) << name << part;
    // The image sets none of these five records, so just the presence of the key is checked;
    // contains() is also true for a null value.
    for (const char *key : {"indoor_humidity_max_time", "wind_speed_min_m_s",
                            "pressure_abs_min_hPa", "rain_1h_max_mm", "rain_total_start_time"})
        EXPECT_TRUE(object.contains(key)) << key;
    // The exact size catches a key too many, which the checks by name above cannot see.
    EXPECT_EQ(object.size(), 46u) << "16 temperature, 10 humidity, 4 wind, 8 pressure, 8 rain keys";
}

TEST_F(skytarn_json, wind_has_the_speed_and_six_directions) {
    const json object = run({"wind", "--json"});
    // Whole objects are compared, so a missing or extra key fails too, while key order does not
    // matter. Directions 1 to 5 follow the order in the image.
    EXPECT_EQ(object, json::parse(R"({"wind_speed_m_s": 4.2, "wind_dir_deg": 292.5,
        "wind_dir_1_deg": 270.0, "wind_dir_2_deg": 247.5, "wind_dir_3_deg": 225.0,
        "wind_dir_4_deg": 0.0, "wind_dir_5_deg": 337.5})"));
}

TEST_F(skytarn_json, history_has_the_info_and_one_object_a_record_across_the_ring) {
    // Three records from 174 wrap past the end of the 175 slots: 174, then 0, then 1.
    const json document = run({"history", "--json", "174", "3"});
    EXPECT_EQ(document.at("info"), json::parse(R"({"interval": 30, "countdown": 12,
        "time": "2026-12-22T13:30", "first_byte": 5, "second_byte": 7})"));
    const json &records = document.at("records");
    // Fatal, because indexing a const array past its end is undefined in this JSON library.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].at("index"), 174);
    EXPECT_EQ(records[1].at("index"), 0);
    EXPECT_EQ(records[2].at("index"), 1);
    const json &last = records[0];
    EXPECT_EQ(last.at("indoor_temperature_C"), 21.4);
    EXPECT_EQ(last.at("outdoor_temperature_C"), -3.5);
    EXPECT_EQ(last.at("pressure_hPa"), 1021.3);
    EXPECT_EQ(last.at("outdoor_humidity"), 0);
    EXPECT_EQ(last.at("rain_mm"), 1.554) << "three counts of 0.518 mm, not cut";
    EXPECT_EQ(last.at("wind_speed_m_s"), 4.2);
    EXPECT_EQ(last.at("wind_dir_deg"), 292.5);
    EXPECT_TRUE(last.at("dewpoint_C").is_null()) << "no dew point at 0 % humidity";
    EXPECT_TRUE(last.at("windchill_C").is_number());
    EXPECT_EQ(records[1].at("outdoor_temperature_C"), -2.0);
    EXPECT_EQ(records[1].at("wind_dir_deg"), 270.0);

    // A count of 0 still gives a document, with an empty array. Here the option comes last, so
    // both places, before and after the numbers, are covered.
    EXPECT_EQ(run({"history", "0", "0", "--json"}).at("records").size(), 0u);
}

TEST_F(skytarn_json, correction_is_in_hpa) {
    EXPECT_EQ(run({"correction", "--json"}), json::parse(R"({"pressure_correction_hPa": 12.1})"));
}

TEST_F(skytarn_json, the_option_is_checked_with_the_other_arguments) {
    // The cases are a surplus argument, 175 where the last slot is 174, a misspelt option, and a
    // command that does not take the option.
    for (const std::vector<std::string> &command :
         std::vector<std::vector<std::string>>{{"wind", "--json", "extra"},
                                               {"history", "--json", "175"},
                                               {"correction", "--jsn"},
                                               {"reset", "wind", "--json"}}) {
        // run() does not fit here, as it expects status 0 and parses the output.
        std::vector<std::string> arguments = {SKYTARN_PATH, "-c", config_};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const program_result result = run_program(work_.path(), arguments);
        EXPECT_EQ(result.status, 2) << command[0] << " " << command[1];
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

} // namespace
