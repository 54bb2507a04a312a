/*
 * Checks how a weather log is gathered into the figures of a report: the day's readings with their
 * breaks, rain per hour and per day, the week's hourly means, and today's lows and highs. A test
 * fills the in-memory log with hand-picked or generated rows, calls gather() with a fixed time as
 * "now", and reads the result from data_. Hours and days begin on the local clock, so the zone
 * must be set before gathering; the fixture sets UTC, and one of its tests puts Central European
 * time over it.
 */
#include "report/report_data.h"

#include <gtest/gtest.h>

#include <cmath>

#include "report/local_time.h"
#include "report/generated_log.h"
#include "report/local_zone.h"
#include "report/memory_store.h"

namespace {

// 2024-06-15 12:00:00 UTC, a Saturday.
constexpr std::time_t noon = 1718452800;
// Lengths in seconds, to add directly to a time_t. `day` is a fixed 24 hours, which matches a
// calendar day only when the clocks do not change in it.
constexpr std::time_t hour = 3600;
constexpr std::time_t day = 86400;

// Leaves the measured values unset, so a test can tell a missing value from a zero.
station_reading at(std::time_t time) {
    station_reading reading;
    reading.time = time;
    return reading;
}

// `total` is the running counter, not the rain of one reading: what fell is the difference between
// two of these.
station_reading with_rain(std::time_t time, double total) {
    station_reading reading = at(time);
    reading.rain_total = total;
    return reading;
}

// GoogleTest builds a new fixture for each test, so the log starts empty. zone_ is declared first
// and therefore destroyed last, after the log and the data.
class report_data_test : public ::testing::Test {
  protected:
    local_zone zone_{"UTC0"};
    memory_store log_;
    report_data data_;

    // Fills the same data_ on each call, so a second gathering in one test also shows that nothing
    // of the first is left behind. A failed ASSERT leaves only this helper; the test that called
    // it goes on.
    void gather(std::time_t now = noon) {
        const store_result result = gather_report_data(log_, "home", now, data_);
        ASSERT_TRUE(result.ok) << result.message;
    }
};

TEST(local_time_test, hours_and_midnights_follow_the_local_clock_through_summer_time) {
    local_zone zone(central_europe);
    // 2024-03-31 01:30 UTC is 03:30 CEST, just after the clocks went forward.
    const std::time_t after_change = 1711848600;
    // The clocks changed at 01:00 UTC. Two hours before 01:30 UTC is 23:30 UTC on the 30th, still
    // one hour ahead of UTC instead of two.
    EXPECT_EQ(utc_offset(after_change), 7200);
    EXPECT_EQ(utc_offset(after_change - 2 * hour), 3600);
    EXPECT_EQ(local_hour_start(after_change), after_change - 30 * 60);
    // That day began at 23:00 UTC the evening before (00:00 CET).
    EXPECT_EQ(local_day_start(after_change, 0), 1711839600);
    // 30 March still had 24 hours, so subtracting a fixed day is right here; it would not be for
    // the day that follows the 31st, which has 23.
    EXPECT_EQ(local_day_start(after_change, 1), 1711839600 - day);
    EXPECT_EQ(local_time_text(after_change, "%H:%M %Z"), "03:30 CEST");

    // With a half-hour offset noon UTC is 17:30, so the local hour began at 17:00, or 11:30 UTC;
    // rounding the UTC time down would give 12:00. The zones nest: this one is destroyed first and
    // puts Central European time back before the outer one restores the original.
    local_zone india("IST-5:30");
    EXPECT_EQ(local_hour_start(noon), noon - 30 * 60);
}

TEST_F(report_data_test, an_empty_log_and_a_log_with_nothing_recent_are_told_apart) {
    gather();
    EXPECT_EQ(data_.week_readings, 0u);
    EXPECT_TRUE(data_.log_empty);
    EXPECT_FALSE(data_.latest);
    EXPECT_TRUE(data_.day.empty());

    // One reading is far older than the week and the other is recent but belongs to another
    // station. Neither may count for "home", yet the old one proves that its log is not empty.
    log_.store("home", {at(noon - 30 * day)});
    log_.store("elsewhere", {at(noon - hour)});
    gather();
    EXPECT_EQ(data_.week_readings, 0u);
    EXPECT_FALSE(data_.log_empty);
    EXPECT_FALSE(data_.latest);
}

// A run of missing slots must appear in the day as a single reading without values, at the time of
// the first missing slot, however long the run is.
TEST_F(report_data_test, missing_readings_break_the_day_where_they_are_missing) {
    struct gap_case {
        const char *name;
        std::vector<std::pair<std::time_t, std::time_t>> missing; // [from, until)
        std::vector<std::time_t> gap_times;
        int jitter;
    };
    // Starting one step after noon the day before gives 288 slots up to noon, both ends included.
    const std::time_t first = noon - day + 300;
    const gap_case cases[] = {
        {"none", {}, {}, 0},
        {"a timer's jitter is no gap", {}, {}, 40},
        {"one missing slot", {{noon - 6 * hour, noon - 6 * hour + 300}}, {noon - 6 * hour}, 0},
        {"two hours and one slot",
         {{noon - 10 * hour, noon - 8 * hour}, {noon - 2 * hour, noon - 2 * hour + 300}},
         {noon - 10 * hour, noon - 2 * hour},
         0},
    };
    for (const gap_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case, since rows of the case before would fill the gaps of this
        // one.
        log_ = memory_store();
        std::vector<station_reading> rows;
        for (std::time_t time = first; time <= noon; time += 300) {
            bool skipped = false;
            for (const auto &range : c.missing)
                skipped = skipped || (time >= range.first && time < range.second);
            if (skipped) continue;
            // Alternate early and late, as a loaded host's timer might.
            const std::time_t shift = (rows.size() % 2 == 0 ? -1 : 1) * c.jitter;
            // With a jitter of 40 the distances alternate between 380 and 220 seconds, and neither
            // may be taken for a gap. One missing slot makes the distance 600.
            station_reading reading = at(time + shift);
            reading.outdoor_temperature = 10;
            rows.push_back(reading);
        }
        log_.store("home", rows);
        // The last of the 288 rows has an odd index and is shifted to 40 seconds after noon, so
        // "now" moves along to keep it from lying in the future.
        gather(noon + c.jitter);

        std::vector<std::time_t> gaps;
        std::size_t valued = 0;
        for (const station_reading &reading : data_.day) {
            if (reading.outdoor_temperature)
                ++valued;
            else
                gaps.push_back(reading.time);
        }
        // Added points have no temperature and each stored row has one, so this count shows that
        // no real reading was lost or doubled.
        EXPECT_EQ(valued, rows.size());
        EXPECT_EQ(gaps, c.gap_times);
        for (std::size_t k = 1; k < data_.day.size(); ++k)
            EXPECT_LT(data_.day[k - 1].time, data_.day[k].time);
    }
}

TEST_F(report_data_test, rain_is_the_counter_difference_per_hour_and_per_day) {
    log_.store("home", {
                           with_rain(noon - 2 * hour + 3000, 10.00), // before the last 2 hours
                           with_rain(noon - hour + 600, 10.20),      // 11:10
                           with_rain(noon - hour + 1800, 10.50),     // 11:30
                           with_rain(noon - hour + 2400, 0.30),      // reset: adds nothing
                           with_rain(noon - hour + 3000, 0.45),      // 11:50
                           with_rain(noon, 1.00),                    // 12:00
                       });
    gather();
    ASSERT_EQ(data_.day_rain.size(), 24u);
    // The 24 bars end with the hour that holds "now", so index 23 starts at 12:00, 22 at 11:00 and
    // 21 at 10:00.
    const rain_bar &eleven = data_.day_rain[22];
    EXPECT_EQ(eleven.start, noon - hour);
    ASSERT_TRUE(eleven.millimetres);
    // 0.20 + 0.30 + 0.15: a difference belongs to the hour of its later reading, so the step from
    // 10:50 to 11:10 counts here. The fall from 10.50 to 0.30 adds nothing, but 0.30 is the base
    // for the next step.
    EXPECT_NEAR(*eleven.millimetres, 0.65, 1e-9);
    ASSERT_TRUE(data_.day_rain[23].millimetres);
    EXPECT_NEAR(*data_.day_rain[23].millimetres, 0.55, 1e-9);
    // 10:00 holds the first reading: no difference yet, but a counter.
    ASSERT_TRUE(data_.day_rain[21].millimetres);
    EXPECT_EQ(*data_.day_rain[21].millimetres, 0);
    // An hour without readings has no bar at all.
    EXPECT_FALSE(data_.day_rain[20].millimetres);

    ASSERT_EQ(data_.week_rain.size(), 7u);
    EXPECT_EQ(data_.week_rain[6].start, noon - 12 * hour);
    EXPECT_EQ(data_.week_rain[0].start, noon - 12 * hour - 6 * day);
    ASSERT_TRUE(data_.week_rain[6].millimetres);
    // The day's bar is the sum of its hours, 0.65 + 0.55. The day before has no readings and so no
    // value, rather than 0.
    EXPECT_NEAR(*data_.week_rain[6].millimetres, 1.20, 1e-9);
    EXPECT_FALSE(data_.week_rain[5].millimetres);
}

TEST_F(report_data_test, the_week_is_hourly_means_and_the_wind_keeps_north_north) {
    std::vector<station_reading> rows;
    const std::time_t three_hours_ago = noon - 3 * hour;
    // Their mean is 12 and their median 11, so the two cannot be confused.
    const double temperatures[] = {10, 11, 15};
    // A plain average of these would be 120 degrees, nearly the opposite way; averaged as
    // directions they give north.
    const double directions[] = {350, 10, 0};
    for (int k = 0; k < 3; ++k) {
        station_reading reading = at(three_hours_ago + 600 * (k + 1));
        reading.outdoor_temperature = temperatures[k];
        reading.outdoor_humidity = 80 + k;
        reading.wind_speed = 2;
        reading.wind_direction = directions[k];
        rows.push_back(reading);
    }
    log_.store("home", rows);
    gather();
    ASSERT_EQ(data_.week_hours.size(), 168u);
    EXPECT_EQ(data_.week_hours.back().time, noon);
    // The last of the 168 hours, index 167, starts at noon, so 164 starts at 09:00 and holds the
    // readings of 09:10, 09:20 and 09:30.
    const station_reading &mean = data_.week_hours[164];
    EXPECT_EQ(mean.time, three_hours_ago);
    ASSERT_TRUE(mean.outdoor_temperature);
    EXPECT_DOUBLE_EQ(*mean.outdoor_temperature, 12);
    EXPECT_EQ(mean.outdoor_humidity, 81);
    ASSERT_TRUE(mean.wind_direction);
    // remainder() folds the angle to between -180 and 180, so a result just under 360 passes as
    // well as one just over 0.
    EXPECT_NEAR(std::remainder(*mean.wind_direction, 360), 0, 1e-6);
    EXPECT_FALSE(mean.indoor_temperature);
    // The hours around it hold nothing, so a line breaks on both sides.
    EXPECT_FALSE(data_.week_hours[163].outdoor_temperature);
    EXPECT_FALSE(data_.week_hours[165].outdoor_temperature);
}

TEST_F(report_data_test, lows_and_highs_are_those_since_local_midnight_with_their_times) {
    // Covers the fixture's UTC until the test body ends. In UTC the day would begin two hours
    // later and leave out the 3.0 and the first 1.5.
    local_zone zone(central_europe);
    // Local midnight of 2024-06-15 is 22:00 UTC the day before.
    const std::time_t midnight = noon - 14 * hour;
    std::vector<station_reading> rows;
    const std::pair<std::time_t, double> values[] = {
        {midnight - 300, -5.0}, // yesterday: left out
        {midnight, 3.0},
        {midnight + hour, 1.5},
        {midnight + 2 * hour, 1.5}, // the same low again: the first counts
        {midnight + 6 * hour, 19.25},
        {noon, 12.0},
    };
    for (const auto &value : values) {
        station_reading reading = at(value.first);
        reading.outdoor_temperature = value.second;
        reading.indoor_humidity = 40;
        rows.push_back(reading);
    }
    log_.store("home", rows);
    gather();
    const value_extremes &outdoor =
        data_.today[static_cast<std::size_t>(report_value::outdoor_temperature)];
    ASSERT_TRUE(outdoor.low && outdoor.high);
    EXPECT_EQ(outdoor.low->value, 1.5);
    EXPECT_EQ(outdoor.low->time, midnight + hour);
    EXPECT_EQ(outdoor.high->value, 19.25);
    EXPECT_EQ(outdoor.high->time, midnight + 6 * hour);
    const value_extremes &humidity =
        data_.today[static_cast<std::size_t>(report_value::indoor_humidity)];
    ASSERT_TRUE(humidity.low);
    EXPECT_EQ(humidity.low->value, 40);
    // No reading carried a wind chill, so it has no low at all instead of a zero.
    EXPECT_FALSE(data_.today[static_cast<std::size_t>(report_value::windchill)].low);
    ASSERT_TRUE(data_.latest);
    EXPECT_EQ(data_.latest->time, noon);
}

TEST_F(report_data_test, only_the_week_is_read_however_long_the_log) {
    // Sixty days of readings, far more than the week, with 24 slots missing this morning.
    const std::vector<station_reading> month =
        generated_readings(noon - 60 * day, noon, noon - 5 * hour, noon - 3 * hour);
    log_.store("home", month);
    gather();
    std::size_t in_week = 0;
    // Each comparison adds 1 or 0. The week runs from the start of its first hourly slot, 167
    // hours before noon.
    for (const station_reading &reading : month)
        in_week += reading.time >= data_.week_hours.front().time;
    EXPECT_EQ(data_.week_readings, in_week);
    // The week and the hour before it, nothing more.
    EXPECT_LE(static_cast<std::size_t>(log_.visited), in_week + 12);
    EXPECT_EQ(log_.queries, 1);
    // From noon to noon there are 289 slots with both ends; 24 are missing, and one point marks
    // the gap, which gives 266.
    EXPECT_EQ(data_.day.size(), 288u - 24 + 1 + 1);
}

TEST_F(report_data_test, a_failing_log_is_reported) {
    log_.fail = true;
    // Called directly because gather() asserts success. The word looked for comes from the store's
    // own message, which has to reach the caller.
    const store_result result = gather_report_data(log_, "home", noon, data_);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("down"), std::string::npos);
}

} // namespace
