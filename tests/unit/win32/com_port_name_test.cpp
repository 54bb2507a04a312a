// The name a configured serial device is opened under on Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/com_port_name.h"

namespace {

// Runs com_port_path over a table of device names and compares the path it writes, then gives it
// buffers that just fit, fall short or have size zero. In the table, COM followed by digits gains
// a prefix and keeps its letter case, while other text, the empty name included, comes back
// unchanged.
struct name_case {
    const char *device;
    const char *opened_as;
};

const name_case name_cases[] = {
    {"COM1", "\\\\.\\COM1"},
    {"COM9", "\\\\.\\COM9"},
    {"COM10", "\\\\.\\COM10"},
    {"COM256", "\\\\.\\COM256"},
    {"com12", "\\\\.\\com12"},
    {"Com3", "\\\\.\\Com3"},
    // Not a bare COMn: used as written.
    {"\\\\.\\COM10", "\\\\.\\COM10"},
    {"COM", "COM"},
    {"COM1:", "COM1:"},
    {"COM 1", "COM 1"},
    {"COMX", "COMX"},
    {"XCOM1", "XCOM1"},
    {"LPT1", "LPT1"},
    {"C:\\station\\port", "C:\\station\\port"},
    {"/dev/ttyS0", "/dev/ttyS0"},
    {"", ""},
};

TEST(com_port_name, bare_com_ports_go_through_the_device_namespace) {
    for (const name_case &c : name_cases) {
        char path[max_com_path];
        ASSERT_TRUE(com_port_path(c.device, path, sizeof path)) << c.device;
        EXPECT_STREQ(path, c.opened_as) << c.device;
    }
}

TEST(com_port_name, a_name_that_does_not_fit_is_refused_whole) {
    // "\\.\COM10" is 9 characters: it needs 10 bytes.
    char path[10];
    std::memset(path, 'x', sizeof path);
    ASSERT_TRUE(com_port_path("COM10", path, sizeof path));
    EXPECT_STREQ(path, "\\\\.\\COM10");

    // The path for COM100 has 10 characters and needs 11 bytes, one more than there are. The
    // refill leaves no terminator in the buffer, so the empty string must come from the refusing
    // call.
    std::memset(path, 'x', sizeof path);
    EXPECT_FALSE(com_port_path("COM100", path, sizeof path));
    EXPECT_STREQ(path, "");

    // A name used as written needs its terminator too, so max_com_path letters are one too many.
    const std::string long_name(max_com_path, 'a');
    char long_path[max_com_path];
    EXPECT_FALSE(com_port_path(long_name.c_str(), long_path, sizeof long_path));
    EXPECT_STREQ(long_path, "");
    EXPECT_FALSE(com_port_path("COM1", long_path, 0));
}

} // namespace
