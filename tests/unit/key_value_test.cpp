/*
 * Checks how a settings file is taken apart: lines are read from a stream, each is split into a
 * key and up to two values, and texts are copied to fixed fields or turned into numbers. Small
 * helpers put the content into a temporary file and collect the lines from either form of the
 * reader, the one that fills a string or the one that fills a bounded array. Tables hold the rules
 * for line ends and separators; separate tests cover the limits, where texts are cut and integers
 * are held to their range.
 */
#include "station/key_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// An anonymous file holding `content`, positioned at its start.
file_handle file_with(const std::string &content) {
    // Writing leaves the position at the end, so without the rewind below a reader would find
    // nothing.
    file_handle file{std::tmpfile()};
    std::fwrite(content.data(), 1, content.size(), file.get());
    std::rewind(file.get());
    return file;
}

std::vector<std::string> whole_lines(const std::string &content) {
    const file_handle file = file_with(content);
    line_reader reader(file.get());
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> bounded_lines(const std::string &content) {
    const file_handle file = file_with(content);
    line_reader reader(file.get());
    std::vector<std::string> lines;
    // One more than the longest line, for the terminating NUL.
    char line[max_line_length + 1];
    while (reader.next(line, sizeof line))
        lines.push_back(line);
    return lines;
}

struct line_case {
    const char *name;
    std::string content;
    std::vector<std::string> lines;
};

using namespace std::string_literals;

// A line end swallows all line ends, blanks and tabs that follow it, so blank lines vanish and
// later lines lose their indentation. Nothing precedes the first line, so its leading blanks stay,
// unless the content starts with a line end.
const line_case line_cases[] = {
    {"lf", "a\nb\n", {"a", "b"}},
    {"crlf", "a\r\nb\r\n", {"a", "b"}},
    {"lone cr", "a\rb\r", {"a", "b"}},
    {"no final line end", "a\nb", {"a", "b"}},
    {"empty file", "", {}},
    {"only line ends", "\n\r\n\n", {}},
    {"blank lines vanish", "a\n\n\r\n \t\nb\n", {"a", "b"}},
    {"later lines lose leading blanks", "a\n   b\n\t\tc\n", {"a", "b", "c"}},
    {"first line keeps leading blanks", "  a\n  b\n", {"  a", "b"}},
    {"leading blank line takes the blanks with it", "\n  a\n", {"a"}},
    {"trailing blanks stay", "a \t\nb", {"a \t", "b"}},
    {"inner blanks stay", "KEY = VALUE\n", {"KEY = VALUE"}},
};

class line_rule : public ::testing::TestWithParam<line_case> {};

// For lines within the bound the two forms must not differ, so one table serves both.
TEST_P(line_rule, both_readers_yield_the_lines) {
    EXPECT_EQ(whole_lines(GetParam().content), GetParam().lines);
    EXPECT_EQ(bounded_lines(GetParam().content), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(key_value, line_rule, ::testing::ValuesIn(line_cases),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so "lone
                             // cr" becomes lone_cr. Names in the table must stay distinct after
                             // this replacement.
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(line_reader, whole_lines_keep_nul_bytes_and_the_bounded_text_ends_at_them) {
    // The s suffix keeps the length of the literal; without it the text would end at the NUL. The
    // bounded form does store the line, but as a C string it reads as "a", and the b behind the
    // NUL must not turn up as a line of its own.
    const std::string content = "a\0b\nc"s;
    EXPECT_EQ(whole_lines(content), (std::vector<std::string>{"a\0b"s, "c"}));
    EXPECT_EQ(bounded_lines(content), (std::vector<std::string>{"a", "c"}));
}

// A line of exactly the maximum length passes uncut. The long one ends in something that looks
// like a setting: if its rest were returned as the next line, it would be taken for a real one, so
// exactly three lines must come back.
TEST(line_reader, bounded_reader_cuts_a_long_line_and_drops_its_rest) {
    const std::string fits(max_line_length, 'x');
    const std::string huge = "KEY=" + std::string(1 << 20, 'y') + "SERIAL_DEVICE=COM9";
    const std::vector<std::string> lines = bounded_lines(fits + "\n" + huge + "\nlast\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], fits);
    EXPECT_EQ(lines[1], huge.substr(0, max_line_length));
    EXPECT_EQ(lines[2], "last");
}

TEST(line_reader, whole_reader_keeps_a_long_line_whole) {
    const std::string huge(1 << 20, 'z');
    EXPECT_EQ(whole_lines(huge + "\r\nnext"), (std::vector<std::string>{huge, "next"}));
}

TEST(line_reader, tiny_bounded_text_holds_what_fits) {
    const file_handle file = file_with("abc\nd\n");
    line_reader reader(file.get());
    // Room for two characters and the NUL: "abc" is read as "ab", and the next call must go on
    // with "d", not with the "c" that was cut off.
    char line[3];
    ASSERT_TRUE(reader.next(line, sizeof line));
    EXPECT_STREQ(line, "ab");
    ASSERT_TRUE(reader.next(line, sizeof line));
    EXPECT_STREQ(line, "d");
    EXPECT_FALSE(reader.next(line, sizeof line));
}

struct split_case {
    std::string line;
    std::string key, value, second_value;
};

// A key ends at a blank, tab or '=', and any run of these separates it from the value. A value
// ends only at white space, so "host.example," keeps its comma, while a comma after the white
// space belongs to the separator before the second value. A line that starts with a separator has
// no key and yields three empty texts.
const split_case split_cases[] = {
    {"KEY=VALUE", "KEY", "VALUE", ""},
    {"KEY = VALUE", "KEY", "VALUE", ""},
    {"KEY\tVALUE", "KEY", "VALUE", ""},
    {"KEY = =\t= VALUE", "KEY", "VALUE", ""},
    {"KEY", "KEY", "", ""},
    {"KEY =", "KEY", "", ""},
    {"KEY=   ", "KEY", "", ""},
    {"=VALUE", "", "", ""},
    {" KEY VALUE", "", "", ""},
    {"\tKEY VALUE", "", "", ""},
    {"KEY VALUE trailing comment here", "KEY", "VALUE", "trailing"},
    {"APRS_SERVER host.example, 14580", "APRS_SERVER", "host.example,", "14580"},
    {"APRS_SERVER host.example , 14580", "APRS_SERVER", "host.example", "14580"},
    {"APRS_SERVER host.example,14580", "APRS_SERVER", "host.example,14580", ""},
    {"K V\t,, W", "K", "V", "W"},
    {"K hostaddr='127.0.0.1'dbname='x'", "K", "hostaddr='127.0.0.1'dbname='x'", ""},
    {"K=a=b", "K", "a=b", ""},
    {"#K V", "#K", "V", ""},
    {"K #V", "K", "#V", ""},
    // White space other than blank and tab ends a value but separates
    // nothing; the value's own scan passes over it in front.
    {"K V\vW", "K", "V", ""},
    {"K =\fV", "K", "V", ""},
    {"K\v=V", "K\v", "V", ""},
};

class split : public ::testing::TestWithParam<split_case> {};

TEST_P(split, takes_key_value_and_second_value) {
    key_value_fields fields;
    // Filling the fields beforehand exposes any that the split leaves untouched when a part is
    // absent. The NUL in the last place keeps such a field a valid string, so the comparison fails
    // cleanly instead of running past the array.
    std::fill(std::begin(fields.key), std::end(fields.key), 'j');
    std::fill(std::begin(fields.value), std::end(fields.value), 'j');
    std::fill(std::begin(fields.second_value), std::end(fields.second_value), 'j');
    fields.key[max_field_length] = fields.value[max_field_length] = '\0';
    fields.second_value[max_field_length] = '\0';
    split_key_value(GetParam().line.c_str(), &fields);
    EXPECT_EQ(fields.key, GetParam().key);
    EXPECT_EQ(fields.value, GetParam().value);
    EXPECT_EQ(fields.second_value, GetParam().second_value);
}

INSTANTIATE_TEST_SUITE_P(key_value, split, ::testing::ValuesIn(split_cases));

// The surplus of each text must be skipped, not just left uncopied; otherwise the rest of the long
// key would be taken for the value.
TEST(split, over_long_texts_are_cut_and_what_follows_them_is_still_found) {
    const std::string long_key(150, 'k'), long_value(500, 'v'), long_second(300, 's');
    key_value_fields fields;
    split_key_value((long_key + "=" + long_value + " " + long_second + " rest").c_str(), &fields);
    EXPECT_EQ(fields.key, long_key.substr(0, max_field_length));
    EXPECT_EQ(fields.value, long_value.substr(0, max_field_length));
    EXPECT_EQ(fields.second_value, long_second.substr(0, max_field_length));
}

TEST(copy_text, cuts_to_the_field_and_terminates) {
    // Four characters and the NUL fit. The second, shorter copy must end after "ab", or the tail
    // of "COM1" would show through.
    char field[5];
    copy_text(field, "COM12345");
    EXPECT_STREQ(field, "COM1");
    copy_text(field, "ab");
    EXPECT_STREQ(field, "ab");
}

// Text after the digits is ignored and text without leading digits gives 0, so "0x1F" stops at the
// x. Beyond the range of int, where atoi is undefined, the result is held to the nearest limit.
TEST(decimal_integer, reads_as_atoi_within_the_int_range) {
    const std::pair<const char *, int> cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"  12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"0x1F", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(decimal_integer(text), value) << text;
}

// As with the integers, trailing text is dropped and no number at all reads as 0, so callers
// cannot tell "warm" from "0". A number too large for double becomes infinity.
TEST(decimal_number, takes_the_longest_leading_number) {
    EXPECT_DOUBLE_EQ(decimal_number("21.5"), 21.5);
    EXPECT_DOUBLE_EQ(decimal_number("-3.25C"), -3.25);
    EXPECT_DOUBLE_EQ(decimal_number("1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(decimal_number("warm"), 0.0);
    EXPECT_TRUE(std::isinf(decimal_number("1e999")));
}

} // namespace
