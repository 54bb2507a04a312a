// The commands' JSON documents: a record whose reads never agreed on a noisy
// line is null in every key and named on standard error, never printed as
// the zeros of an unread value.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/json_output.h"

namespace {

// What `print` writes to its file, and what it writes to standard error.
template <typename Print> std::pair<nlohmann::json, std::string> printed(Print print) {
    // A temporary file without a name, which disappears when it is closed.
    std::FILE *file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    testing::internal::CaptureStderr();
    // The printer must report success even when records are missing; a missing record is data, not
    // a failure.
    EXPECT_EQ(print(file), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    // Going back to the start is also what allows reading after writing on the same stream.
    std::rewind(file);
    std::string text;
    // The character stays an int until it has been compared, so that no byte can be mistaken for
    // the end of the file.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text.push_back(static_cast<char>(c));
    std::fclose(file);
    return {nlohmann::json::parse(text), errors};
}

// Times are given as minute, hour, day, month, year: {20, 13, 21, 12, 2026} prints as
// 2026-12-21T13:20. Records not mentioned keep their defaults, and rain_1h comes out as 0.0, which
// shows that a true zero stays distinct from null.
TEST(json_output, a_minmax_record_that_never_agreed_is_null_and_named) {
    minmax_values values;
    values.outdoor_temperature = {-6.2, 1.9, {50, 6, 22, 12, 2026}, {20, 13, 21, 12, 2026}, true};
    values.indoor_temperature.present = false;
    values.indoor_humidity.present = false;
    values.rain_24h.present = false;
    values.rain_total_present = false;
    const auto [object, errors] =
        printed([&](std::FILE *out) { return print_minmax_json(out, values); });
    // Times and extremes must be null along with the values, so a missing record leaves no key
    // with a plausible reading, and no key is dropped.
    for (const char *key :
         {"indoor_temperature_min_C", "indoor_temperature_min_time", "indoor_temperature_max_C",
          "indoor_temperature_max_time", "indoor_humidity", "indoor_humidity_min",
          "indoor_humidity_max_time", "rain_24h_mm", "rain_24h_max_mm", "rain_24h_max_time",
          "rain_total_mm", "rain_total_start_time"}) {
        ASSERT_TRUE(object.contains(key)) << key;
        EXPECT_TRUE(object.at(key).is_null()) << key;
    }
    EXPECT_EQ(object.at("outdoor_temperature_min_C"), -6.2);
    EXPECT_EQ(object.at("outdoor_temperature_max_time"), "2026-12-21T13:20");
    EXPECT_EQ(object.at("rain_1h_mm"), 0.0) << "a record that agreed is printed as read";
    for (const char *name : {"indoor_temperature", "indoor_humidity", "rain_24h", "rain_total"})
        EXPECT_NE(errors.find(std::string(name) + ": no two reads agreed"), std::string::npos)
            << errors;
}

// A null pointer stands for the block that could not be read. The document keeps its shape: info
// is present as null and records is an empty list.
TEST(json_output, a_history_info_block_that_never_agreed_is_null) {
    const history_info info{30, 12, {0, 8, 22, 12, 2026}, 5, 0};
    const auto [with_info, no_errors] =
        printed([&](std::FILE *out) { return print_history_json(out, &info, {}); });
    EXPECT_EQ(with_info.at("info").at("interval"), 30);
    EXPECT_EQ(no_errors, "");
    const auto [without_info, errors] =
        printed([&](std::FILE *out) { return print_history_json(out, nullptr, {}); });
    EXPECT_TRUE(without_info.at("info").is_null());
    EXPECT_TRUE(without_info.at("records").empty());
}

} // namespace
