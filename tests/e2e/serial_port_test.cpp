// The POSIX serial port against tarnsim on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/open_line.h"
#include "e2e/tarnsim_process.h"
#include "platform/unique_fd.h"
#include "platform/wintarn.h"
#include "sim/station_image.h"
#include "station/protocol.h"

namespace {

using bytes = std::vector<unsigned char>;
using std::chrono::milliseconds;

// A line a child leaves open when it exits, still reachable then, so that
// the leak checker does not count it.
station_handle left_open = nullptr;

// Opens and closes `device` in a child: status and standard output.
child_result open_in_child(const std::string &device) {
    return run_in_child([&] { close_weatherstation(open_weatherstation(device.c_str())); });
}

// An image line putting `data` at `address` as a read returns it: byte k
// holds nibble address + 2k in its low half, address + 2k + 1 in its high.
std::string nibbles_of(int address, const bytes &data) {
    char head[32];
    std::snprintf(head, sizeof head, "nibbles 0x%04X", address);
    std::string line = head;
    for (const unsigned char byte : data) {
        line += ' ';
        line += "0123456789ABCDEF"[byte & 0x0F];
        line += ' ';
        line += "0123456789ABCDEF"[byte >> 4];
    }
    return line + "\n";
}

TEST(serial_port, read_round_trip_through_the_pty) {
    tarnsim_process sim("nibbles 0x346 5 4 1 5\n");
    {
        open_line line(sim.device());
        unsigned char data[2] = {};
        unsigned char command[5] = {};
        ASSERT_EQ(read_safe(line.get(), 0x346, 2, data, command), 2);
        EXPECT_EQ(bytes(data, data + 2), (bytes{0x45, 0x51}));
    }
    ASSERT_EQ(sim.stop(), 0);
    // One try: reset, four address bytes and the count byte went out; the
    // reset answer, five acknowledgements, two data bytes and the checksum
    // came back.
    EXPECT_EQ(sim.log(), "read 0x346 2\nbytes received 6 sent 9\n");
}

// Every byte that a terminal in its default mode would drop, rewrite or act
// on (NUL, INTR, EOF, NL, CR, XON, XOFF, SUSP, QUIT, DEL, 0xFF, ...) comes
// through a 15-byte read unchanged, and so does its checksum.
TEST(serial_port, passes_every_byte_untranslated) {
    const bytes awkward = {0x00, 0x03, 0x04, 0x0A, 0x0D, 0x11, 0x13, 0x1A,
                           0x1C, 0x7F, 0xFF, 0x12, 0x15, 0x17, 0x16};
    tarnsim_process sim(nibbles_of(0x100, awkward));
    open_line line(sim.device());
    unsigned char data[15] = {};
    unsigned char command[5] = {};
    ASSERT_EQ(read_safe(line.get(), 0x100, 15, data, command), 15);
    EXPECT_EQ(bytes(data, data + 15), awkward);
}

TEST(serial_port, write_round_trip_changes_the_station_memory) {
    tarnsim_process sim("nibbles 0x497 5 5\nnibbles 0x016 8\n");
    {
        open_line line(sim.device());
        const unsigned char values[2] = {9, 0};
        const unsigned char bit[1] = {0};
        unsigned char command[4 + 2] = {};
        ASSERT_EQ(write_safe(line.get(), 0x497, 2, write_nibble_base, values, command), 2);
        ASSERT_EQ(write_safe(line.get(), 0x016, 1, set_bit_base, bit, command), 1);

        unsigned char data[1] = {};
        ASSERT_EQ(read_safe(line.get(), 0x497, 1, data, command), 1);
        EXPECT_EQ(data[0], 0x09);
    }
    ASSERT_EQ(sim.stop(), 0);
    EXPECT_EQ(sim.log(), "write 0x497 9 0\nsetbit 0x016 0\nread 0x497 1\n"
                         "bytes received 19 sent 21\n");

    station_model after;
    image_error error;
    ASSERT_TRUE(load_station_image(sim.dump(), after, error))
        << error.line << ": " << error.message;
    EXPECT_EQ(after.nibble(0x497), 9);
    EXPECT_EQ(after.nibble(0x498), 0);
    EXPECT_EQ(after.nibble(0x016), 9);
}

// The station acknowledges an address byte carrying nibble 0 at position 0
// with 0x00: a port that drops NUL bytes would see a time-out here.
TEST(serial_port, delivers_a_nul_byte) {
    tarnsim_process sim("");
    open_line line(sim.device());
    reset_06(line.get());
    const unsigned char first_address_byte = 0x82;
    ASSERT_EQ(write_device(line.get(), &first_address_byte, 1), 1);
    unsigned char answer = 0xAA;
    ASSERT_EQ(read_device(line.get(), &answer, 1), 1);
    EXPECT_EQ(answer, 0x00);
}

TEST(serial_port, silent_read_returns_nothing_after_the_time_out) {
    tarnsim_process sim("", {"--silent"});
    open_line line(sim.device());
    const unsigned char reset = 0x06;
    ASSERT_EQ(write_device(line.get(), &reset, 1), 1);
    unsigned char answer = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_device(line.get(), &answer, 1), 0);
    const auto waited =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 150);
    EXPECT_LE(waited.count(), 400);
}

TEST(serial_port, a_second_opener_is_refused_until_the_first_closes) {
    tarnsim_process sim("");
    {
        open_line line(sim.device());
        const child_result second = open_in_child(sim.device());
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.output, "\nUnable to open serial device");
    }
    const child_result after_close = open_in_child(sim.device());
    EXPECT_EQ(after_close.status, 0);
    EXPECT_EQ(after_close.output, "");
}

// The pty stays open in tarnsim between clients, so the exclusive mark
// (TIOCEXCL) that a client sets outlives the client's close unless the
// client clears it. Root passes over the mark, so only a client that is not
// root shows whether it was cleared.
TEST(serial_port, a_closed_line_can_be_reopened_by_an_ordinary_user) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the pty to another user";
    constexpr uid_t nobody = 65534;
    tarnsim_process sim("");
    ASSERT_EQ(::chown(sim.device().c_str(), nobody, nobody), 0);
    auto open_as_nobody = [&] {
        return run_in_child([&] {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(77);
            close_weatherstation(open_weatherstation(sim.device().c_str()));
        });
    };

    { open_line line(sim.device()); }
    const child_result reopened = open_as_nobody();
    if (reopened.status == 77) GTEST_SKIP() << "cannot change to an ordinary user here";
    EXPECT_EQ(reopened.status, 0) << reopened.output;

    // A client that ends through exit() without closing releases it too.
    const child_result ended = run_in_child([&] {
        left_open = open_weatherstation(sim.device().c_str());
        std::exit(0);
    });
    ASSERT_EQ(ended.status, 0);
    EXPECT_EQ(open_as_nobody().status, 0);

    open_line line(sim.device());
    const child_result refused = open_as_nobody();
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "\nUnable to open serial device");
}

// A client killed with the line open cannot clear its mark; tarnsim clears
// it after a second without traffic, as a real port's last close would.
TEST(serial_port, a_killed_client_does_not_lock_out_ordinary_users) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the pty to another user";
    constexpr uid_t nobody = 65534;
    tarnsim_process sim("");
    ASSERT_EQ(::chown(sim.device().c_str(), nobody, nobody), 0);
    const child_result killed = run_in_child([&] {
        left_open = open_weatherstation(sim.device().c_str());
        ::raise(SIGKILL);
    });
    ASSERT_EQ(killed.status, 128 + SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const child_result reopened = run_in_child([&] {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(77);
        close_weatherstation(open_weatherstation(sim.device().c_str()));
    });
    if (reopened.status == 77) GTEST_SKIP() << "cannot change to an ordinary user here";
    EXPECT_EQ(reopened.status, 0) << reopened.output;
}

TEST(serial_port, bad_device_names_end_with_their_message) {
    temp_folder folder;
    const std::string regular = folder.write("not-a-tty", "keep me\n");
    struct {
        std::string device;
        const char *message;
    } cases[] = {
        {"", "\nUnable to open serial device"},
        {(folder.path() / "absent").string(), "\nUnable to open serial device"},
        {folder.path().string(), "\nUnable to open serial device"},
        {regular, "\nUnable to GetCommState"},
        {"/dev/null", "\nUnable to GetCommState"},
    };
    for (const auto &c : cases) {
        const child_result result = open_in_child(c.device);
        EXPECT_EQ(result.status, 1) << "device '" << c.device << "'";
        EXPECT_EQ(result.output, c.message) << "device '" << c.device << "'";
    }
    EXPECT_EQ(read_text_file(regular), "keep me\n");
}

// The pty stays usable with nobody on it: clients one after another, with
// idle time between them, each get a complete read.
TEST(serial_port, serves_consecutive_clients) {
    tarnsim_process sim("nibbles 0x346 5 4 1 5\n");
    for (int client = 0; client < 4; ++client) {
        const child_result result = run_in_child([&] {
            open_line line(sim.device());
            unsigned char data[2] = {};
            unsigned char command[5] = {};
            if (read_safe(line.get(), 0x346, 2, data, command) == 2)
                std::printf("%02X %02X", data[0], data[1]);
        });
        EXPECT_EQ(result.status, 0) << "client " << client;
        EXPECT_EQ(result.output, "45 51") << "client " << client;
        std::this_thread::sleep_for(milliseconds(200));
    }
    EXPECT_TRUE(sim.running());
}

// tarnsim leaves the slave in the default mode of a fresh tty. A client
// that opens it without setting raw mode gets nothing: the canonical line
// discipline holds the answers back waiting for a line end. The answers of
// this exchange include 0x03, 0x1C and 0x1A, which that discipline turns
// into SIGINT, SIGQUIT and SIGTSTP for the pty's owner, tarnsim itself;
// it must go on serving a proper client afterwards.
TEST(serial_port, a_client_without_raw_mode_fails_and_tarnsim_survives_it) {
    tarnsim_process sim("nibbles 0x346 5 4 1 5\n");
    {
        unique_fd cooked(::open(sim.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        ASSERT_TRUE(cooked);
        // reset (0x02), address nibble 3 at position 0 (0x03), nibble 12 at
        // position 1 (0x1C); again with nibbles 0 (0x00) and 10 (0x1A).
        const bytes sequences[] = {{0x06, 0x8E, 0xB2}, {0x06, 0x82, 0xAA}};
        for (const bytes &sequence : sequences) {
            ASSERT_EQ(::write(cooked.get(), sequence.data(), sequence.size()),
                      static_cast<ssize_t>(sequence.size()));
            pollfd wait{cooked.get(), POLLIN, 0};
            EXPECT_EQ(::poll(&wait, 1, 300), 0) << "an answer got through a cooked line";
        }
    }
    ASSERT_TRUE(sim.running());

    open_line line(sim.device());
    unsigned char data[2] = {};
    unsigned char command[5] = {};
    EXPECT_EQ(read_safe(line.get(), 0x346, 2, data, command), 2);
    EXPECT_EQ(bytes(data, data + 2), (bytes{0x45, 0x51}));
    EXPECT_TRUE(sim.running());
}

// A terminal of the test's own, in the settings a user's terminal has:
// canonical input, echo, signals, output processing, 38400 baud.
class user_terminal : public ::testing::Test {
  protected:
    void SetUp() override {
        master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(master_);
        ASSERT_EQ(::grantpt(master_.get()), 0);
        ASSERT_EQ(::unlockpt(master_.get()), 0);
        name_ = ::ptsname(master_.get());
        // Held open so that the terminal and its settings outlive each opener.
        slave_.reset(::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(slave_);
        termios cooked{};
        ASSERT_EQ(::tcgetattr(slave_.get(), &cooked), 0);
        cooked.c_iflag |= ICRNL | IXON;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        cooked.c_cflag |= HUPCL;
        ::cfsetispeed(&cooked, B38400);
        ::cfsetospeed(&cooked, B38400);
        ASSERT_EQ(::tcsetattr(slave_.get(), TCSANOW, &cooked), 0);
        found_ = settings();
    }

    termios settings() const {
        termios now{};
        ::tcgetattr(slave_.get(), &now);
        return now;
    }

    static bool same(const termios &a, const termios &b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
               a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
               ::cfgetospeed(&a) == ::cfgetospeed(&b) && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
    }

    unique_fd master_, slave_;
    std::string name_;
    termios found_{};
};

TEST_F(user_terminal, is_put_back_as_it_was_at_close_and_at_a_fatal_end) {
    {
        open_line line(name_);
        const termios raw = settings();
        ASSERT_FALSE(same(raw, found_)) << "the open set nothing";
        EXPECT_EQ(::cfgetospeed(&raw), static_cast<speed_t>(B2400));
    }
    EXPECT_TRUE(same(settings(), found_)) << "after close_weatherstation";

    // The fatal ends of the link exit with the device still open.
    const child_result fatal = run_in_child([&] {
        left_open = open_weatherstation(name_.c_str());
        std::exit(fatal_exit_status);
    });
    EXPECT_EQ(fatal.status, fatal_exit_status);
    EXPECT_TRUE(same(settings(), found_)) << "after a fatal end";
}

} // namespace
