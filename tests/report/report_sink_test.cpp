/*
 * Checks the log sink that rewrites the report page after a reading: that it is listed among the
 * sinks, that it is active only once a report folder is set, and that it writes the page and the
 * library. A log it cannot read must make the run fail and leave the earlier page alone. The
 * fixture holds the settings, and context() hands them over at each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "cli/log_sinks.h"
#include "report/browser_run.h"
#include "report/generated_log.h"
#include "report/memory_store.h"
#include "report/metric_config.h"

namespace {

class report_sink_test : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        folder_ =
            std::filesystem::temp_directory_path() / ("skytarn-sink-" + std::to_string(seed()));
        // Must match the name the readings are stored under, or the sink would find no log for its
        // station.
        settings_.station_name = "roof";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Built anew for each call, so a setting changed in the middle of a test reaches the next
    // call.
    command_context context() { return {nullptr, config_, settings_, args_, stdout}; }

    config_record config_ = metric_config();
    skytarn_settings settings_;
    command_arguments args_;
    std::filesystem::path folder_;
};

TEST_F(report_sink_test, skytarn_log_rewrites_the_page_only_where_report_dir_says) {
    const std::vector<const log_sink *> &sinks = log_sinks();
    // Compares addresses, so the list must hold this very object and not a similar one.
    const auto found = std::find_if(sinks.begin(), sinks.end(),
                                    [](const log_sink *sink) { return sink == &report_log_sink; });
    ASSERT_NE(found, sinks.end());
    EXPECT_FALSE(report_log_sink.configured(context()));

    settings_.report_dir = (folder_ / "www").string();
    EXPECT_TRUE(report_log_sink.configured(context()));
    memory_store log;
    const std::time_t now = std::time(nullptr);
    // The gap from 0 to 0 is empty, so none of the 13 readings of the last hour is left out.
    log.store("roof", generated_readings(now - 3600, now, 0, 0));
    const station_reading newest = generated_reading(now, 0);
    EXPECT_TRUE(report_log_sink.run(context(), newest, &log));
    const std::string page = whole_file(folder_ / "www" / "index.html");
    EXPECT_NE(page.find("\"station\":\"roof\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "www" / "chart.min.js"));

    // The log out of reach: the page stays as it was.
    EXPECT_FALSE(report_log_sink.run(context(), newest, nullptr));
    // Unlike the null store before, this one exists but fails when it is queried.
    log.fail = true;
    EXPECT_FALSE(report_log_sink.run(context(), newest, &log));
    // Comparing the whole text also catches a page that was emptied or half rewritten by either
    // failed run.
    EXPECT_EQ(whole_file(folder_ / "www" / "index.html"), page);
}

} // namespace
