// The lock between processes: a second open of the lock file is refused
// while the first holds it, within its bounded wait, and gets it once the
// first lets go (or its holder goes).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/file_lock.h"

namespace {

using namespace std::chrono_literals;

class file_lock_test : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("skytarn-lock-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "spool.lock").string();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path folder_;
    std::string path_;
};

TEST_F(file_lock_test, a_held_lock_is_refused_after_the_wait_and_taken_once_given_up) {
    std::string error;
    file_lock first = lock_file(path_, 0ms, error);
    ASSERT_TRUE(first.held()) << error;

    const auto start = std::chrono::steady_clock::now();
    file_lock second = lock_file(path_, 300ms, error);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(second.held());
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 3s);
    EXPECT_NE(error.find("held by another process"), std::string::npos) << error;

    // Given up while another waits: the waiter gets it.
    std::thread giver([&] {
        std::this_thread::sleep_for(200ms);
        first.release();
    });
    error.clear();
    second = lock_file(path_, 5s, error);
    giver.join();
    EXPECT_TRUE(second.held()) << error;
    EXPECT_FALSE(first.held());

    // Moved, the lock stays held; destroyed, it is free.
    file_lock moved = std::move(second);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(lock_file(path_, 0ms, error).held());
    { file_lock gone = std::move(moved); }
    EXPECT_TRUE(lock_file(path_, 0ms, error).held()) << error;
}

TEST_F(file_lock_test, a_lock_file_that_cannot_be_made_names_the_reason) {
    std::string error;
    const file_lock lock = lock_file((folder_ / "no-such-folder" / "x.lock").string(), 0ms, error);
    EXPECT_FALSE(lock.held());
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

} // namespace
