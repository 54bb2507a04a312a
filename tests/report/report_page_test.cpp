/*
 * Checks the step from gathered data to a finished page: report_json() turns the data into a
 * document in the configured units, embedded_json() and page_text() place it in the page, and
 * write_report() puts the page and the chart library into a folder. The tests of the content go
 * through page_json(), which gathers from the in-memory log and leaves the data in data_ for
 * comparison. Those of the folder pass write_report() short texts instead of a page, as only the
 * writing matters there.
 */
#include "report/report_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "report/generated_log.h"
#include "report/local_zone.h"
#include "report/memory_store.h"
#include "report/metric_config.h"
#include "report/page_template.h"

namespace {

using nlohmann::ordered_json;

constexpr std::time_t noon = 1718452800; // 2024-06-15 12:00:00 UTC
constexpr std::time_t hour = 3600;

// Binary mode keeps the bytes as they are, for exact comparison. A file that cannot be opened
// gives an empty string, so a comparison of two files also needs a check that there is something
// in them.
std::string file_text(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class report_page_test : public ::testing::Test {
  protected:
    local_zone zone_{"UTC0"};
    memory_store log_;
    report_data data_;

    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. The zone in
    // force at the call decides the page's local times, so a test sets its own zone first.
    ordered_json page_json(const config_record &config, const std::string &station = "home") {
        EXPECT_TRUE(gather_report_data(log_, station, noon, data_).ok);
        return report_json(data_, units_of(config), station);
    }

    // Returns a reference into `json`, so the document has to outlive the result. An unknown id is
    // recorded as a failure and answered with a static null value, since a reference must refer to
    // something.
    static const ordered_json &chart(const ordered_json &json, const std::string &id) {
        for (const ordered_json &chart : json["charts"])
            if (chart["id"] == id) return chart;
        static const ordered_json none;
        ADD_FAILURE() << "no chart " << id;
        return none;
    }
};

TEST_F(report_page_test, every_chart_has_a_point_for_each_slot_of_its_range) {
    log_.store("home",
               generated_readings(noon - 8 * 86400, noon, noon - 5 * hour, noon - 3 * hour));
    const ordered_json json = page_json(metric_config());
    EXPECT_EQ(json["message"], "");
    // Five subjects, temperature, humidity, pressure, wind and rain, each for the day and for the
    // week.
    ASSERT_EQ(json["charts"].size(), 10u);
    // Taken from the gathered data because it depends on the gap: the 24 missing slots are
    // replaced by one point.
    const std::size_t day_points = data_.day.size();
    for (const char *id : {"day-temperature", "day-humidity", "day-pressure", "day-wind"})
        for (const ordered_json &set : chart(json, id)["datasets"])
            EXPECT_EQ(set["data"].size(), day_points) << id;
    for (const char *id : {"week-temperature", "week-humidity", "week-pressure", "week-wind"})
        for (const ordered_json &set : chart(json, id)["datasets"])
            EXPECT_EQ(set["data"].size(), 168u) << id;
    EXPECT_EQ(chart(json, "day-rain")["datasets"][0]["data"].size(), 24u);
    // A bar is labelled with the start of its hour, and the last one is the hour that holds "now".
    EXPECT_EQ(chart(json, "day-rain")["labels"][23], "12:00");
    EXPECT_EQ(chart(json, "week-rain")["labels"].size(), 7u);
    EXPECT_EQ(chart(json, "week-rain")["labels"][6], "Sat 15");
    EXPECT_EQ(chart(json, "week-rain")["labels"][0], "Sun 9")
        << "days as the line charts' axes write them";

    // The gap's point: a time between its neighbours and no value.
    const ordered_json &outdoor = chart(json, "day-temperature")["datasets"][0]["data"];
    // Two hours are missing but only one null is expected: a single point is enough to break the
    // line.
    int nulls = 0;
    for (const ordered_json &point : outdoor)
        nulls += point[1].is_null();
    EXPECT_EQ(nulls, 1);
    // The axis counts in milliseconds and ends at "now", even if the last reading were older. In
    // UTC the local clock adds no shift.
    EXPECT_EQ(chart(json, "day-temperature")["x_max"], noon * 1000LL);
}

TEST_F(report_page_test, figures_are_in_the_configured_units_and_times_on_the_local_clock) {
    local_zone zone(central_europe);
    station_reading reading;
    reading.time = noon - hour;
    reading.outdoor_temperature = 20;
    reading.wind_speed = 10;
    reading.wind_direction = 225;
    reading.rain_total = 254;
    reading.relative_pressure = 1015.92;
    reading.outdoor_humidity = 55;
    // Copies the first reading, so that apart from the time only the rain counter differs: 279.4 -
    // 254 = 25.4 mm, exactly one inch.
    station_reading later = reading;
    later.time = noon;
    later.rain_total = 279.4;
    log_.store("home", {reading, later});

    config_record config = metric_config();
    // These factors turn metres per second into km/h, millimetres into inches and hPa into inHg.
    // The names of the units are not configured but found from the factors.
    config.temperature_unit = 1;
    config.wind_speed_factor = 3.6;
    config.rain_factor = 25.4;
    config.pressure_factor = 33.8638864;
    const ordered_json json = page_json(config);

    const ordered_json &latest = json["latest"];
    EXPECT_EQ(latest["time"], "2024-06-15 14:00");
    std::map<std::string, std::string> texts;
    // A key the page lacks would read as an empty text below and fail its comparison.
    for (const ordered_json &value : latest["values"])
        texts[value["key"]] = value["text"];
    // 20 * 9 / 5 + 32 = 68. The other figures follow the same way from the later reading: 10 * 3.6
    // = 36, 279.4 / 25.4 = 11 and 1015.92 / 33.8638864 = 30.00.
    EXPECT_EQ(texts["outdoor_temperature"], "68.0 \u00b0F");
    EXPECT_EQ(texts["wind"], "36.0 km/h from SW (225\u00b0)");
    EXPECT_EQ(texts["rain_total"], "11.00 in");
    EXPECT_EQ(texts["relative_pressure"], "30.00 inHg");
    EXPECT_EQ(texts["outdoor_humidity"], "55 %");
    // The reading has no dewpoint, which shows as a dash and not as a converted zero.
    EXPECT_EQ(texts["dewpoint"], "\u2014");

    const ordered_json &row = json["today"][0];
    EXPECT_EQ(row["key"], "outdoor_temperature");
    EXPECT_EQ(row["unit"], "\u00b0F");
    EXPECT_EQ(row["low"], "68.0");
    // Both readings have the same temperature, so the low keeps the time of the first, 11:00 UTC.
    EXPECT_EQ(row["low_time"], "13:00");

    const ordered_json &rain = chart(json, "day-rain");
    EXPECT_EQ(rain["unit"], "in");
    EXPECT_EQ(rain["labels"][23], "14:00");
    EXPECT_EQ(rain["datasets"][0]["data"][23], 1.0);
    // x is the local clock as milliseconds: 14:00 on 15 June.
    const ordered_json &point = chart(json, "day-temperature")["datasets"][0]["data"].back();
    // The two hours of summer time are added to the value itself, so an axis that reads it as UTC
    // shows local time.
    EXPECT_EQ(point[0], (noon + 2 * hour) * 1000LL);
    EXPECT_EQ(point[1], 68.0);
    EXPECT_EQ(chart(json, "day-wind")["unit"], "km/h");

    // A factor that matches no known unit is spelled out, so the figures are not shown under a
    // wrong name.
    config.wind_speed_factor = 1.944;
    EXPECT_EQ(units_of(config).wind_speed_name, "m/s \u00d7 1.944");
}

TEST_F(report_page_test, an_empty_log_gives_a_page_that_says_so) {
    // Nothing was stored, so the page carries a message instead of charts with no points.
    const ordered_json json = page_json(metric_config());
    EXPECT_EQ(json["message"], "The weather log holds no readings yet.");
    EXPECT_TRUE(json["latest"].is_null());
    EXPECT_TRUE(json["charts"].empty());
    EXPECT_TRUE(json["today"].empty());
}

// A browser ends a script element at the first closing tag in any letter case, even inside a JSON
// string. The station name and the forecast both carry such text.
TEST_F(report_page_test, no_text_of_the_data_can_end_the_script_element) {
    const std::string station = "</script><script>alert(1)</script><!--";
    station_reading reading;
    reading.time = noon;
    reading.forecast = "</SCRIPT>";
    log_.store(station, {reading});
    const ordered_json json = page_json(metric_config(), station);
    const std::string text = embedded_json(json);
    // Without any "<" no tag can begin, whatever its case. Parsing must still give back the same
    // document, so the character has to be written as a JSON escape and not dropped.
    EXPECT_EQ(text.find('<'), std::string::npos);
    EXPECT_EQ(ordered_json::parse(text), json);

    const std::string page = page_text(text);
    const std::size_t data_start = page.find("id=\"report-data\">");
    ASSERT_NE(data_start, std::string::npos);
    // 17 is the length of the text searched for above, so the first closing tag must come right
    // after the embedded data.
    EXPECT_EQ(page.find("</script>", data_start), data_start + 17 + text.size());
}

class report_folder_test : public report_page_test {
  protected:
    // Only picks a name, random so that runs side by side do not meet. The folder is not created:
    // write_report() has to make it and the one inside it.
    void SetUp() override {
        std::random_device seed;
        folder_ =
            std::filesystem::temp_directory_path() / ("skytarn-report-" + std::to_string(seed()));
    }
    // Removal needs the owner's rights on the folder, so they are added first. The error_code
    // overloads do not throw when the folder was never made.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path folder_;
};

TEST_F(report_folder_test, the_page_and_the_library_are_written_and_replaced_whole) {
    const std::filesystem::path page = folder_ / "site" / "index.html";
    std::string error;
    ASSERT_TRUE(
        write_report((folder_ / "site").string(), "first", installed_chart_library(), error))
        << error;
    EXPECT_EQ(file_text(page), "first");
    const std::string library = file_text(installed_chart_library());
    // Guards the next comparison, which two unreadable files would pass as two empty strings.
    ASSERT_GT(library.size(), 10000u);
    EXPECT_EQ(file_text(folder_ / "site" / chart_library_name), library);

    ASSERT_TRUE(
        write_report((folder_ / "site").string(), "second", installed_chart_library(), error));
    EXPECT_EQ(file_text(page), "second");
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder_ / "site")) {
        (void)entry;
        ++files;
    }
    // The page and the library; a temporary file left over from either writing would make it
    // three.
    EXPECT_EQ(files, 2u);

    // No library: nothing is touched.
    EXPECT_FALSE(write_report((folder_ / "site").string(), "third",
                              (folder_ / "no-such-chart.js").string(), error));
    EXPECT_NE(error.find("no-such-chart.js"), std::string::npos);
    EXPECT_EQ(file_text(page), "second");
}

TEST_F(report_folder_test, a_folder_that_cannot_be_made_is_named) {
    // The stream is a temporary, closed at the end of this statement, so a plain file already
    // stands at the path when write_report() needs a folder there.
    std::ofstream(folder_.string()) << "a file where the folder would be";
    std::string error;
    EXPECT_FALSE(
        write_report((folder_ / "site").string(), "page", installed_chart_library(), error));
    EXPECT_NE(error.find("site"), std::string::npos);
    std::filesystem::remove(folder_);
}

} // namespace
