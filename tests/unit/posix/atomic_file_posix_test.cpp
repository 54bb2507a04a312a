// What replacing a file keeps on POSIX: the old content when a write fails,
// the permission bits, symbolic links and read-only protection; for the
// helper itself and for the save file and the batch file that use it.
#include "fetch/batch_file.h"
#include "platform/atomic_file.h"
#include "fetch/save_file.h"

#include "unit/posix/file_size_limit.h"
#include "unit/scratch_folder.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test sets up files in a scratch folder, has one replaced, directly or through the batch
// file or save file writer, and then checks what is left. Content and mode bits show whether the
// old file survived or was carried over. The folder listing shows whether a temporary file stayed
// behind.
class replacing_posix : public scratch_folder {
  protected:
    static bool replace(const char *path, const std::string &content) {
        return replace_file(path, content.data(), content.size()).ok();
    }

    static mode_t mode_of(const char *path) {
        struct stat status {};
        ::stat(path, &status);
        // The mask drops the file type bits and keeps the permission, set-user-ID, set-group-ID
        // and sticky bits. If stat fails, the zeroed struct yields 0, which matches none of the
        // modes the tests expect.
        return status.st_mode & 07777;
    }

    static bool root() { return ::geteuid() == 0; }
};

TEST_F(replacing_posix, a_failing_write_keeps_the_old_file_and_leaves_no_temporary_file) {
    write_file("data.txt", "old content\n");
    {
        // The limit holds for the whole process, so the old file is written before it starts and
        // the block ends it before the checks. The 4096 bytes of new content cannot fit in 16.
        const file_size_limit limit(16);
        EXPECT_FALSE(replace("data.txt", std::string(4096, 'n')));
    }
    EXPECT_EQ(read_file("data.txt"), "old content\n");
    EXPECT_EQ(listing(), "data.txt\n");
}

TEST_F(replacing_posix, keeps_the_permissions_of_the_old_file) {
    write_file("run.bat", "old\n");
    ::chmod("run.bat", 0751);
    EXPECT_TRUE(replace("run.bat", "new\n"));
    EXPECT_EQ(mode_of("run.bat"), 0751u);
}

TEST_F(replacing_posix, a_symbolic_link_keeps_pointing_at_the_replaced_file) {
    std::filesystem::create_directory("real");
    write_file("real/data.txt", "old\n");
    std::filesystem::create_symlink("real/data.txt", "link.txt");
    EXPECT_TRUE(replace("link.txt", "new\n"));
    EXPECT_TRUE(std::filesystem::is_symlink("link.txt"));
    EXPECT_EQ(read_file("real/data.txt"), "new\n");
    // The listing does not descend into folders: it shows that no temporary file stayed beside the
    // link, but would not show one inside real.
    EXPECT_EQ(listing(), "link.txt\nreal\n");
}

TEST_F(replacing_posix, a_read_only_file_is_not_replaced) {
    if (root()) GTEST_SKIP() << "root may write any file";
    write_file("data.txt", "protected\n");
    ::chmod("data.txt", 0444);
    // A rename needs write permission on the folder only and would succeed over a 0444 file, so
    // the refusal has to come from a check of the file itself.
    EXPECT_FALSE(replace("data.txt", "new\n"));
    EXPECT_EQ(read_file("data.txt"), "protected\n");
    EXPECT_EQ(listing(), "data.txt\n");
}

TEST_F(replacing_posix, a_batch_file_that_cannot_be_replaced_keeps_its_content) {
    // The padding makes the file 8212 bytes long, so a rewritten copy runs past the 1024 byte
    // limit part way.
    const std::string content = "@echo off\nsleep 30\n" + std::string(8192, '#') + "\n";
    write_file(batch_file_name, content);
    {
        const file_size_limit limit(1024);
        EXPECT_EQ(write_inittarn_file(45), 0);
    }
    EXPECT_EQ(read_file(batch_file_name), content);
    EXPECT_EQ(listing(), "inittarn.bat\n");
}

TEST_F(replacing_posix, a_rewritten_batch_file_keeps_its_permissions) {
    write_file(batch_file_name, "sleep 30\n");
    ::chmod(batch_file_name, 0750);
    ASSERT_EQ(write_inittarn_file(45), 1);
    EXPECT_EQ(mode_of(batch_file_name), 0750u);
    EXPECT_EQ(read_file(batch_file_name), "sleep 45\n");
}

TEST_F(replacing_posix, a_read_only_batch_file_keeps_its_content) {
    if (root()) GTEST_SKIP() << "root may write any file";
    write_file(batch_file_name, "sleep 30\n");
    ::chmod(batch_file_name, 0444);
    EXPECT_EQ(write_inittarn_file(45), 0);
    EXPECT_EQ(read_file(batch_file_name), "sleep 30\n");
}

TEST_F(replacing_posix, a_save_file_that_cannot_be_replaced_stays_as_it_was) {
    const std::string old_file = "Date 2024-Mar-05\nTime 14:07:09\nTi 21.4\nUpdateSeconds 300\n";
    write_file(save_file_name, old_file);
    text_buffer values{};
    append_value_lines(values, fetch_values{});
    {
        const file_size_limit limit(64);
        // The old file is 57 bytes and would fit under the limit of 64; the failure rests on the
        // new text being longer.
        EXPECT_FALSE(write_saved_data(0, 0, values, 0, 0, 0).ok());
    }
    EXPECT_EQ(read_file(save_file_name), old_file);
    EXPECT_EQ(listing(), "Measurement Save.txt\n");
}

} // namespace

#include <sys/wait.h>

namespace {

// The PID of a process that has ended.
pid_t ended_process() {
    const pid_t pid = ::fork();
    // _exit keeps the child from running the exit handlers and flushing the output buffers it
    // inherited from the test program.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    // Until waitpid has collected the child, its PID still counts as existing, so the PID may only
    // be used as a dead one from here on.
    return pid;
}

TEST_F(replacing_posix, removes_temporary_files_that_killed_writers_left_behind) {
    const std::string dead = "data.txt.tmp-" + std::to_string(ended_process()) + "-0";
    // The parent process is still running, so its PID marks a file whose writer may be at work.
    const std::string alive = "data.txt.tmp-" + std::to_string(::getppid()) + "-3";
    write_file("data.txt", "old\n");
    write_file(dead, "half of a new fi");
    write_file(alive, "being written");
    write_file("data.txt.tmp-notes", "the user's own");
    write_file("other.txt.tmp-1-0", "another file's");

    ASSERT_TRUE(replace("data.txt", "new\n"));
    EXPECT_EQ(read_file("data.txt"), "new\n");
    // Only the dead writer's file is gone. The notes file has no PID in its name, and the last one
    // belongs to another target.
    EXPECT_EQ(listing(), "data.txt\n" + alive + "\ndata.txt.tmp-notes\nother.txt.tmp-1-0\n");
}

} // namespace
