// The command protocol against the in-memory station, on a virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/memory_line.h"
#include "sim/station_model.h"
#include "station/protocol.h"

namespace {

using bytes = std::vector<unsigned char>;

// The line refers to the station, so the station must be declared first: members are built in this
// order and destroyed in reverse.
struct protocol_fixture : ::testing::Test {
    station_model station;
    memory_line line{station};

    // Each address holds one nibble, so {5, 4, 1, 5} at 0x346 fills 0x346 to 0x349.
    void put_nibbles(int address, std::initializer_list<int> values) {
        for (const int v : values)
            station.set_nibble(address++, v);
    }
};

TEST(protocol_encoding, command_bytes_and_their_acknowledgements) {
    unsigned char address[4];
    // The four hex digits go out highest first, each as 0x82 plus four times the digit: 0x346 is
    // 0, 3, 4, 6 and gives 0x82, 0x8E, 0x92, 0x9A.
    address_encoder(0x346, address);
    EXPECT_EQ(bytes(address, address + 4), (bytes{0x82, 0x8E, 0x92, 0x9A}));
    address_encoder(0x13B0, address);
    EXPECT_EQ(bytes(address, address + 4), (bytes{0x86, 0x8E, 0xAE, 0x82}));

    struct {
        unsigned char byte;
        int position;
        unsigned char ack;
    } acks[] = {
        {0x82, 0, 0x00}, {0x8E, 1, 0x13}, {0x92, 2, 0x24}, {0x9A, 3, 0x36}, {0xBE, 3, 0x3F}};
    // The acknowledgement has the position in its high nibble and the decoded digit in its low
    // one: 0x9A is digit 6, and at position 3 that makes 0x36.
    for (const auto &a : acks)
        EXPECT_EQ(command_check0123(a.byte, a.position), a.ack) << int(a.byte);

    // The count is sent as 0xC2 plus four times the number, so 15 gives 0xFE, the last value of
    // this form that fits in a byte.
    EXPECT_EQ(numberof_encoder(1), 0xC6);
    EXPECT_EQ(numberof_encoder(2), 0xCA);
    EXPECT_EQ(numberof_encoder(15), 0xFE);
    EXPECT_EQ(command_check4(15), 0x3F);

    const unsigned char items[] = {9, 0, 15};
    unsigned char encoded[3];
    // Nibbles to write are encoded as the base 0x42 plus four times the value: 9 becomes 0x66.
    data_encoder(3, write_nibble_base, items, encoded);
    EXPECT_EQ(bytes(encoded, encoded + 3), (bytes{0x66, 0x42, 0x7E}));

    const unsigned char wraps[] = {0x99, 0x99};
    // The checksum is the sum cut to its low byte: 0x99 + 0x99 is 0x132, which leaves 0x32.
    EXPECT_EQ(data_checksum(wraps, 2), 0x32);
    EXPECT_EQ(data_checksum(wraps, 0), 0x00);
}

TEST_F(protocol_fixture, read_follows_the_worked_example_byte_for_byte) {
    put_nibbles(0x346, {5, 4, 1, 5});
    unsigned char data[2] = {};
    unsigned char command[5] = {};
    ASSERT_EQ(read_safe(&line, 0x346, 2, data, command), 2);
    // The nibble at the lower address is the low half of a byte: 5 then 4 read as 0x45, 1 then 5
    // as 0x51.
    EXPECT_EQ(bytes(data, data + 2), (bytes{0x45, 0x51}));
    EXPECT_EQ(bytes(command, command + 5), (bytes{0x82, 0x8E, 0x92, 0x9A, 0xCA}));
    // The line also carries the 0x06 of the reset, which the command buffer leaves out.
    EXPECT_EQ(line.written(), (bytes{0x06, 0x82, 0x8E, 0x92, 0x9A, 0xCA}));
    // A timeout here would mean that the reader waited for more bytes than the station sends.
    EXPECT_EQ(line.timeouts(), 0);
}

TEST_F(protocol_fixture, fifteen_byte_read_at_an_address_past_0xFFF) {
    for (int i = 0; i < 30; ++i)
        station.set_nibble(0x13B0 + i, i % 16);
    unsigned char data[15] = {};
    unsigned char command[5] = {};
    ASSERT_EQ(read_safe(&line, 0x13B0, 15, data, command), 15);
    // Byte k joins nibbles 2k and 2k+1, low one first: k = 1 gives 0x32, and k = 8 gives 0x10
    // because the stored values start again at 0 after 15.
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(data[k], ((2 * k) % 16) | (((2 * k + 1) % 16) << 4)) << k;
    EXPECT_EQ(command[4], 0xFE);
}

TEST_F(protocol_fixture, writes_follow_the_worked_examples) {
    const unsigned char values[] = {9, 0};
    unsigned char command[6] = {};
    ASSERT_EQ(write_safe(&line, 0x497, 2, write_nibble_base, values, command), 2);
    // A write sends no count byte: the items follow the four address bytes directly, so the
    // command buffer needs four bytes plus one per item.
    EXPECT_EQ(line.written(), (bytes{0x06, 0x82, 0x92, 0xA6, 0x9E, 0x66, 0x42}));
    EXPECT_EQ(bytes(command, command + 6), (bytes{0x82, 0x92, 0xA6, 0x9E, 0x66, 0x42}));
    EXPECT_EQ(station.nibble(0x497), 9);
    EXPECT_EQ(station.nibble(0x498), 0);

    // With the bit bases the item is a bit number, not a value. Setting bit 0 turns 0x8 into 0x9
    // and clearing it gives 0x8 again, with bit 3 untouched.
    const unsigned char bit0[] = {0};
    station.set_nibble(0x016, 0x8);
    ASSERT_EQ(write_safe(&line, 0x016, 1, set_bit_base, bit0, command), 1);
    EXPECT_EQ(station.nibble(0x016), 0x9);
    ASSERT_EQ(write_safe(&line, 0x016, 1, clear_bit_base, bit0, command), 1);
    EXPECT_EQ(station.nibble(0x016), 0x8);
    // Each of the two bit writes takes six bytes: the reset, four address bytes and one item, 0x12
    // to set bit 0 and 0x32 to clear it.
    const bytes tail(line.written().end() - 12, line.written().end());
    EXPECT_EQ(tail,
              (bytes{0x06, 0x82, 0x82, 0x86, 0x9A, 0x12, 0x06, 0x82, 0x82, 0x86, 0x9A, 0x32}));
}

TEST_F(protocol_fixture, write_of_48_items_and_of_none) {
    unsigned char items[48];
    // Steps of 7 modulo 16 run through all sixteen values (0, 7, 14, 5 and so on), so neighbours
    // differ and a dropped or shifted item shows.
    for (int i = 0; i < 48; ++i)
        items[i] = static_cast<unsigned char>((i * 7) % 16);
    unsigned char command[4 + 48];
    ASSERT_EQ(write_safe(&line, 0x446, 48, write_nibble_base, items, command), 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(station.nibble(0x446 + i), items[i]) << i;

    const std::size_t before = line.written().size();
    // An empty write is a success with count 0, distinct from the -1 of a failure.
    EXPECT_EQ(write_safe(&line, 0x446, 0, write_nibble_base, items, command), 0);
    EXPECT_EQ(line.written().size() - before, 5u); // the reset and the address phase only
}

// Faults that the retry wrapper must ride out, and what each costs.
struct fault_case {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char *name;
    station_faults faults;
    // Each try begins with one reset, so this is the number of failed tries plus one.
    int resets_expected;
};

class protocol_faults : public ::testing::TestWithParam<fault_case> {};

TEST_P(protocol_faults, read_safe_recovers) {
    station_model station(GetParam().faults);
    memory_line line(station);
    station.set_nibble(0x419, 5);
    station.set_nibble(0x41A, 4);
    unsigned char data[1] = {};
    unsigned char command[5] = {};
    ASSERT_EQ(read_safe(&line, 0x419, 1, data, command), 1);
    EXPECT_EQ(data[0], 0x45);
    EXPECT_EQ(station.resets(), GetParam().resets_expected);
}

station_faults with_wrong_acks(int k) {
    station_faults f;
    f.wrong_ack_transfers = k;
    return f;
}
station_faults with_bad_checksums(int k) {
    station_faults f;
    f.bad_checksum_reads = k;
    return f;
}
station_faults with_strays(int n) {
    station_faults f;
    f.stray_bytes = n;
    return f;
}

// Stray bytes cost no extra try, because the reset skips them while it looks for its answer. With
// 49 spoiled transfers the fiftieth try, the last one allowed, succeeds.
INSTANTIATE_TEST_SUITE_P(
    cases, protocol_faults,
    ::testing::Values(fault_case{"clean", {}, 1}, fault_case{"wrong_ack_3", with_wrong_acks(3), 4},
                      fault_case{"bad_checksum_2", with_bad_checksums(2), 3},
                      fault_case{"stray_bytes_before_answer", with_strays(10), 1},
                      fault_case{"success_at_the_fiftieth_try", with_wrong_acks(49), 50}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(protocol_retries, fifty_failed_tries_give_minus_one) {
    station_model station(with_bad_checksums(50));
    memory_line line(station);
    unsigned char data[3], command[5];
    EXPECT_EQ(read_safe(&line, 0x497, 3, data, command), -1);
    EXPECT_EQ(station.resets(), 50);

    station_model writes(with_wrong_acks(50));
    memory_line write_line(writes);
    const unsigned char items[] = {1};
    EXPECT_EQ(write_safe(&write_line, 0x016, 1, set_bit_base, items, command), -1);
    EXPECT_EQ(writes.resets(), 50);
    // None of the fifty failed tries may have set the bit.
    EXPECT_EQ(writes.nibble(0x016), 0);
}

TEST(protocol_retries, a_failed_write_try_is_sent_again_from_its_first_item) {
    // A station that garbles some answers: every try that fails starts over
    // with the address phase, and the memory ends up exactly as asked.
    station_faults faults;
    faults.garble_probability = 0.08;
    // The fixed seed makes the run repeatable; with a changing one, the fifty tries could now and
    // then run out.
    faults.seed = 7;
    station_model station(faults);
    memory_line line(station);
    unsigned char items[30];
    for (int i = 0; i < 30; ++i)
        items[i] = static_cast<unsigned char>(15 - i % 16);
    unsigned char command[34];
    ASSERT_EQ(write_safe(&line, 0x479, 30, write_nibble_base, items, command), 30);
    // Without this check the test would also pass if no answer had been garbled and no try
    // repeated.
    EXPECT_GT(station.resets(), 1);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(station.nibble(0x479 + i), items[i]) << i;
    // A retry that went on from the item that failed would show up as a transfer at a higher
    // address.
    for (const auto &t : station.transfers())
        EXPECT_EQ(t.address, 0x479);
}

// read_data makes a single try and sends no reset of its own; both are left to its caller.
TEST(protocol_transfer, stops_at_the_first_failure) {
    station_model station;
    memory_line line(station);
    unsigned char data[2], command[5];
    line.fail_writes = true;
    EXPECT_EQ(read_data(&line, 0x346, 2, data, command), -1);
    line.fail_writes = false;
    // Without a reset the station ignores the address bytes: the first
    // missing answer ends the read, nothing more is sent.
    const std::size_t before = line.written().size();
    EXPECT_EQ(read_data(&line, 0x346, 2, data, command), -1);
    EXPECT_EQ(line.written().size() - before, 1u);
}

TEST(protocol_initialize, answers_one_only_when_the_station_answers) {
    station_model station;
    memory_line line(station);
    EXPECT_EQ(initialize(&line), 1);
    // All five bytes go out even though this station answers, so stopping at the first answer
    // would fail here.
    EXPECT_EQ(line.written(), (bytes{0x06, 0x06, 0x06, 0x06, 0x06}));

    station_faults silent;
    silent.silent = true;
    station_model quiet(silent);
    memory_line quiet_line(quiet);
    // A silent station gives 0 here, whereas reset_06 ends the process.
    EXPECT_EQ(initialize(&quiet_line), 0);
}

// ---- Fatal ends, in a child process -------------------------------------

memory_line *fatal_line = nullptr;

// An atexit handler takes no argument, hence the global pointer. It is registered after the static
// station and line are built, so it runs before they are destroyed.
void report_pauses() {
    std::string text = "pauses";
    long sum = 0;
    for (const int p : fatal_line->pauses()) {
        text += ' ' + std::to_string(p);
        sum += p;
    }
    std::fprintf(stderr, "%s\nsum %ld clock %ld\n", text.c_str(), sum, fatal_line->clock_ms());
}

std::string pause_schedule() {
    std::string text = "pauses";
    // The pauses grow by 5 ms from 0 to 495, one for each of the 100 tries, and add up to 24750
    // ms. The clock's other 17500 ms pass outside the pauses, 175 ms per try on average.
    for (int p = 0; p <= 495; p += 5)
        text += ' ' + std::to_string(p);
    return text;
}

TEST(protocol_fatal, silent_station_ends_with_could_not_reset_after_100_tries) {
    EXPECT_EXIT(
        {
            station_faults faults;
            faults.silent = true;
            static station_model station(faults);
            static memory_line line(station);
            fatal_line = &line;
            dup2(STDERR_FILENO, STDOUT_FILENO); // let the death test see stdout
            std::atexit(report_pauses);
            reset_06(&line);
        },
        ::testing::ExitedWithCode(fatal_exit_status),
        "^\nCould not reset\n" + pause_schedule() + "\nsum 24750 clock 42250\n$");
}

// One stray byte more than the bound makes every try fail. Without a bound, a line that never
// falls quiet would keep the reset reading for good.
TEST(protocol_fatal, endless_chatter_counts_as_a_failed_try) {
    EXPECT_EXIT(
        {
            station_faults faults;
            faults.stray_bytes = reset_max_stray_bytes + 1;
            static station_model station(faults);
            static memory_line line(station);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            reset_06(&line);
        },
        ::testing::ExitedWithCode(fatal_exit_status), "^\nCould not reset\n$");
}

// The other side of the same limit: exactly the bound is still skipped within a single try.
TEST(protocol_fatal, chatter_within_the_bound_is_skipped) {
    station_faults faults;
    faults.stray_bytes = reset_max_stray_bytes;
    station_model station(faults);
    memory_line line(station);
    reset_06(&line);
    EXPECT_EQ(station.resets(), 1);
}

TEST(protocol_fatal, error_exits_print_through_perror_with_status_one) {
    // The wildcard stands for the text perror adds from errno, which differs between systems.
    EXPECT_EXIT(read_error_exit(), ::testing::ExitedWithCode(fatal_exit_status),
                "^read_safe\\(\\) error: .*\n$");
    EXPECT_EXIT(write_error_exit(), ::testing::ExitedWithCode(fatal_exit_status),
                "^write_safe\\(\\) error: .*\n$");
    // The 1000 bad checksums outlast the fifty tries of read_safe. Its -1 then ends the process
    // inside station_read, so callers of station_read get no failure to check.
    EXPECT_EXIT(
        {
            station_model station(with_bad_checksums(1000));
            memory_line line(station);
            unsigned char data[2];
            station_read(&line, 0x346, 2, data);
        },
        ::testing::ExitedWithCode(fatal_exit_status), "^read_safe\\(\\) error: ");
}

} // namespace
