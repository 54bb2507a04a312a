// Replacing a file that another program holds open, as an editor, a virus
// scanner or a backup does: waited for within a bounded time, then reported.
#include "platform/atomic_file.h"

#include "unit/scratch_folder.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

class held_open : public scratch_folder {
  protected:
    // Opens `name` as such a program does: others may read and write it, but
    // not delete or rename over it.
    static HANDLE hold(const char *name) {
        return ::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    static replace_result replace(const char *name, const std::string &content) {
        return replace_file(name, content.data(), content.size());
    }
};

TEST_F(held_open, a_file_held_throughout_is_left_alone_and_reported) {
    write_file("data.txt", "old\n");
    const HANDLE holder = hold("data.txt");
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const auto start = clock_type::now();
    const replace_result result = replace("data.txt", "new\n");
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
    ::CloseHandle(holder);
    EXPECT_EQ(result.status, replace_status::held_open);
    EXPECT_GE(waited, held_open_retry_ms - 100);
    EXPECT_LT(waited, held_open_retry_ms + 2000);
    EXPECT_EQ(read_file("data.txt"), "old\n");
    EXPECT_EQ(listing(), "data.txt\n");
}

TEST_F(held_open, a_file_let_go_within_the_limit_is_replaced) {
    write_file("data.txt", "old\n");
    const HANDLE holder = hold("data.txt");
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread release([holder] {
        ::Sleep(300);
        ::CloseHandle(holder);
    });
    const replace_result result = replace("data.txt", "new\n");
    release.join();
    EXPECT_EQ(result.status, replace_status::replaced) << describe(result);
    EXPECT_EQ(read_text_file("data.txt"), "new\n");
    EXPECT_EQ(listing(), "data.txt\n");
}

} // namespace
