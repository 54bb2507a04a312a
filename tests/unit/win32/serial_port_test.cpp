// The Win32 serial port's set-up failures. A working port (a pseudo-terminal
// mapped to COM1 under wine, the station simulator on it) is exercised by
// tools/windows-check.sh, end to end.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <io.h>

#include "platform/wintarn.h"

namespace {

// Death tests see the child's standard error; the set-up messages go to
// standard output.
void stdout_to_stderr() {
    std::fflush(stdout);
    ::_dup2(2, 1);
}

// A plain file in the temporary folder, removed afterwards.
class plain_file : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("skytarn-port-" + std::to_string(::GetCurrentProcessId()) + ".txt"))
                    .string();
        std::ofstream(path_) << "not a serial port\n";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string path_;
};

TEST(win32_serial_port, an_absent_port_ends_the_process_before_anything_else) {
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            open_weatherstation("COM231");
            std::fprintf(stderr, "opened");
        },
        ::testing::ExitedWithCode(fatal_exit_status), "^\nUnable to open serial device$");
}

TEST_F(plain_file, a_device_that_is_no_serial_port_fails_at_get_comm_state) {
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            open_weatherstation(path_.c_str());
        },
        ::testing::ExitedWithCode(fatal_exit_status), "^\nUnable to GetCommState$");
}

TEST_F(plain_file, a_device_held_open_elsewhere_cannot_be_opened) {
    // Share mode 0: while any other handle is open, CreateFileA must fail
    // before the line is touched (GetCommState would fail on a file).
    EXPECT_EXIT(
        {
            HANDLE other =
                ::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
            if (other == INVALID_HANDLE_VALUE) std::_Exit(99);
            stdout_to_stderr();
            open_weatherstation(path_.c_str());
        },
        ::testing::ExitedWithCode(fatal_exit_status), "^\nUnable to open serial device$");
}

} // namespace
