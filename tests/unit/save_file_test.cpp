/*
 * Checks both directions of the save file: text is read into a saved_record, and measured values
 * are turned into text, written and read back. Most tests give the reader a file and a chosen
 * present time through read_as_file, then compare the record's fields and flags. The present is
 * usually stated as an offset from march_5, the data time in the sample texts, so the age of a
 * file is exact and does not depend on the real clock. The last tests build the value lines in a
 * text_buffer, add dates and settings around them, and cover what happens when the buffer is full.
 */
#include "fetch/save_file.h"

#include "unit/scratch_folder.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using namespace std::string_literals;

// 2024-Mar-05 14:07:09 local time: no zone changes its clock near it.
std::time_t march_5_local() {
    // tm counts years from 1900 and months from 0, so 2 is March.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 9;
    // -1 lets mktime find out whether summer time applies; a fixed 0 or 1 could shift the result
    // by an hour in some zones.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Worked out once before the tests run, so that it can serve as the default present time and as
// the base for every age.
const std::time_t march_5 = march_5_local();

// Adds to the scratch folder a reader with a settable present and one set of sample measurements.
class save_file : public scratch_folder {
  protected:
    // Reads `content` as the save file at the time `now`.
    static saved_record read_as_file(const std::string &content, std::time_t now = march_5) {
        write_file(save_file_name, content);
        saved_record saved;
        // Fills the record with junk first, so a field that the reader neither clears nor sets
        // shows up as a strange value instead of a lucky zero.
        std::memset(&saved, 0x5A, sizeof saved);
        // The reader must return 0 whatever the content is. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        EXPECT_EQ(read_saved_data_at(&saved, now), 0);
        return saved;
    }

    // Several values have more decimals than the file keeps, so the formats must round them: 21.44
    // is written as 21.4, 1.236 as 1.24, while 1013.25 is padded to 1013.250.
    static fetch_values sample_values() {
        fetch_values values{};
        values.ti = 21.44;
        values.to = -3.25;
        values.dp = -6.0;
        values.rhi = 45;
        values.rho = 86;
        values.ws = 2.5;
        values.dir0 = 225.0;
        values.wc = -5.9;
        values.r1h = 0.0;
        values.r24h = 1.236;
        values.rtot = 612.4;
        values.rp = 1013.25;
        std::strcpy(values.tendency, "Rising");
        std::strcpy(values.forecast, "Cloudy");
        return values;
    }
};

// A file as a run writes it, with the data time March 5 14:07:09.
const std::string written_file = "Date 2024-Mar-05\n"
                                 "Time 14:07:09\n"
                                 "WDate 2024-Mar-05\n"
                                 "WTime 14:12:31\n"
                                 "Ti 21.4\n"
                                 "To -3.2\n"
                                 "DP -6.0\n"
                                 "RHi 45\n"
                                 "RHo 86\n"
                                 "WS 2.5\n"
                                 "DIR0 225.0\n"
                                 "WC -5.9\n"
                                 "R1h 0.00\n"
                                 "R24h 1.24\n"
                                 "Rtot 612.40\n"
                                 "RP 1013.250\n"
                                 "Tendency Rising\n"
                                 "Forecast Cloudy\n"
                                 "UpdateBAT 1\n"
                                 "UpdateSeconds 300\n"
                                 "FetchDelay 45\n";

// Covers the twelve values that have a flag. Wind speed and direction have none, so tests check
// those two by their numbers.
void expect_every_value_flag(const saved_record &saved, bool set) {
    const bool flags[] = {saved.ti_set,   saved.to_set, saved.dp_set,       saved.rhi_set,
                          saved.rho_set,  saved.wc_set, saved.r1h_set,      saved.r24h_set,
                          saved.rtot_set, saved.rp_set, saved.tendency_set, saved.forecast_set};
    for (std::size_t i = 0; i < std::size(flags); ++i)
        EXPECT_EQ(flags[i], set) << "flag " << i;
}

TEST_F(save_file, without_a_file_the_record_is_cleared) {
    // Reads an empty file first, and only then is the file removed for the second case. Both must
    // give the same cleared record.
    const saved_record saved = read_as_file("");
    std::filesystem::remove(save_file_name);
    saved_record missing;
    std::memset(&missing, 0x5A, sizeof missing);
    EXPECT_EQ(read_saved_data(&missing), 0);
    // The cast gives both pointers one type, which the braced list needs to be deduced.
    for (const saved_record *record : {&saved, static_cast<const saved_record *>(&missing)}) {
        EXPECT_FALSE(record->date_set);
        EXPECT_FALSE(record->fresh);
        expect_every_value_flag(*record, false);
        EXPECT_EQ(record->ws, 0.0);
        EXPECT_EQ(record->dir0, 0.0);
        EXPECT_EQ(record->update_seconds, 0);
        EXPECT_EQ(record->fetch_delay, 0);
        EXPECT_EQ(record->update_bat, 0);
        EXPECT_STREQ(record->tendency, "");
    }
}

TEST_F(save_file, a_written_file_reads_back_whole_and_fresh) {
    // Ten seconds old against a limit of 300 seconds, so the file is fresh and all flags stay set.
    const saved_record saved = read_as_file(written_file, march_5 + 10);
    EXPECT_TRUE(saved.fresh);
    // The data time comes from the Date and Time lines, not from WDate and WTime, which are more
    // than five minutes later in this file.
    EXPECT_EQ(saved.data_time, march_5);
    EXPECT_STREQ(saved.date_text, "2024-Mar-05");
    EXPECT_STREQ(saved.time_text, "14:07:09");
    expect_every_value_flag(saved, true);
    EXPECT_DOUBLE_EQ(saved.ti, 21.4);
    EXPECT_DOUBLE_EQ(saved.to, -3.2);
    EXPECT_DOUBLE_EQ(saved.dp, -6.0);
    EXPECT_EQ(saved.rhi, 45);
    EXPECT_EQ(saved.rho, 86);
    EXPECT_DOUBLE_EQ(saved.ws, 2.5);
    EXPECT_DOUBLE_EQ(saved.dir0, 225.0);
    EXPECT_DOUBLE_EQ(saved.wc, -5.9);
    EXPECT_DOUBLE_EQ(saved.r1h, 0.0);
    EXPECT_DOUBLE_EQ(saved.r24h, 1.24);
    EXPECT_DOUBLE_EQ(saved.rtot, 612.4);
    EXPECT_DOUBLE_EQ(saved.rp, 1013.25);
    EXPECT_STREQ(saved.tendency, "Rising");
    EXPECT_STREQ(saved.forecast, "Cloudy");
    EXPECT_EQ(saved.update_bat, 1);
    EXPECT_EQ(saved.update_seconds, 300);
    EXPECT_EQ(saved.fetch_delay, 45);
}

TEST_F(save_file, windows_line_ends_read_alike) {
    std::string crlf;
    // Both branches must be std::string, hence the s suffix on the two-character line end.
    for (char c : written_file)
        crlf += c == '\n' ? "\r\n"s : std::string(1, c);
    const saved_record saved = read_as_file(crlf, march_5);
    EXPECT_TRUE(saved.fresh);
    // A carriage return left on the line would show up at the end of these texts.
    EXPECT_STREQ(saved.time_text, "14:07:09");
    EXPECT_STREQ(saved.forecast, "Cloudy");
    EXPECT_EQ(saved.fetch_delay, 45);
}

// One row gives a limit and an age. A negative age means that the data time lies ahead of the
// present.
struct age_case {
    const char *name;
    const char *update_seconds_line; // empty: no such line
    long age;                        // now - data time
    bool fresh;
};

// A file is fresh while its age lies from -60 up to the limit, both ends included. A missing
// UpdateSeconds line counts as a limit of 0: age 0 is fresh and age 1 is stale. With a limit of -1
// even age 0 is over it.
const age_case age_cases[] = {
    {"age_equal_to_limit_is_fresh", "UpdateSeconds 60\n", 60, true},
    {"one_second_more_is_stale", "UpdateSeconds 60\n", 61, false},
    {"without_limit_same_second_is_fresh", "", 0, true},
    {"without_limit_a_second_is_stale", "", 1, false},
    {"a_minute_ahead_is_fresh", "UpdateSeconds 0\n", -60, true},
    {"more_than_a_minute_ahead_is_stale", "UpdateSeconds 300\n", -61, false},
    {"the_repeated_autumn_hour_is_stale", "UpdateSeconds 300\n", -3600, false},
    {"a_year_ahead_is_stale", "UpdateSeconds 86400\n", -366L * 86400, false},
    {"negative_limit_makes_now_stale", "UpdateSeconds -1\n", 0, false},
    {"negative_limit_and_older_is_stale", "UpdateSeconds -1\n", 3600, false},
    {"large_limit", "UpdateSeconds 86400\n", 86400, true},
};

// Joins the fixture with the parameter, so each row runs as a separate test in its own fixture.
class save_file_age : public save_file, public ::testing::WithParamInterface<age_case> {};

TEST_P(save_file_age, decides_freshness_and_ages_the_values) {
    const saved_record saved =
        read_as_file("Date 2024-Mar-05\nTime 14:07:09\n"s + GetParam().update_seconds_line +
                         "Ti 20.5\nWS 3.5\nDIR0 90\nTendency Steady\n"
                         "Forecast Sunny\nUpdateBAT 1\nFetchDelay 30\n",
                     march_5 + GetParam().age);
    EXPECT_EQ(saved.fresh, GetParam().fresh);
    // The data time is filled in for stale files too, as the age is worked out from it.
    EXPECT_EQ(saved.data_time, march_5);
    // Staleness takes away the flags only: the number 20.5 stays in the record, so a reader of the
    // record has to look at the flag first.
    EXPECT_EQ(saved.ti_set, GetParam().fresh);
    EXPECT_EQ(saved.tendency_set, GetParam().fresh);
    EXPECT_EQ(saved.forecast_set, GetParam().fresh);
    // A stale file still hands on the wind and the settings.
    EXPECT_DOUBLE_EQ(saved.ti, 20.5);
    EXPECT_DOUBLE_EQ(saved.ws, 3.5);
    EXPECT_DOUBLE_EQ(saved.dir0, 90.0);
    EXPECT_EQ(saved.update_bat, 1);
    EXPECT_EQ(saved.fetch_delay, 30);
}

// The row's name becomes the test's name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(save_file, save_file_age, ::testing::ValuesIn(age_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(save_file, a_stale_file_clears_all_twelve_value_flags) {
    // One second beyond the limit of 300 written in the file.
    const saved_record saved = read_as_file(written_file, march_5 + 301);
    EXPECT_FALSE(saved.fresh);
    expect_every_value_flag(saved, false);
    EXPECT_EQ(saved.update_seconds, 300);
}

TEST_F(save_file, without_date_or_time_every_value_is_kept_whatever_its_age) {
    // An age needs both Date and Time. With one or neither the file is not called fresh, yet its
    // flags stay set, unlike those of a file known to be too old.
    for (const char *dated : {"Date 2001-Jan-01\n", "Time 00:00:00\n", ""}) {
        const saved_record saved =
            read_as_file(std::string(dated) + "Ti 1.5\nRHi 40\nRP 990.5\n"
                                              "Tendency Falling\nForecast Rainy\n");
        EXPECT_FALSE(saved.fresh) << dated;
        EXPECT_TRUE(saved.ti_set && saved.rhi_set && saved.rp_set) << dated;
        EXPECT_TRUE(saved.tendency_set && saved.forecast_set) << dated;
    }
}

TEST_F(save_file, an_unreadable_date_or_time_makes_the_file_stale) {
    // Covers month names in the wrong case, in full and unknown, wrong separators, and missing
    // parts of the date or the time.
    const std::pair<const char *, const char *> cases[] = {
        {"2024-mar-05", "14:07:09"}, {"2024-March-05", "14:07:09"}, {"2024/Mar/05", "14:07:09"},
        {"2024-Mar", "14:07:09"},    {"-Mar-05", "14:07:09"},       {"2024-Mar-05", "14:07"},
        {"2024-Mar-05", "14-07-09"}, {"2024-Xyz-05", "14:07:09"},
    };
    for (const auto &[date, time] : cases) {
        // The huge limit matters: convert_time reports failure as -1, and taken as a time that
        // would make the data about 1.71 billion seconds old, which is within 2 billion. The file
        // is stale only if the failure is treated as one.
        const saved_record saved =
            read_as_file("Date "s + date + "\nTime " + time + "\nUpdateSeconds 2000000000\nTi 3\n");
        EXPECT_FALSE(saved.fresh) << date << " " << time;
        EXPECT_FALSE(saved.ti_set) << date << " " << time;
    }
}

TEST_F(save_file, lines_that_do_not_count) {
    // Keys count only at the start of a line and in their exact case, so " WS", "ti", "Dp" and
    // "dir0" are passed over. WDate and WTime do not stand in for Date and Time, and a key without
    // a value sets no flag.
    const saved_record saved = read_as_file(" WS 4\nti 1\nDp 2\ndir0 3\nWDate 2024-Mar-05\n"
                                            "WTime 1:2:3\nTi\nRHi =\nColour blue\n= 5\n");
    expect_every_value_flag(saved, false);
    EXPECT_FALSE(saved.date_set);
    EXPECT_FALSE(saved.time_set);
    EXPECT_EQ(saved.dir0, 0.0);
    EXPECT_EQ(saved.ws, 0.0);
}

TEST_F(save_file, values_convert_like_the_c_library_and_later_lines_win) {
    const saved_record saved =
        read_as_file("Ti warm\nTo 1e999\nDP -7.5C\nRHi 55%\nRHo -2147483649\nWC 3\nWC 4\n"
                     "UpdateSeconds 99999999999\nFetchDelay x\n");
    // Text that is no number still sets the flag and converts to 0, so the flag means that the
    // line was there, not that its value was good.
    EXPECT_TRUE(saved.ti_set);
    EXPECT_EQ(saved.ti, 0.0);
    EXPECT_TRUE(std::isinf(saved.to));
    // A number is read as far as it goes and the rest is ignored, here the C and below the percent
    // sign.
    EXPECT_DOUBLE_EQ(saved.dp, -7.5);
    EXPECT_EQ(saved.rhi, 55);
    // Whole numbers outside the range of int stop at its nearest end instead of wrapping:
    // -2147483649 is one below INT_MIN.
    EXPECT_EQ(saved.rho, INT_MIN);
    EXPECT_DOUBLE_EQ(saved.wc, 4.0);
    EXPECT_EQ(saved.update_seconds, INT_MAX);
    EXPECT_EQ(saved.fetch_delay, 0);
}

TEST_F(save_file, over_long_texts_are_cut_to_their_fields) {
    const std::string long_word(500, 'w');
    const saved_record saved =
        read_as_file("Date " + long_word + "\nTime " + long_word + "\nTendency " + long_word +
                     "\nForecast " + long_word + "\nFetchDelay 7\n");
    // 11 characters are just enough for a date such as 2024-Mar-05, and 8 for a time such as
    // 14:07:09.
    EXPECT_EQ(saved.date_text, long_word.substr(0, 11));
    EXPECT_EQ(saved.time_text, long_word.substr(0, 8));
    EXPECT_EQ(saved.tendency, long_word.substr(0, 10));
    EXPECT_EQ(saved.forecast, long_word.substr(0, 10));
    // The rest of a long line must be skipped, or the lines after it would be lost.
    EXPECT_EQ(saved.fetch_delay, 7);
    // Both texts are present but are no date and time, so the file is stale.
    EXPECT_FALSE(saved.fresh);
}

TEST_F(save_file, a_megabyte_line_does_not_hide_the_lines_after_it) {
    // The value is 1048576 digits long. The first FetchDelay has no line end before it and so
    // belongs to the Ti line; the second is on its own line and gives the 8.
    const saved_record saved =
        read_as_file("Ti " + std::string(1 << 20, '9') + "FetchDelay 5\nFetchDelay 8\n");
    EXPECT_TRUE(saved.ti_set);
    EXPECT_EQ(saved.fetch_delay, 8);
}

TEST_F(save_file, convert_time_reads_local_time_and_rolls_over) {
    EXPECT_EQ(convert_time("2024-Mar-05", "14:07:09"), march_5);
    // Leading zeros are optional.
    EXPECT_EQ(convert_time("2024-Mar-5", "14:7:9"), march_5);
    // Hours beyond 23 carry into the next day: hour 38 of March 4 is hour 14 of March 5. The line
    // below carries across the end of a year.
    EXPECT_EQ(convert_time("2024-Mar-04", "38:07:09"), march_5);
    EXPECT_EQ(convert_time("2024-Dec-31", "25:00:00"), convert_time("2025-Jan-01", "01:00:00"));
}

TEST_F(save_file, convert_time_fails_on_what_does_not_split_or_name_a_month) {
    // Each pair fails for one reason: too few parts, a month name that does not match exactly, or
    // parts with no digits in them.
    const std::pair<const char *, const char *> cases[] = {
        {"2024-Mar", "12:00:00"},    {"", "12:00:00"},
        {"2024-Mar-05", ""},         {"2024-Mar-05", "12:00"},
        {"2024-MAR-05", "12:00:00"}, {"2024-Mar.-05", "12:00:00"},
        {"2024--05", "12:00:00"},    {"2024-Mar-05", "::"},
    };
    for (const auto &[date, time] : cases)
        EXPECT_EQ(convert_time(date, time), static_cast<std::time_t>(-1)) << date << " " << time;
}

TEST_F(save_file, convert_time_reads_back_every_month_as_written) {
    for (int month = 0; month < 12; ++month) {
        std::tm local{};
        local.tm_year = 2023 - 1900;
        local.tm_mon = month;
        // Day 28 exists in every month, so no date rolls over into the next one.
        local.tm_mday = 28;
        local.tm_hour = 23;
        local.tm_min = 59;
        local.tm_sec = 58;
        local.tm_isdst = -1;
        const std::time_t when = std::mktime(&local);
        char lines[date_lines_size];
        format_date_lines(lines, data_time_format, when);
        char date[16], time[16];
        // The widths of 15 leave room for the terminator in the 16 bytes. The check is an ASSERT
        // because the two texts hold nothing usable unless both were read.
        ASSERT_EQ(std::sscanf(lines, "Date %15s\nTime %15s", date, time), 2) << lines;
        EXPECT_EQ(convert_time(date, time), when) << lines;
    }
}

TEST_F(save_file, value_lines_have_the_written_formats) {
    // Must start zeroed, since lines are appended at the current length.
    text_buffer text{};
    EXPECT_TRUE(append_value_lines(text, sample_values()));
    EXPECT_STREQ(text.text, "Ti 21.4\nTo -3.2\nDP -6.0\nRHi 45\nRHo 86\nWS 2.5\nDIR0 225.0\n"
                            "WC -5.9\nR1h 0.00\nR24h 1.24\nRtot 612.40\nRP 1013.250\n"
                            "Tendency Rising\nForecast Cloudy\n");
    // The length leaves out the terminator and has to match the text, because the next append
    // continues from it.
    EXPECT_EQ(text.length, std::strlen(text.text));
}

TEST_F(save_file, content_is_dates_then_values_then_settings) {
    text_buffer values{};
    append_value_lines(values, sample_values());
    // 322 seconds are 5 minutes 22, so the write time becomes 14:12:31. The last three arguments
    // are the settings, in the order of their lines.
    const std::string content = save_file_content(march_5, march_5 + 322, values, 1, 300, 45);
    EXPECT_EQ(content, "Date 2024-Mar-05\nTime 14:07:09\nWDate 2024-Mar-05\nWTime 14:12:31\n"s +
                           values.text + "UpdateBAT 1\nUpdateSeconds 300\nFetchDelay 45\n");
}

TEST_F(save_file, what_is_written_is_read_back) {
    text_buffer values{};
    append_value_lines(values, sample_values());
    ASSERT_TRUE(write_saved_data(march_5, march_5 + 5, values, 0, 120, -3).ok());
    // The save file must be the only thing left in the folder, so any helper file used while
    // writing has to be gone.
    EXPECT_EQ(listing(), "Measurement Save.txt\n");
    saved_record saved;
    // Read exactly at the limit of 120 seconds, the last moment at which the file is fresh.
    read_saved_data_at(&saved, march_5 + 120);
    EXPECT_TRUE(saved.fresh);
    EXPECT_EQ(saved.data_time, march_5);
    expect_every_value_flag(saved, true);
    EXPECT_DOUBLE_EQ(saved.r24h, 1.24);
    EXPECT_STREQ(saved.tendency, "Rising");
    EXPECT_EQ(saved.update_bat, 0);
    EXPECT_EQ(saved.update_seconds, 120);
    EXPECT_EQ(saved.fetch_delay, -3);
}

TEST_F(save_file, huge_values_leave_out_whole_lines_but_never_the_settings) {
    fetch_values values = sample_values();
    // The largest double prints with 309 digits before the point, so these ten lines take over
    // 3000 characters and cannot all fit.
    values.ti = values.to = values.dp = values.ws = values.dir0 = -DBL_MAX;
    values.wc = values.r1h = values.r24h = values.rtot = values.rp = DBL_MAX;
    text_buffer text{};
    EXPECT_FALSE(append_value_lines(text, values));
    EXPECT_LT(text.length, text_buffer_size);
    EXPECT_EQ(text.length, std::strlen(text.text));
    ASSERT_GT(text.length, 0u);
    // Ending in a line end shows that no line was cut in the middle.
    EXPECT_EQ(text.text[text.length - 1], '\n');
    // These short lines come last, so adding must go on after a long line was refused.
    EXPECT_NE(std::strstr(text.text, "Tendency Rising\nForecast Cloudy\n"), nullptr);

    ASSERT_TRUE(write_saved_data(march_5, march_5, text, 1, 600, 20).ok());
    saved_record saved;
    read_saved_data_at(&saved, march_5);
    EXPECT_TRUE(saved.fresh);
    // The settings are added outside the value buffer, so a full buffer cannot push them out.
    // Losing UpdateSeconds would also change how the file's age is judged.
    EXPECT_EQ(saved.update_bat, 1);
    EXPECT_EQ(saved.update_seconds, 600);
    EXPECT_EQ(saved.fetch_delay, 20);
    EXPECT_EQ(saved.rhi, 45);
}

TEST(text_buffer, a_line_that_does_not_fit_whole_is_left_out) {
    text_buffer text{};
    // Leaves ten bytes: nine for characters and one for the terminator.
    const std::string filler(text_buffer_size - 10, 'f');
    ASSERT_TRUE(append_line(text, "%s", filler.c_str()));
    EXPECT_FALSE(append_line(text, "%s\n", "ten chars")); // 10 characters, 9 free
    // A refused line must leave both the length and the text as they were.
    EXPECT_EQ(text.length, filler.size());
    EXPECT_EQ(text.text, filler);
    EXPECT_TRUE(append_line(text, "%s\n", "8 chars")); // fits exactly
    // Seven characters and a line end were added to size - 10, which leaves room for one more
    // character beside the terminator.
    EXPECT_EQ(text.length, text_buffer_size - 2);
    EXPECT_TRUE(append_line(text, "x"));
    EXPECT_FALSE(append_line(text, "y"));
    EXPECT_EQ(text.length, text_buffer_size - 1);
    // The last byte is kept for the terminator, so a full buffer is still a proper string.
    EXPECT_EQ(text.text[text_buffer_size - 1], '\0');
}

} // namespace
