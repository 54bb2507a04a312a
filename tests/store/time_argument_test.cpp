// The TIME forms of skytarn export, in a time zone two hours east of UTC
// and in one with daylight saving time.
#include <gtest/gtest.h>

#include <ctime>

#include "cli/time_argument.h"
#include "tests/store/time_zone.h"

namespace {

TEST(time_argument, each_form_in_local_time_and_utc) {
    const in_time_zone zone("XST-2");
    const std::time_t midnight_utc = 1767225600; // 2026-01-01T00:00:00Z
    const struct {
        const char *text;
        std::time_t time;
    } cases[] = {
        {"2026-01-01", midnight_utc - 7200},
        {"2026-01-01T02:00", midnight_utc},
        {"2026-01-01T02:00:30", midnight_utc + 30},
        {"2026-01-01T00:00Z", midnight_utc},
        {"2026-01-01T00:00:59Z", midnight_utc + 59},
        {"2028-02-29T12:00Z", 1835438400},
        // The ends of the four-digit years, and the second before 1970,
        // whose -1 is also the failure of the local time conversion.
        {"0000-01-01T00:00Z", -62167219200},
        {"0000-01-01", -62167219200 - 7200},
        {"9999-12-31T23:59:59Z", 253402300799},
        {"9999-12-31T23:59:59", 253402293599},
        {"1970-01-01T01:59:59", -1},
        {"1969-12-31T23:59:59Z", -1},
    };
    for (const auto &c : cases) {
        const std::optional<std::time_t> time = parse_time_argument(c.text);
        ASSERT_TRUE(time) << c.text;
        EXPECT_EQ(*time, c.time) << c.text;
    }
}

TEST(time_argument, local_midnight_follows_daylight_saving_time) {
    const in_time_zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(parse_time_argument("2026-01-15"), std::optional<std::time_t>(1768431600));
    EXPECT_EQ(parse_time_argument("2026-07-15"), std::optional<std::time_t>(1784066400));
}

TEST(time_argument, refuses_other_text_and_dates_that_do_not_exist) {
    for (const char *text :
         {"", "2026", "2026-1-01", "2026-01-01Z", "2026-01-01 02:00", "2026-01-01T2:00",
          "2026-01-01T02:00:00.5", "2026-04-31", "2027-02-29", "2026-13-01", "2026-01-01T24:00",
          "2026-01-01T23:60Z", "2026-01-01T02:00z", "+026-01-01", "2026-01-01T02:00:00ZZ"})
        EXPECT_FALSE(parse_time_argument(text)) << text;
}

} // namespace
