// skytarn now, the built executable, against tarnsim on a pty: one reading
// as value lines in the configured units, and as metric JSON.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_run.h"
#include "reading_image.h"
#include "tarnsim_process.h"

namespace {

// Each call of now() starts a simulator on the given image, writes a configuration that points at
// its pty, and runs the executable once. The tests then compare the text or the parsed JSON with
// known figures. The simulator stays in sim_ after the run, so a test can stop it and read its
// transfer log.
class skytarn_now : public ::testing::Test {
  protected:
    program_result now(const std::string &image, const std::string &settings,
                       const std::vector<std::string> &options = {}) {
        // On a second call in one test the new simulator starts before the assignment stops the
        // old one; the configuration is then rewritten with the new pty.
        sim_ = std::make_unique<tarnsim_process>(image);
        const std::string config =
            work_.write("station.conf", "SERIAL_DEVICE " + sim_->device() + "\n" + settings);
        std::vector<std::string> arguments = {SKYTARN_PATH, "-c", config, "now"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_program(work_.path(), arguments);
    }

    // The lines after the first, which holds the host's time.
    static std::string values(const std::string &out) { return out.substr(out.find('\n') + 1); }

    // Members are destroyed in reverse order, so the folder outlives the simulator.
    temp_folder work_;
    std::unique_ptr<tarnsim_process> sim_;
};

TEST_F(skytarn_now, prints_the_time_and_the_value_lines_with_the_absolute_pressure) {
    const program_result result = now(reading_image, "");
    ASSERT_EQ(result.status, 0) << result.err;
    // The time comes from the host's clock, so only its shape can be checked.
    EXPECT_TRUE(std::regex_search(result.out,
                                  std::regex("^Time \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\n")))
        << result.out;
    EXPECT_EQ(values(result.out), "Ti 21.4\nTo -3.5\nDP -6.3\nRHi 38\nRHo 81\nWS 4.2\n"
                                  "DIR0 292.5\nWC -8.8\nR1h 0.25\nR24h 1.20\nRtot 412.37\n"
                                  "RP 1021.300\nAP 1009.200\nTendency Rising\nForecast Sunny\n");
    // Stopping the simulator first ends its writing, so the log is complete when it is read.
    sim_->stop();
    // One planned read brings both pressures, the absolute one first.
    EXPECT_NE(sim_->log().find("read 0x5D8 8"), std::string::npos)
        << "the absolute pressure is read:\n"
        << sim_->log();
}

TEST_F(skytarn_now, prints_in_the_configured_units) {
    const program_result result =
        now(reading_image, "TEMPERATURE F\nWIND_SPEED km/h\nRAIN IN\nPRESSURE INHG\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // Worked from the metric figures: 21.4 * 1.8 + 32 = 70.52 prints as 70.5, 4.2 * 3.6 = 15.12 as
    // 15.1, 1.20 / 25.4 = 0.047 as 0.05, and 1021.3 / 33.8638864 as 30.159. Humidity and direction
    // are not converted.
    EXPECT_EQ(values(result.out), "Ti 70.5\nTo 25.7\nDP 20.7\nRHi 38\nRHo 81\nWS 15.1\n"
                                  "DIR0 292.5\nWC 16.2\nR1h 0.01\nR24h 0.05\nRtot 16.24\n"
                                  "RP 30.159\nAP 29.802\nTendency Rising\nForecast Sunny\n");
}

TEST_F(skytarn_now, an_invalid_wind_prints_nan_and_json_null) {
    // Direction 90 is a valid multiple of 22.5, so the nan for DIR0 shows that an invalid speed
    // makes the direction invalid as well.
    const std::string image = std::string(reading_image) + "wind speed-count 510 direction 90\n";
    const program_result text = now(image, "");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\nWS nan\nDIR0 nan\n"), std::string::npos) << text.out;

    const program_result json = now(image, "", {"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json object = nlohmann::json::parse(json.out);
    // at() throws for a missing key, so the key must be present and hold null; JSON has no way to
    // write nan.
    EXPECT_TRUE(object.at("wind_speed_m_s").is_null());
    EXPECT_TRUE(object.at("wind_dir_deg").is_null());
}

TEST_F(skytarn_now, json_is_one_line_in_metric_units_whatever_the_configuration) {
    const program_result result = now(reading_image, "TEMPERATURE F\nRAIN IN\n", {"--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    const nlohmann::json object = nlohmann::json::parse(result.out);
    const std::vector<std::string> keys = {"time",
                                           "indoor_temperature_C",
                                           "outdoor_temperature_C",
                                           "dewpoint_C",
                                           "windchill_C",
                                           "indoor_humidity",
                                           "outdoor_humidity",
                                           "wind_speed_m_s",
                                           "wind_dir_deg",
                                           "rain_1h_mm",
                                           "rain_24h_mm",
                                           "rain_total_mm",
                                           "pressure_rel_hPa",
                                           "pressure_abs_hPa",
                                           "tendency",
                                           "forecast"};
    std::vector<std::string> found;
    for (const auto &item : object.items())
        found.push_back(item.key());
    // Both lists are sorted, so the check is for the exact set of keys, whatever their order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(object.at("indoor_temperature_C"), 21.4);
    EXPECT_EQ(object.at("rain_1h_mm"), 0.25);
    EXPECT_EQ(object.at("rain_total_mm"), 412.37);
    EXPECT_EQ(object.at("pressure_abs_hPa"), 1009.2);
    EXPECT_EQ(object.at("outdoor_humidity"), 81);
    EXPECT_EQ(object.at("forecast"), "Sunny");
    // The raw text is searched because parsing hides surplus digits: a longer fraction can round
    // to the same double. The comma makes sure that nothing follows 412.37.
    EXPECT_NE(result.out.find("\"rain_total_mm\":412.37,"), std::string::npos)
        << "the station's figure, not a long binary fraction: " << result.out;
}

} // namespace
