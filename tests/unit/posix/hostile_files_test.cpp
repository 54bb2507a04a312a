// The run's files when what stands under their names is hostile: a symbolic
// link planted by another user, a FIFO, a device, a file far too large. None
// may hang a reader, feed it without end or be written through.
#include "fetch/batch_file.h"
#include "fetch/fetch_run.h"
#include "fetch/save_file.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "station/config.h"

#include "support/finishes_within.h"
#include "unit/scratch_folder.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The user ID of "nobody", or -1 when there is none.
long nobody_uid() {
    const passwd *entry = ::getpwnam("nobody");
    return entry ? static_cast<long>(entry->pw_uid) : -1;
}

class hostile_files : public scratch_folder {
  protected:
    // Only root can give a file or a link away to another user.
    static bool can_give_away() { return ::geteuid() == 0 && nobody_uid() >= 0; }

    // Makes `name` a symbolic link to `target` owned by "nobody": the link
    // another user who may write to the folder would plant.
    static void plant_foreign_link(const char *target, const char *name) {
        fs::create_symlink(target, name);
        ASSERT_EQ(::lchown(name, static_cast<uid_t>(nobody_uid()), static_cast<gid_t>(-1)), 0);
    }

    static bool replace(const char *path, const std::string &content, replace_status *status) {
        const replace_result result = replace_file(path, content.data(), content.size());
        *status = result.status;
        return result.ok();
    }
};

TEST_F(hostile_files, a_link_of_another_user_is_neither_followed_nor_replaced) {
    if (!can_give_away()) GTEST_SKIP() << "needs root and a user \"nobody\" to own the link";
    write_file("target.txt", "the other file\n");
    plant_foreign_link("target.txt", "data.txt");
    replace_status status;
    EXPECT_FALSE(replace("data.txt", "new\n", &status));
    EXPECT_EQ(status, replace_status::foreign_link);
    EXPECT_EQ(fs::read_symlink("data.txt"), "target.txt");
    EXPECT_EQ(read_file("target.txt"), "the other file\n");
    EXPECT_EQ(open_regular_file("data.txt", link_rule::own_or_root).status,
              open_status::foreign_link);
    EXPECT_TRUE(is_foreign_link("data.txt"));
    // The configuration, a file the user names, may be reached by any link.
    EXPECT_EQ(open_regular_file("data.txt", link_rule::any_owner).status, open_status::opened);
    EXPECT_EQ(listing(), "data.txt\ntarget.txt\n");
}

TEST_F(hostile_files, every_link_of_a_chain_is_checked) {
    if (!can_give_away()) GTEST_SKIP() << "needs root and a user \"nobody\" to own the link";
    write_file("target.txt", "the other file\n");
    plant_foreign_link("target.txt", "middle.txt");
    fs::create_symlink("middle.txt", "data.txt"); // the user's own link
    replace_status status;
    EXPECT_FALSE(replace("data.txt", "new\n", &status));
    EXPECT_EQ(status, replace_status::foreign_link);
    EXPECT_EQ(read_file("target.txt"), "the other file\n");
    EXPECT_EQ(fs::read_symlink("middle.txt"), "target.txt");
}

TEST_F(hostile_files, the_save_file_and_batch_file_behind_a_foreign_link_are_left_alone) {
    if (!can_give_away()) GTEST_SKIP() << "needs root and a user \"nobody\" to own the link";
    write_file("target.txt", "Date 2024-Mar-05\nTime 14:07:09\nTi 1.0\nUpdateSeconds 999999999\n"
                             "sleep 30\n");
    plant_foreign_link("target.txt", save_file_name);
    plant_foreign_link("target.txt", batch_file_name);

    saved_record saved;
    read_saved_data(&saved);
    EXPECT_FALSE(saved.ti_set) << "read through the link";
    EXPECT_FALSE(write_saved_data(0, 0, text_buffer{}, 0, 0, 0).ok());
    EXPECT_EQ(read_inittarn_file(), 1);
    EXPECT_EQ(write_inittarn_file(45), 0);
    saved.update_bat = 1;
    saved.fetch_delay = 45;
    EXPECT_EQ(keep_batch_file_in_step(&saved), batch_step::foreign_link);
    EXPECT_EQ(saved.update_bat, 1);
    EXPECT_EQ(read_file("target.txt"), "Date 2024-Mar-05\nTime 14:07:09\nTi 1.0\n"
                                       "UpdateSeconds 999999999\nsleep 30\n");
}

TEST_F(hostile_files, a_root_run_keeps_the_owner_and_mode_of_another_users_file) {
    if (!can_give_away()) GTEST_SKIP() << "needs root and a user \"nobody\" to own the file";
    write_file("data.txt", "old\n");
    ASSERT_EQ(::chown("data.txt", static_cast<uid_t>(nobody_uid()), static_cast<gid_t>(-1)), 0);
    ::chmod("data.txt", 0640);
    replace_status status;
    ASSERT_TRUE(replace("data.txt", "new\n", &status));
    struct stat after {};
    ASSERT_EQ(::stat("data.txt", &after), 0);
    EXPECT_EQ(static_cast<long>(after.st_uid), nobody_uid());
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file("data.txt"), "new\n");
}

// What each reader does with a special file under its name: nothing, at once.
struct special_file_case {
    const char *name;
    void (*make)(const char *path); // puts the special file at `path`
};

const special_file_case special_files[] = {
    {"fifo", [](const char *path) { ::mkfifo(path, 0600); }},
    {"dev_zero", [](const char *path) { fs::create_symlink("/dev/zero", path); }},
    {"folder", [](const char *path) { fs::create_directory(path); }},
};

class special_file : public hostile_files,
                     public ::testing::WithParamInterface<special_file_case> {};

TEST_P(special_file, is_neither_read_nor_replaced_and_nothing_waits) {
    for (const char *name : {save_file_name, batch_file_name, "skytarn.conf"})
        GetParam().make(name);
    EXPECT_EQ(open_regular_file(save_file_name, link_rule::own_or_root).status,
              open_status::not_regular_file);
    EXPECT_TRUE(finishes_within(std::chrono::seconds(5), [] {
        saved_record saved;
        read_saved_data(&saved);
        config_record config;
        get_configuration(&config, "skytarn.conf");
        if (read_inittarn_file() != 1 || write_inittarn_file(45) != 0) ::_exit(1);
    }));
    replace_status status;
    EXPECT_FALSE(replace(save_file_name, "new\n", &status));
    EXPECT_EQ(status, replace_status::not_regular_file);
}

INSTANTIATE_TEST_SUITE_P(hostile_files, special_file, ::testing::ValuesIn(special_files),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(hostile_files, a_batch_file_over_a_mebibyte_is_left_alone) {
    const std::string huge = "sleep 30\n" + std::string(max_batch_file_size, 'x') + "\n";
    write_file(batch_file_name, huge);
    EXPECT_EQ(
        open_regular_file(batch_file_name, link_rule::own_or_root, max_batch_file_size).status,
        open_status::too_large);
    saved_record saved{};
    saved.update_bat = 1;
    saved.fetch_delay = 45;
    EXPECT_EQ(keep_batch_file_in_step(&saved), batch_step::too_large);
    EXPECT_EQ(write_inittarn_file(45), 0);
    EXPECT_EQ(read_file(batch_file_name), huge);

    // One of exactly the limit is still a batch file.
    write_file(batch_file_name, "sleep 30\n" + std::string(max_batch_file_size - 10, 'x') + "\n");
    EXPECT_EQ(keep_batch_file_in_step(&saved), batch_step::kept_in_step);
    EXPECT_EQ(saved.update_bat, 0);
    EXPECT_EQ(read_file(batch_file_name).substr(0, 9), "sleep 45\n");
}

} // namespace
