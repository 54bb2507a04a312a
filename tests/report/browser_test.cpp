// The weather page in a real browser: headless Chromium opens the page made
// from a generated week with a gap, from the file, and the test reads what
// the page drew (its status element and each canvas's counts) from the
// rendered DOM, the lows and highs from the table, and checks a screenshot.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <regex>

#include "report/browser_run.h"
#include "report/generated_log.h"
#include "report/local_time.h"
#include "report/local_zone.h"
#include "report/make_report.h"
#include "report/metric_config.h"
#include "report/report_data.h"
#include "report/test_log.h"

namespace {

constexpr std::time_t hour = 3600;

// 2024-06-15 12:00 UTC, 14:00 in Central Europe.
constexpr std::time_t now = 1718452800;

// The value of attribute `name` in the start tag of the element with id
// `id`, or "" when either is missing.
std::string attribute_of(const std::string &dom, const std::string &id, const std::string &name) {
    // The search finds the id first and then widens to the enclosing tag, from the < before it to
    // the > after it. Attributes are therefore found whether they come before or after the id, and
    // those of neighbouring elements are not.
    const std::size_t at = dom.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    const std::size_t tag_start = dom.rfind('<', at);
    const std::size_t tag_end = dom.find('>', at);
    const std::string tag = dom.substr(tag_start, tag_end - tag_start);
    std::smatch match;
    // The space before the name keeps a shorter name from matching the end of a longer one: points
    // does not match data-points.
    if (!std::regex_search(tag, match, std::regex(" " + name + "=\"([^\"]*)\""))) return "";
    return match[1];
}

// Returns the text of the first cell with the class after the start of the row, or an empty string
// when nothing matches. The closing quote in the pattern keeps low apart from low-time. A dot does
// not match a line break in this regex syntax, so the row has to be written on one line up to that
// cell.
std::string cell_of(const std::string &dom, const std::string &row, const std::string &cell) {
    std::smatch match;
    const std::regex pattern("<tr data-value=\"" + row + "\">.*?<td class=\"" + cell +
                             "\">([^<]*)</td>");
    if (!std::regex_search(dom, match, pattern)) return "";
    return match[1];
}

// Formats a value with fixed decimals, the way the table cells are expected to show it: 21.4 with
// one place gives 21.4, and 81 with none gives 81.
std::string figure(double value, int places) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

// Console messages, uncaught errors and failed loads in Chromium's log.
std::vector<std::string> console_faults(const std::string &log) {
    std::vector<std::string> faults;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a newline still counts; its end is the end of the log.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find("CONSOLE") != std::string::npos ||
            line.find("Uncaught") != std::string::npos ||
            line.find("ERR_FILE_NOT_FOUND") != std::string::npos)
            faults.push_back(line);
        start = end + 1;
    }
    return faults;
}

class browser_test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access(chromium_path, X_OK) != 0)
            GTEST_SKIP() << chromium_path << " is not installed";
        std::random_device seed;
        // The random number keeps test processes running at the same time out of each other's
        // folders.
        folder_ =
            std::filesystem::temp_directory_path() / ("skytarn-browser-" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // TearDown also runs after a skipped SetUp, when folder_ is still empty and there is
        // nothing to remove. The error code overload keeps a failed removal from throwing.
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // Makes the page of a log of `rows` in the folder "site" and returns
    // its file:// address.
    std::string page_of(const std::vector<station_reading> &rows) {
        std::string error;
        std::unique_ptr<reading_store> log = open_test_log(folder_ / "weather.db", error);
        EXPECT_TRUE(log) << error;
        // An EXPECT in a helper does not end the test that called it. The callers therefore check
        // HasFailure() right after this returns, before they start the browser on an empty
        // address.
        if (!log) return "";
        EXPECT_TRUE(log->store("garden", rows).ok);
        const std::filesystem::path site = folder_ / "site";
        // The page is made for the fixed time now and not for the clock, so its ranges and texts
        // are the same on any day the test runs.
        const store_result made = make_report(*log, "garden", metric_config(), now, site.string());
        EXPECT_TRUE(made.ok) << made.message;
        return "file://" + (site / "index.html").string();
    }

    // Fixes the zone for the test, since local midnight and the times in the table depend on it.
    local_zone zone_{central_europe};
    std::filesystem::path folder_;
};

TEST_F(browser_test, every_chart_is_drawn_with_the_points_of_its_range_and_the_table_is_the_logs) {
    // A week and a day of readings, none from 3 to 1 hours before now.
    const std::vector<station_reading> rows =
        generated_readings(now - 8 * 24 * hour, now, now - 3 * hour, now - hour);
    const std::string page = page_of(rows);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // With --dump-dom the browser writes the DOM to its standard output after the page's scripts
    // have run, so run.out holds what they drew and counted. The virtual time budget lets their
    // timers pass without waiting in real time.
    const browser_result run =
        run_chromium(folder_,
                     {"--virtual-time-budget=20000", "--run-all-compositor-stages-before-draw",
                      "--window-size=1280,2400", "--dump-dom"},
                     page);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string &dom = run.out;

    EXPECT_EQ(attribute_of(dom, "report-status", "data-errors"), "0") << dom.substr(0, 2000);
    EXPECT_EQ(attribute_of(dom, "report-status", "data-charts"), "10");
    EXPECT_EQ(attribute_of(dom, "report-status", "data-rendered"), "10");
    EXPECT_EQ(console_faults(run.err), std::vector<std::string>{});

    // The last 24 hours: each reading, and one point where the gap is.
    std::size_t day_rows = 0;
    for (const station_reading &reading : rows)
        day_rows += reading.time >= now - 24 * hour;
    // The gap lies 3 to 1 hours before now, inside the day's range, so it adds a single point to
    // the readings counted: n readings give n + 1 points.
    const std::string day = std::to_string(day_rows + 1);
    // The counts are separated by commas, one for each line of the chart. The day's lines follow
    // the number of readings, while the rest is fixed: 24 for the day's rain, 168, which is 7
    // times 24, for the week's lines, and 7 for the week's rain.
    const struct {
        const char *id;
        std::string points;
    } charts[] = {
        {"day-temperature", day + "," + day + "," + day + "," + day},
        {"day-humidity", day + "," + day},
        {"day-pressure", day},
        {"day-wind", day + "," + day},
        {"day-rain", "24"},
        {"week-temperature", "168,168,168,168"},
        {"week-humidity", "168,168"},
        {"week-pressure", "168"},
        {"week-wind", "168,168"},
        {"week-rain", "7"},
    };
    for (const auto &chart : charts) {
        SCOPED_TRACE(chart.id);
        EXPECT_EQ(attribute_of(dom, chart.id, "data-points"), chart.points);
        // A drawn chart has its axes, labels and lines on the canvas.
        EXPECT_GT(std::atol(attribute_of(dom, chart.id, "data-painted").c_str()), 5000);
    }

    // The table: the lows and highs since local midnight, as the rows hold them.
    const std::time_t midnight = local_day_start(now, 0);
    const struct {
        const char *key;
        report_value which;
        int places;
    } values[] = {
        {"outdoor_temperature", report_value::outdoor_temperature, 1},
        {"indoor_temperature", report_value::indoor_temperature, 1},
        {"dewpoint", report_value::dewpoint, 1},
        {"windchill", report_value::windchill, 1},
        {"outdoor_humidity", report_value::outdoor_humidity, 0},
        {"indoor_humidity", report_value::indoor_humidity, 0},
        {"relative_pressure", report_value::relative_pressure, 1},
        {"absolute_pressure", report_value::absolute_pressure, 1},
        {"wind_speed", report_value::wind_speed, 1},
    };
    for (const auto &value : values) {
        SCOPED_TRACE(value.key);
        const station_reading *low = nullptr;
        const station_reading *high = nullptr;
        for (const station_reading &reading : rows) {
            if (reading.time < midnight) continue;
            // The value is read without a check, so the generated readings have to hold all nine
            // values of the table.
            const double figure_here = *value_of(reading, value.which);
            // The strict comparison keeps the earliest of equal readings, for the low and for the
            // high. The times are compared with the page below, so the page has to settle ties in
            // the same way.
            if (!low || figure_here < *value_of(*low, value.which)) low = &reading;
            if (!high || figure_here > *value_of(*high, value.which)) high = &reading;
        }
        ASSERT_TRUE(low && high);
        EXPECT_EQ(cell_of(dom, value.key, "low"),
                  figure(*value_of(*low, value.which), value.places));
        EXPECT_EQ(cell_of(dom, value.key, "low-time"), local_time_text(low->time, "%H:%M"));
        EXPECT_EQ(cell_of(dom, value.key, "high"),
                  figure(*value_of(*high, value.which), value.places));
        EXPECT_EQ(cell_of(dom, value.key, "high-time"), local_time_text(high->time, "%H:%M"));
    }
    EXPECT_NE(dom.find("Latest reading, 2024-06-15 14:00"), std::string::npos);
}

TEST_F(browser_test, the_screenshot_shows_the_page_at_the_window_size) {
    const std::vector<station_reading> rows =
        generated_readings(now - 8 * 24 * hour, now, now - 3 * hour, now - hour);
    const std::string page = page_of(rows);
    ASSERT_FALSE(::testing::Test::HasFailure());

    const std::filesystem::path shot = folder_ / "report.png";
    // The scrollbars are hidden so that none appears in the picture, whose size has to match the
    // window given here.
    const browser_result run = run_chromium(
        folder_,
        {"--virtual-time-budget=20000", "--run-all-compositor-stages-before-draw",
         "--hide-scrollbars", "--window-size=1280,2500", "--screenshot=" + shot.string()},
        page);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(console_faults(run.err), std::vector<std::string>{});

    const std::string png = whole_file(shot);
    // A PNG file starts with an 8 byte signature, a 4 byte length and the name IHDR, followed by
    // the width at 16 and the height at 20, 4 bytes each. That makes 24 bytes, so the reads below
    // stay inside the file.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Each byte goes through unsigned char because a plain char may be signed. The height 2500 is
    // 09 C4 in its last two bytes: 9 * 256 + 196 = 2500, but as a signed char C4 would count as
    // -60 and spoil the sum.
    const auto big_endian = [&png](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(big_endian(16), 1280u);
    EXPECT_EQ(big_endian(20), 2500u);
    // Ten charts of lines and labels compress to far more than a blank page.
    EXPECT_GT(png.size(), 100000u);

    // SKYTARN_REPORT_SCREENSHOT=path keeps the picture (the README's).
    if (const char *keep = std::getenv("SKYTARN_REPORT_SCREENSHOT"))
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
}

TEST_F(browser_test, an_empty_log_gives_a_page_that_says_so) {
    // No rows are stored, yet the log and the report still have to be made without an error;
    // page_of checks both.
    const std::string page = page_of({});
    ASSERT_FALSE(::testing::Test::HasFailure());
    const browser_result run =
        run_chromium(folder_, {"--virtual-time-budget=5000", "--dump-dom"}, page);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("The weather log holds no readings yet."), std::string::npos);
    // Zero charts has to be written on the status element by the page: an element without the
    // attribute would give an empty string and fail, so this also shows that the page filled in
    // its status with no data.
    EXPECT_EQ(attribute_of(run.out, "report-status", "data-charts"), "0");
    EXPECT_EQ(attribute_of(run.out, "report-status", "data-errors"), "0");
    EXPECT_EQ(console_faults(run.err), std::vector<std::string>{});
}

} // namespace
