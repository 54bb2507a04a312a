// The rain since local midnight from the weather log: which logged reading
// is the day's start, and when there is none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "memory_store.h"
#include "upload/daily_rain.h"

namespace {

// Central European time, written out so that no time zone files are needed.
class daily_rain : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old value is copied because setenv may invalidate the text that getenv points to.
        // had_ tells a TZ that was unset from one that was set but empty.
        const char *old = std::getenv("TZ");
        if (old) saved_ = old;
        had_ = old != nullptr;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    // The time zone belongs to the whole process, so it is put back and reread with tzset;
    // otherwise later tests in the same program would count in Central European time.
    void TearDown() override {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    static station_reading logged(std::time_t time, std::optional<double> total) {
        station_reading r;
        r.time = time;
        r.rain_total = total;
        return r;
    }

    std::string saved_;
    bool had_ = false;
};

// 2026-12-22 00:00 CET is 2026-12-21 23:00 UTC.
constexpr std::time_t midnight = 1797894000;
constexpr std::time_t now_time = midnight + 9 * 3600 + 15 * 60; // 09:15 local

TEST_F(daily_rain, local_midnight_follows_the_time_zone_and_summer_time) {
    EXPECT_EQ(local_midnight(now_time), midnight);
    // Midnight belongs to the day it begins. One second earlier is still the day before, which
    // began 86400 seconds sooner because no clock change falls between.
    EXPECT_EQ(local_midnight(midnight), midnight);
    EXPECT_EQ(local_midnight(midnight - 1), midnight - 86400);
    // 2026-07-01 12:00 UTC is 14:00 CEST; that day began at 22:00 UTC before.
    EXPECT_EQ(local_midnight(1782907200), 1782907200 - 14 * 3600);
}

TEST_F(daily_rain, the_base_is_the_last_reading_of_the_hour_before_midnight_else_the_days_first) {
    // Each expected value is the current total, 412.37, less the base. In the first case the base
    // is 410.0, the later of the two readings before midnight, which gives 2.37. A reading 3600
    // seconds before midnight is already too old, so the third case takes 411.0 from after
    // midnight and gives 1.37. A base above the current total, such as 500.0, gives no value, not
    // a negative one.
    const struct {
        const char *name;
        std::vector<station_reading> log;
        std::optional<double> expected;
    } cases[] = {
        {"last before midnight, in the hour",
         {logged(midnight - 1800, 409.0), logged(midnight - 600, 410.0),
          logged(midnight + 600, 411.0)},
         2.37},
        {"3599 s before midnight still counts",
         {logged(midnight - 3599, 410.5), logged(midnight + 600, 411.0)},
         1.87},
        {"an hour before midnight is too old: the day's first",
         {logged(midnight - 3600, 400.0), logged(midnight + 600, 411.0),
          logged(midnight + 1200, 411.5)},
         1.37},
        {"a reading without a total is passed over",
         {logged(midnight - 1200, 410.0), logged(midnight - 60, std::nullopt),
          logged(midnight + 60, std::nullopt), logged(midnight + 600, 411.0)},
         2.37},
        {"the day's first at midnight itself", {logged(midnight, 412.0)}, 0.37},
        {"the reading itself, just logged, is the day's first", {logged(now_time, 412.37)}, 0.0},
        {"nothing logged", {}, std::nullopt},
        {"only the day before", {logged(midnight - 7200, 400.0)}, std::nullopt},
        {"later than the reading only", {logged(now_time + 60, 412.4)}, std::nullopt},
        {"the counter was reset since", {logged(midnight - 60, 500.0)}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        memory_store log;
        ASSERT_TRUE(log.store("garden", c.log).ok);
        // This reading is closer to midnight than the garden's earlier ones. If stations were
        // mixed, its total of 0.0 would become the base and the rain would come out as 412.37.
        ASSERT_TRUE(log.store("roof", {logged(midnight - 10, 0.0)}).ok) << "another station";
        std::string error;
        const std::optional<double> rain =
            rain_since_midnight(log, "garden", logged(now_time, 412.37), error);
        // Having no base is not an error: the result is empty and so is the message.
        EXPECT_EQ(error, "");
        // This must stop the test on a mismatch, because c.expected is dereferenced below whenever
        // rain has a value.
        ASSERT_EQ(rain.has_value(), c.expected.has_value());
        if (rain) {
            // Differences such as 412.37 - 410.0 are not exact in binary, hence the tolerance.
            EXPECT_NEAR(*rain, *c.expected, 1e-9);
        }
    }
}

TEST_F(daily_rain, a_reading_without_a_total_has_no_days_rain) {
    memory_store log;
    // The log holds a usable base, so the empty result can only come from the total missing in the
    // reading itself.
    ASSERT_TRUE(log.store("garden", {logged(midnight - 60, 410.0)}).ok);
    std::string error;
    EXPECT_FALSE(rain_since_midnight(log, "garden", logged(now_time, std::nullopt), error));
    EXPECT_EQ(error, "");
}

TEST_F(daily_rain, a_log_that_cannot_be_read_is_named_and_gives_nothing) {
    memory_store log;
    ASSERT_TRUE(log.store("garden", {logged(midnight - 60, 410.0)}).ok);
    // The log is filled first, because store fails as well once this has been called.
    log.fail();
    std::string error;
    EXPECT_FALSE(rain_since_midnight(log, "garden", logged(now_time, 412.37), error));
    EXPECT_EQ(error, "the test's log is down");
}

} // namespace
