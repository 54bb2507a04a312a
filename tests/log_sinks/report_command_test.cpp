// skytarn report, the built executable, on an SQLite weather log: the page
// in report/ or in --output DIR, with the latest reading and the day's lows
// and highs that the log holds; a log of another station's rows says so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/program_run.h"
#include "report/report_data.h"
#include "report/report_page.h"
#include "report/report_units.h"
#include "store/sqlite_store.h"
#include "tests/report/generated_log.h"
#include "station/config.h"
#include "tests/store/time_zone.h"

namespace {

using nlohmann::ordered_json;

// The JSON that the page at `path` embeds.
ordered_json page_data(const std::filesystem::path &path) {
    const std::string page = read_text_file(path.string());
    const std::string open = "id=\"report-data\">";
    // The JSON is the text between this marker and the next closing script tag.
    const std::size_t start = page.find(open);
    if (start == std::string::npos) {
        // ASSERT macros need a function returning void, so the failure is recorded and a null
        // value returned; at() on that value then throws in the caller.
        ADD_FAILURE() << "no report data in " << path;
        return {};
    }
    const std::size_t from = start + open.size();
    return ordered_json::parse(page.substr(from, page.find("</script>", from) - from));
}

// Fills an SQLite log directly through the store, runs the report command on it and compares the
// page's JSON with the JSON that expected() builds in this process from the same log. Tests that
// need another station or another log file replace config_ before they call report().
class skytarn_report_e2e : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        log_ = open_sqlite_store((work_.path() / "weather.db").string(), error);
        ASSERT_TRUE(log_) << error;
        // Integer division rounds down to a full five minutes: 1000 s becomes 3 * 300 = 900 s.
        const std::time_t now = std::time(nullptr) / 300 * 300;
        ASSERT_TRUE(log_->store("garden", generated_readings(now - 8 * 86400, now, now - 3 * 3600,
                                                             now - 3600))
                        .ok);
        // The database name is relative and resolves to the file filled above because report()
        // runs the program in the working folder.
        config_ = work_.write("station.conf", "SQLITE_FILE weather.db\nSTATION_NAME garden\n");
    }

    // The options follow the command name, so an empty list runs the plain report command with its
    // default folder.
    program_result report(const std::vector<std::string> &options) {
        std::vector<std::string> arguments = {SKYTARN_PATH, "-c", config_, "report"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_program(work_.path(), arguments);
    }

    // The page's JSON as this process makes it from the same file now.
    ordered_json expected() {
        // Gathered at the moment of the call, which is later than the program's own run, so the
        // two sides do not share the same current time.
        report_data data;
        EXPECT_TRUE(gather_report_data(*log_, "garden", std::time(nullptr), data).ok);
        // The units skytarn takes from the same configuration file.
        config_record config;
        EXPECT_EQ(get_configuration(&config, config_.c_str()), 0);
        return report_json(data, units_of(config), "garden");
    }

    in_time_zone zone_{"XST-2"};
    temp_folder work_;
    std::unique_ptr<reading_store> log_;
    std::string config_;
};

TEST_F(skytarn_report_e2e, writes_the_page_of_the_sqlite_log_in_report_and_in_output_dir) {
    const struct {
        std::vector<std::string> options;
        std::string folder;
    } cases[] = {{{}, "report"}, {{"--output", "site/www"}, "site/www"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        const program_result result = report(c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        // The printed path is relative, just as the folder was given.
        EXPECT_EQ(result.out, c.folder + "/index.html\n");
        EXPECT_EQ(result.err, "");
        const std::filesystem::path folder = work_.path() / c.folder;
        EXPECT_TRUE(std::filesystem::exists(folder / "chart.min.js"));
        const ordered_json page = page_data(folder / "index.html");
        const ordered_json want = expected();
        EXPECT_EQ(page.at("station"), "garden");
        EXPECT_EQ(page.at("message"), "");
        EXPECT_EQ(page.at("latest"), want.at("latest"));
        EXPECT_EQ(page.at("today"), want.at("today"));
        // Asserted rather than expected, because indexing past the end of a constant JSON array in
        // the loop below is undefined.
        ASSERT_EQ(page.at("charts").size(), 10u);
        // Only the number of datasets in each chart is compared, not their points.
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(page["charts"][i].at("datasets").size(),
                      want["charts"][i].at("datasets").size());
    }
}

TEST_F(skytarn_report_e2e, a_log_without_this_stations_rows_gives_a_page_that_says_so) {
    // Same database, but SetUp stored rows for "garden" only, so "roof" finds none. That is no
    // error: the status stays 0 and the page is still written.
    config_ = work_.write("other.conf", "SQLITE_FILE weather.db\nSTATION_NAME roof\n");
    const program_result result = report({});
    ASSERT_EQ(result.status, 0) << result.err;
    const ordered_json page = page_data(work_.path() / "report/index.html");
    EXPECT_EQ(page.at("message"), "The weather log holds no readings yet.");
    EXPECT_TRUE(page.at("charts").empty());
}

TEST_F(skytarn_report_e2e, a_missing_sqlite_log_gives_the_empty_page_and_is_not_created) {
    // SetUp's database stays in the folder, but this configuration names a file that was never
    // made.
    config_ = work_.write("new.conf", "SQLITE_FILE never-written.db\nSTATION_NAME garden\n");
    const program_result result = report({});
    ASSERT_EQ(result.status, 0) << result.err;
    const ordered_json page = page_data(work_.path() / "report/index.html");
    EXPECT_EQ(page.at("message"), "The weather log holds no readings yet.");
    // SQLite's plain open creates a missing file, so this check would catch a report that opens
    // its log that way.
    EXPECT_FALSE(std::filesystem::exists(work_.path() / "never-written.db"));
}

} // namespace
