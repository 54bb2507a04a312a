// The CWOP state file: the last packet's time, kept across runs, and the
// five-minute rule over it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "upload/cwop_state.h"

#include <stdlib.h>

namespace {

// Checks the state file and the interval rule separately: the fixture's tests write and read the
// file in a fresh temporary folder, while the last test passes times straight to within_interval
// and touches no file. A time that was recorded must read back the same, and a missing or
// malformed file must read as no time.
class cwop_state : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string, and it
        // names the real folder only after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skytarn-cwop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = (folder_ / cwop_state_file).string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void write(const std::string &text) { std::ofstream(path_, std::ios::binary) << text; }

    std::filesystem::path folder_;
    std::string path_;
};

TEST_F(cwop_state, records_the_time_and_reads_it_back_replacing_the_file_whole) {
    EXPECT_FALSE(read_last_sent(path_.c_str())) << "no file yet";
    ASSERT_TRUE(record_last_sent(path_.c_str(), 1797927300).ok());
    EXPECT_EQ(read_last_sent(path_.c_str()), std::optional<std::time_t>(1797927300));
    ASSERT_TRUE(record_last_sent(path_.c_str(), 1797927600).ok());
    EXPECT_EQ(read_last_sent(path_.c_str()), std::optional<std::time_t>(1797927600));
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().filename(), cwop_state_file) << "no temporary file left";
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(cwop_state, a_file_that_holds_no_time_holds_nothing_back) {
    // Each text breaks the form in its own way: an empty file, no time, a word for the time,
    // another key, and text after the number.
    for (const char *text : {"", "last_sent\n", "last_sent soon\n", "sent 1797927300\n",
                             "last_sent 1797927300 and more\n"}) {
        write(text);
        EXPECT_FALSE(read_last_sent(path_.c_str())) << text;
    }
}

TEST_F(cwop_state, a_folder_that_takes_no_file_fails_the_record) {
    // The folder "gone" is never created, so the write has nowhere to go and its cause must reach
    // the caller in result.error.
    const std::string missing = (folder_ / "gone" / cwop_state_file).string();
    const replace_result result = record_last_sent(missing.c_str(), 1797927300);
    EXPECT_EQ(result.status, replace_status::failed);
    EXPECT_EQ(result.error, ENOENT);
}

TEST(CwopInterval, FiveMinutesCountedInTheMinutesThePacketsState) {
    // This lies on a whole minute, so the offsets below show their minutes directly. Offsets 58
    // and 301 are only 243 seconds apart but fall in minutes 0 and 5, so the interval is over; 1
    // and 299 fall in minutes 0 and 4 and are still within it.
    constexpr std::time_t ten = 1797930000; // 2026-12-22 09:00:00 UTC
    const struct {
        std::time_t last;
        std::time_t time;
        bool within;
    } cases[] = {
        {ten, ten, true},
        {ten, ten + 299, true},
        {ten, ten + 300, false},
        {ten + 58, ten + 301, false}, // 09:00:58 then 09:05:01: minutes 00 and 05
        {ten + 1, ten + 299, true},
        {ten + 120, ten, true},  // the clock went back two minutes
        {ten + 600, ten, false}, // ten minutes: no longer holds back
    };
    for (const auto &c : cases)
        EXPECT_EQ(within_interval(c.last, c.time), c.within) << c.last - ten << " " << c.time - ten;
}

} // namespace
