#include "platform/atomic_file.h"

#include "unit/scratch_folder.h"

#include <string>

namespace {

class replacing : public scratch_folder {
  protected:
    static bool replace(const char *path, const std::string &content) {
        return replace_file(path, content.data(), content.size()).ok();
    }
};

TEST_F(replacing, creates_a_missing_file_and_replaces_an_existing_one) {
    EXPECT_TRUE(replace("data.txt", "first\n"));
    EXPECT_EQ(read_text_file("data.txt"), "first\n");
    EXPECT_TRUE(replace("data.txt", "second, longer\n"));
    EXPECT_EQ(read_text_file("data.txt"), "second, longer\n");
    EXPECT_TRUE(replace("data.txt", ""));
    EXPECT_EQ(read_text_file("data.txt"), "");
    EXPECT_EQ(listing(), "data.txt\n");
}

TEST_F(replacing, what_is_no_regular_file_is_left_alone) {
    std::filesystem::create_directory("data.txt");
    EXPECT_FALSE(replace("data.txt", "text\n"));
    EXPECT_TRUE(std::filesystem::is_directory("data.txt"));
    EXPECT_EQ(listing(), "data.txt\n");
}

TEST_F(replacing, a_folder_that_does_not_exist_fails_without_creating_anything) {
    EXPECT_FALSE(replace("missing/data.txt", "text\n"));
    EXPECT_EQ(listing(), "");
}

} // namespace
