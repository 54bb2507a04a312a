#include "fetch/batch_file.h"

#include "unit/scratch_folder.h"

#include <string>

namespace {

using namespace std::string_literals;

using batch_file = scratch_folder;

TEST_F(batch_file, without_a_batch_file_nothing_is_created) {
    EXPECT_EQ(read_inittarn_file(), 1);
    EXPECT_EQ(write_inittarn_file(45), 0);
    EXPECT_EQ(listing(), "");
}

struct rewrite_case {
    const char *name;
    std::string content;
    int delay;
    std::string rewritten;
};

const std::string long_line(5000, 'l');

const rewrite_case rewrite_cases[] = {
    {"sleep_line_gets_the_delay", "sleep 30\n", 45, "sleep 45\n"},
    {"everything_after_sleep_is_dropped", "sleep 30 > nul\n", 45, "sleep 45\n"},
    {"sleep_inside_a_word", "nosleep x\n", 45, "nosleep 45\n"},
    {"cut_after_the_first_sleep", "sleepsleep 9\n", 10, "sleep 10\n"},
    {"sleep_without_delay", "call sleep\n", 5, "call sleep 5\n"},
    {"capitals_are_no_sleep_line", "SLEEP 30\n", 45, "SLEEP 30\n"},
    {"every_sleep_line", "@echo off\n:loop\nfetchtarn\nsleep 30\nupload\nsleep 60\ngoto loop\n", 90,
     "@echo off\n:loop\nfetchtarn\nsleep 90\nupload\nsleep 90\ngoto loop\n"},
    {"empty_file", "", 45, ""},
    {"line_rule_applies", "  @echo off\n\n\n   fetchtarn\n\t\tsleep 30\n  \n", 45,
     "  @echo off\nfetchtarn\nsleep 45\n"},
    {"windows_line_ends_become_lf", "@echo off\r\n\r\nfetchtarn\r\nsleep 30\r\n", 45,
     "@echo off\nfetchtarn\nsleep 45\n"},
    {"missing_final_line_end", "fetchtarn\nsleep 30", 45, "fetchtarn\nsleep 45\n"},
    {"zero_delay", "sleep 30\n", 0, "sleep 0\n"},
    {"negative_delay", "sleep 30\n", -5, "sleep -5\n"},
    {"long_lines_are_kept_whole", long_line + "\n" + long_line + "sleep 30 " + long_line + "\n", 45,
     long_line + "\n" + long_line + "sleep 45\n"},
    {"nul_bytes_are_kept", "echo a\0b\nsleep\0 30\n"s, 7, "echo a\0b\nsleep 7\n"s},
};

class batch_rewrite : public batch_file, public ::testing::WithParamInterface<rewrite_case> {};

TEST_P(batch_rewrite, rewrites_the_sleep_lines) {
    write_file(batch_file_name, GetParam().content);
    EXPECT_EQ(write_inittarn_file(GetParam().delay), 1);
    EXPECT_EQ(read_text_file(batch_file_name), GetParam().rewritten);
    EXPECT_EQ(listing(), "inittarn.bat\n");
}

INSTANTIATE_TEST_SUITE_P(batch_file, batch_rewrite, ::testing::ValuesIn(rewrite_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(batch_file, a_file_of_many_lines_is_kept_whole) {
    std::string content, rewritten;
    for (int i = 0; i < 2000; ++i) {
        content += "echo line " + std::to_string(i) + "\nsleep 1\n";
        rewritten += "echo line " + std::to_string(i) + "\nsleep 3\n";
    }
    write_file(batch_file_name, content);
    EXPECT_EQ(write_inittarn_file(3), 1);
    EXPECT_EQ(read_text_file(batch_file_name), rewritten);
}

TEST_F(batch_file, a_second_rewrite_changes_only_the_delay) {
    write_file(batch_file_name, "\t@echo off\r\n  fetchtarn > o.txt\r\nsleep 30\r\n");
    ASSERT_EQ(write_inittarn_file(45), 1);
    const std::string first = read_text_file(batch_file_name);
    ASSERT_EQ(write_inittarn_file(45), 1);
    EXPECT_EQ(read_text_file(batch_file_name), first);
    ASSERT_EQ(write_inittarn_file(20), 1);
    EXPECT_EQ(read_text_file(batch_file_name), "\t@echo off\nfetchtarn > o.txt\nsleep 20\n");
}

TEST_F(batch_file, a_folder_in_the_batch_files_place_is_left_alone) {
    std::filesystem::create_directory(batch_file_name);
    EXPECT_EQ(write_inittarn_file(45), 0);
    EXPECT_TRUE(std::filesystem::is_directory(batch_file_name));
}

struct scan_case {
    const char *name;
    std::string content;
    int result;
};

std::string many_lines_then(const std::string &last) {
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += "rem line " + std::to_string(i) + "\n";
    return content + last;
}

const scan_case scan_cases[] = {
    {"empty_file", "", 0},
    {"no_marker", "@echo off\nfetchtarn\nsleep 30\n", 0},
    {"marker_line", "fetchtarn > o.txt\nsleep 30\n", 1},
    {"marker_after_many_lines", many_lines_then("type o.txt\n"), 1},
    {"marker_without_final_line_end", many_lines_then("copy o.txt backup"), 1},
    {"marker_is_case_sensitive", "fetchtarn > O.TXT\n", 0},
    {"marker_needs_its_dot", "fetchtarn > o_txt\n", 0},
    {"marker_deep_in_a_long_line", std::string(4000, 'x') + "o.txt\n", 1},
    {"marker_split_by_a_line_end", "o.\r\ntxt\n", 0},
};

class batch_scan : public batch_file, public ::testing::WithParamInterface<scan_case> {};

TEST_P(batch_scan, looks_for_the_marker_and_never_changes_the_file) {
    write_file(batch_file_name, GetParam().content);
    EXPECT_EQ(read_inittarn_file(), GetParam().result);
    EXPECT_EQ(read_file(batch_file_name), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(batch_file, batch_scan, ::testing::ValuesIn(scan_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
