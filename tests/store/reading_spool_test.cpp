// The spool: readings in and out in time order, a line cut by a crash
// passed over (and not glued to the next), and draining that keeps what
// came after.
#include <gtest/gtest.h>

#include "e2e/tarnsim_process.h"
#include "reading/reading_json.h"
#include "store/reading_spool.h"

namespace {

station_reading reading_at(std::time_t time, double outdoor) {
    station_reading r;
    r.time = time;
    r.outdoor_temperature = outdoor;
    r.forecast = "Cloudy";
    return r;
}

std::vector<std::time_t> times_of(const spool_contents &spool) {
    std::vector<std::time_t> times;
    for (const station_reading &r : spool.readings)
        times.push_back(r.time);
    return times;
}

class reading_spool_test : public ::testing::Test {
  protected:
    temp_folder folder_;
    // Built from folder_, which must therefore stay declared above it.
    std::string path_ = (folder_.path() / spool_file_name).string();
};

TEST_F(reading_spool_test, readings_come_back_whole_in_time_order) {
    // A spool that does not exist yet reads as an empty one.
    EXPECT_TRUE(read_spool(path_).readings.empty());
    std::string error;
    // The lines stand in the file as 300, 100, 200, so the order checked below is made by
    // read_spool.
    for (std::time_t time : {300, 100, 200})
        ASSERT_TRUE(append_to_spool(path_, reading_at(time, -1.5), error)) << error;
    const spool_contents spool = read_spool(path_);
    EXPECT_EQ(times_of(spool), (std::vector<std::time_t>{100, 200, 300}));
    EXPECT_EQ(spool.readings[0], reading_at(100, -1.5));
    EXPECT_EQ(spool.passed_over, 0);
    // The byte count covers the whole file; it is what drop_drained is later given to cut away.
    EXPECT_EQ(spool.bytes, read_text_file(path_).size());
}

TEST_F(reading_spool_test, a_cut_line_is_passed_over_and_the_next_line_stands_whole) {
    const std::string whole = reading_to_json(reading_at(100, 2.0)).dump() + "\n";
    const std::string cut = reading_to_json(reading_at(200, 3.0)).dump().substr(0, 40);
    // One good line, one that is valid JSON with an unusable time, and one cut off at 40
    // characters without a newline. The append must end that cut line first, or the reading for
    // 300 would be glued to it and both lost.
    folder_.write(spool_file_name, whole + "{\"time\":\"garbage\"}\n" + cut);
    std::string error;
    ASSERT_TRUE(append_to_spool(path_, reading_at(300, 4.0), error)) << error;
    const spool_contents spool = read_spool(path_);
    EXPECT_EQ(times_of(spool), (std::vector<std::time_t>{100, 300}));
    EXPECT_EQ(spool.passed_over, 2);
}

TEST_F(reading_spool_test, draining_keeps_the_lines_appended_since_the_spool_was_read) {
    std::string error;
    ASSERT_TRUE(append_to_spool(path_, reading_at(100, 1.0), error));
    // The count taken here covers the line for 100 alone. Dropping that many bytes from the front
    // leaves the line for 200, which came later.
    const spool_contents drained = read_spool(path_);
    ASSERT_TRUE(append_to_spool(path_, reading_at(200, 2.0), error));
    ASSERT_TRUE(drop_drained(path_, drained.bytes, error)) << error;
    EXPECT_EQ(times_of(read_spool(path_)), std::vector<std::time_t>{200});
    ASSERT_TRUE(drop_drained(path_, read_spool(path_).bytes, error)) << error;
    EXPECT_EQ(read_text_file(path_), "");
    // Dropping nothing from a spool that does not exist succeeds.
    EXPECT_TRUE(drop_drained((folder_.path() / "none.jsonl").string(), 0, error));
}

TEST_F(reading_spool_test, an_unwritable_spool_names_the_reason) {
    std::string error;
    // The folder "no" does not exist, and appending does not create it.
    EXPECT_FALSE(
        append_to_spool((folder_.path() / "no" / "spool").string(), reading_at(1, 1), error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

} // namespace
