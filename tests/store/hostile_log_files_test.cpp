// The weather log's files in a shared working folder, as a root run meets
// them: a symbolic link that another user planted under the name of the
// spool, its lock, the refused file, the SQLite file or the report folder,
// and a FIFO, a device or a folder in place of the spool. None may be
// written through, hang the run or be read without end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/tarnsim_process.h"
#include "reading/reading_json.h"
#include "report/report_page.h"
#include "store/reading_spool.h"
#include "store/sqlite_store.h"
#include "support/finishes_within.h"

namespace {

namespace fs = std::filesystem;

long nobody_uid() {
    const passwd *entry = ::getpwnam("nobody");
    return entry ? static_cast<long>(entry->pw_uid) : -1;
}

// Only root can give a link away to another user.
bool can_give_away() {
    return ::geteuid() == 0 && nobody_uid() >= 0;
}

// Makes `name` a symbolic link to `target` owned by "nobody".
void plant_foreign_link(const fs::path &target, const fs::path &name) {
    fs::create_symlink(target, name);
    ASSERT_EQ(::lchown(name.c_str(), static_cast<uid_t>(nobody_uid()), static_cast<gid_t>(-1)), 0);
}

station_reading reading_at(std::time_t time) {
    station_reading r;
    r.time = time;
    r.outdoor_temperature = 4.5;
    return r;
}

class hostile_log_files : public ::testing::Test {
  protected:
    fs::path in_work(const char *name) const { return work_.path() / name; }
    fs::path outside(const char *name) const { return elsewhere_.path() / name; }

    temp_folder work_;      // the shared working folder
    temp_folder elsewhere_; // where the planted links point
};

// Each file the log writes in the working folder, behind a link of another
// user to a file that exists and to one that does not yet: the file the
// link names is neither written nor created, and the link stays.
TEST_F(hostile_log_files, no_file_of_the_log_is_written_through_a_foreign_link) {
    if (!can_give_away()) GTEST_SKIP() << "needs root and a user \"nobody\" to own the link";
    const std::string precious = "root:x:0:0::/root:/bin/sh\n";
    const struct {
        const char *what;
        std::function<bool(const std::string &)> write; // true when the write went ahead
    } cases[] = {
        {"the spool or the refused file",
         [](const std::string &path) {
             std::string error;
             const bool done = append_to_spool(path, reading_at(100), error);
             EXPECT_TRUE(done || error.find("symbolic link") != std::string::npos) << error;
             return done;
         }},
        {"the spool's lock",
         [](const std::string &path) {
             std::string error;
             const file_lock lock = lock_file(path, std::chrono::milliseconds(50), error);
             return lock.held();
         }},
        {"the SQLite file",
         [](const std::string &path) {
             std::string error;
             const bool opened = open_sqlite_store(path, error) != nullptr;
             EXPECT_TRUE(opened || error.find("symbolic link") != std::string::npos) << error;
             return opened;
         }},
    };
    int n = 0;
    for (const auto &c : cases) {
        for (const bool target_exists : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (target_exists ? ", to a file" : ", to no file"));
            const fs::path name = in_work(("file" + std::to_string(n)).c_str());
            const fs::path target = outside(("target" + std::to_string(n++)).c_str());
            if (target_exists) elsewhere_.write(target.filename().string(), precious);
            plant_foreign_link(target, name);
            EXPECT_FALSE(c.write(name.string()));
            EXPECT_TRUE(fs::is_symlink(name));
            EXPECT_EQ(fs::read_symlink(name), target);
            if (target_exists)
                EXPECT_EQ(read_text_file(target.string()), precious);
            else
                EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        }
    }
}

TEST_F(hostile_log_files, the_spool_behind_a_foreign_link_is_neither_read_nor_replaced) {
    if (!can_give_away()) GTEST_SKIP() << "needs root and a user \"nobody\" to own the link";
    const std::string line = reading_to_json(reading_at(100)).dump() + "\n";
    elsewhere_.write("secret", line);
    plant_foreign_link(outside("secret"), in_work(spool_file_name));
    const spool_contents spool = read_spool(in_work(spool_file_name).string());
    EXPECT_TRUE(spool.readings.empty());
    EXPECT_EQ(spool.bytes, 0u);
    EXPECT_NE(spool.left_alone.find("symbolic link"), std::string::npos) << spool.left_alone;
    std::string error;
    EXPECT_FALSE(drop_drained(in_work(spool_file_name).string(), line.size(), error));
    EXPECT_EQ(read_text_file(outside("secret").string()), line);
}

// What stands under the spool's name instead of a file: each is left alone
// at once, never waited on, read without end or taken whole into memory.
TEST_F(hostile_log_files, a_spool_that_is_no_plain_file_is_left_alone_at_once) {
    const std::string spool = in_work(spool_file_name).string();
    const struct {
        const char *what;
        std::function<void()> make;
        const char *why;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(spool.c_str(), 0600), 0); }, "not a regular file"},
        {"/dev/zero", [&] { fs::create_symlink("/dev/zero", spool); }, "not a regular file"},
        {"a folder", [&] { fs::create_directory(spool); }, "not a regular file"},
        {"a file past the limit",
         [&] {
             work_.write(spool_file_name, "");
             fs::resize_file(spool, spool_size_limit + 1);
         },
         "larger than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_TRUE(finishes_within(std::chrono::seconds(5), [&] {
            const spool_contents read = read_spool(spool);
            std::string lock_error, append_error;
            const file_lock lock = lock_spool(spool, lock_error);
            if (!read.readings.empty() || read.left_alone.find(c.why) == std::string::npos ||
                !lock.held())
                ::_exit(1);
        })) << "read_spool waited, spun, or read what it should leave alone";
        if (std::string(c.what) != "a file past the limit") {
            std::string error;
            EXPECT_TRUE(finishes_within(std::chrono::seconds(5), [&] {
                if (append_to_spool(spool, reading_at(100), error)) ::_exit(1);
            })) << "append_to_spool waited on it or wrote into it";
        }
        std::error_code ignored;
        fs::remove_all(spool, ignored);
    }
}

TEST_F(hostile_log_files, a_lock_file_that_is_no_plain_file_is_refused_at_once) {
    const std::string lock_path = spool_lock_path(in_work(spool_file_name).string());
    ASSERT_EQ(::mkfifo(lock_path.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(lock_file(lock_path, std::chrono::milliseconds(50), error).held());
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(hostile_log_files, a_report_folder_behind_a_foreign_link_is_left_alone) {
    if (!can_give_away()) GTEST_SKIP() << "needs root and a user \"nobody\" to own the link";
    elsewhere_.write("chart.js", "// the library\n");
    fs::create_directory(outside("www"));
    for (const char *folder : {"report", "report/inner"}) {
        SCOPED_TRACE(folder);
        plant_foreign_link(outside("www"), in_work("report"));
        if (std::string(folder) == "report/inner") fs::create_directory(outside("www") / "inner");
        std::string error;
        EXPECT_FALSE(write_report(in_work(folder).string(), "<html></html>\n",
                                  outside("chart.js").string(), error));
        EXPECT_NE(error.find("symbolic link of another user"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(outside("www") / "index.html"));
        EXPECT_FALSE(fs::exists(outside("www") / "inner" / "index.html"));
        fs::remove(in_work("report"));
    }
    // The user's own link is followed.
    fs::create_symlink(outside("www"), in_work("report"));
    std::string error;
    EXPECT_TRUE(write_report(in_work("report").string(), "<html></html>\n",
                             outside("chart.js").string(), error))
        << error;
    EXPECT_EQ(read_text_file((outside("www") / "index.html").string()), "<html></html>\n");
}

} // namespace
