// The text of skytarn's lines: numbers, station times and history records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cli/format.h"

namespace {

TEST(cli_format, numbers) {
    struct {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {-3.1, 1, "-3.1"},
        {8.26, 1, "8.3"},
        {1013.5, 3, "1013.500"},
        {0.3632, 3, "0.363"},
        {2.03937, 2, "2.04"},
        {0.0, 2, "0.00"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_number(c.value, c.decimals), c.text) << c.value;

    // Far past any station figure the text is cut to no fixed width, and
    // nothing overruns.
    const std::string huge = format_number(1e300, 3);
    EXPECT_NE(huge.find("e+300"), std::string::npos) << huge;
    EXPECT_EQ(format_number(std::numeric_limits<double>::infinity(), 1), "inf");
}

TEST(cli_format, station_times) {
    EXPECT_EQ(format_time({45, 21, 1, 7, 2006}), "2006-07-01 21:45");
    EXPECT_EQ(format_time({59, 23, 31, 12, 2026}), "2026-12-31 23:59");
    // An all-zero timestamp code.
    EXPECT_EQ(format_time({0, 0, 0, 0, 2000}), "2000-00-00 00:00");
    // Nibbles above 9 make fields of three digits; they are shown whole.
    EXPECT_EQ(format_time({165, 165, 165, 165, 2165}), "2165-165-165 165:165");
    // No field can overrun the text, whatever it holds.
    const std::string extreme =
        format_time({-2147483647 - 1, 2147483647, 2147483647, -2147483647 - 1, 2147483647});
    EXPECT_EQ(extreme, "2147483647--2147483648-2147483647 2147483647:-2147483648");
}

TEST(cli_format, history_record_line) {
    history_values values{21.5, 5.2, 1013.5, 45, 80, 1.036, 3.4, 225.0, 1.9, 4.15};
    EXPECT_EQ(history_record_line(3, values),
              "Record 3 Ti 21.5 To 5.2 P 1013.500 RHi 45 RHo 80 R 1.04 WS 3.4 DIR 225.0 "
              "DP 1.9 WC 4.2");
    values.dewpoint = std::nan("");
    values.temperature_outdoor = -12.26;
    EXPECT_EQ(history_record_line(174, values),
              "Record 174 Ti 21.5 To -12.3 P 1013.500 RHi 45 RHo 80 R 1.04 WS 3.4 DIR 225.0 "
              "DP nan WC 4.2");
}

} // namespace
