/*
 * Carries reads and writes of station memory over a serial line as a lock-step dialogue: within a
 * transfer, each command byte must draw its expected answer before the next one goes out. Encoders
 * build the command bytes, check functions predict the answers, and a single transfer stops at the
 * first mismatch. The safe variants put a reset before each try, and the calls on top of them end
 * the process once the tries run out. Nothing is remembered here between calls.
 */
#include "station/protocol.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned char reset_command = 0x06;
constexpr unsigned char reset_answer = 0x02;

// One lock-step exchange: send one command byte, then the station's answer
// must be exactly `expected`.
bool exchange(station_handle handle, unsigned char command, unsigned char expected) {
    if (handle->write(&command, 1) != 1) return false;
    unsigned char answer = 0;
    if (handle->read(&answer, 1) != 1) return false;
    return answer == expected;
}

bool receive_byte(station_handle handle, unsigned char *byte) {
    return handle->read(byte, 1) == 1;
}

// One reset try: true when the station answered 0x02. Stray bytes before
// the answer are skipped, but only so many: a line that never stops
// chattering must not hold the try forever.
bool reset_try(station_handle handle, read_report &report) {
    // Drops input left from an earlier transfer; an old 0x02 among it would pass for the answer to
    // this reset.
    handle->discard_input();
    const unsigned char command = reset_command;
    handle->write(&command, 1); // a lost reset shows as a missing answer
    // The bound is inclusive: 64 stray bytes may still be followed by a good answer, while the
    // 65th ends the try.
    for (int skipped = 0; skipped <= reset_max_stray_bytes; ++skipped) {
        unsigned char answer = 0;
        if (!receive_byte(handle, &answer)) return false;
        if (answer == reset_answer) {
            // Bytes behind the answer would otherwise be read as the acknowledgement of the first
            // address byte.
            handle->discard_input();
            return true;
        }
        ++report.stray_bytes;
    }
    return false;
}

// Adds to the caller's report across all tries, so its counts build up over several resets. The
// pauses grow from 0 to 495 ms, 24.75 seconds in total before the process ends.
void reset_reported(station_handle handle, read_report &report) {
    int pause_ms = 0;
    for (int tries = 0; tries < reset_tries; ++tries) {
        if (reset_try(handle, report)) return;
        ++report.failed_resets;
        handle->pause(pause_ms);
        pause_ms += 5;
    }
    std::puts("\nCould not reset");
    std::fflush(stdout);
    std::exit(fatal_exit_status);
}

bool send_address(station_handle handle, const unsigned char *address_bytes) {
    for (int i = 0; i < 4; ++i)
        if (!exchange(handle, address_bytes[i], command_check0123(address_bytes[i], i)))
            return false;
    return true;
}

// Any base other than the two bit bases is treated as a nibble write.
unsigned char acknowledgement_base(unsigned char encode_base) {
    switch (encode_base) {
    case set_bit_base:
        return 0x04;
    case clear_bit_base:
        return 0x0C;
    default:
        return 0x10;
    }
}

[[noreturn]] void fatal_perror(const char *message) {
    // Standard output goes first so that earlier text is not overtaken by the message on standard
    // error.
    std::fflush(stdout);
    std::perror(message);
    std::exit(fatal_exit_status);
}

} // namespace

// Address 0x4D2 has the nibbles 0, 4, D, 2 and becomes 0x82, 0x92, 0xB6, 0x8A. Bits above the
// lowest sixteen are dropped.
void address_encoder(int address, unsigned char *out) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(0x82 + 4 * ((address >> (12 - 4 * i)) & 0xF));
}

void data_encoder(int count, unsigned char encode_base, const unsigned char *items,
                  unsigned char *out) {
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(encode_base + 4 * items[i]);
}

unsigned char numberof_encoder(int count) {
    return static_cast<unsigned char>(0xC2 + 4 * count);
}

// Undoes the address encoding to recover the nibble: 0xB6 at position 2 gives 32 + 13 = 0x2D.
unsigned char command_check0123(unsigned char address_byte, int position) {
    return static_cast<unsigned char>(16 * position + (address_byte - 0x82) / 4);
}

unsigned char command_check4(int count) {
    return static_cast<unsigned char>(count + 0x30);
}

unsigned char data_checksum(const unsigned char *data, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += data[i];
    return static_cast<unsigned char>(sum & 0xFF);
}

void reset_06(station_handle handle) {
    read_report ignored;
    reset_reported(handle, ignored);
}

int read_data(station_handle handle, int address, int count, unsigned char *data,
              unsigned char *command) {
    address_encoder(address, command);
    command[4] = numberof_encoder(count);

    if (!send_address(handle, command)) return -1;
    if (!exchange(handle, command[4], command_check4(count))) return -1;
    // Bytes land in the caller's buffer before the checksum is known, so after a -1 its contents
    // must not be used.
    for (int k = 0; k < count; ++k)
        if (!receive_byte(handle, &data[k])) return -1;
    unsigned char checksum = 0;
    if (!receive_byte(handle, &checksum) || checksum != data_checksum(data, count)) return -1;
    return count;
}

int write_data(station_handle handle, int address, int count, unsigned char encode_base,
               const unsigned char *items, unsigned char *command) {
    // Checked before anything is sent, because item_commands has room for max_write_items only.
    if (count < 0 || count > max_write_items) return -1;
    const unsigned char ack_base = acknowledgement_base(encode_base);
    unsigned char item_commands[max_write_items];
    address_encoder(address, command);
    data_encoder(count, encode_base, items, item_commands);

    if (!send_address(handle, command)) return -1;
    for (int i = 0; i < count; ++i) {
        // Compared as whole numbers: an item whose acknowledgement would
        // pass 255 can never be acknowledged.
        const int expected = ack_base + items[i];
        // The range test comes first, so such an item's command byte is never sent; items
        // acknowledged before it stay sent. A nibble value 5 goes out as 0x56 and expects 0x15.
        if (expected > 0xFF ||
            !exchange(handle, item_commands[i], static_cast<unsigned char>(expected)))
            return -1;
        command[4 + i] = item_commands[i];
    }
    return count;
}

int read_safe(station_handle handle, int address, int count, unsigned char *data,
              unsigned char *command) {
    return read_safe_reported(handle, address, count, data, command).result;
}

read_report read_safe_reported(station_handle handle, int address, int count, unsigned char *data,
                               unsigned char *command) {
    read_report report;
    for (int tries = 0; tries < transfer_tries; ++tries) {
        // A failed try can stop in the middle of a command, so every try starts from a fresh
        // reset. A reset that fails for good ends the process instead of returning here.
        reset_reported(handle, report);
        if (read_data(handle, address, count, data, command) == count) {
            report.result = count;
            return report;
        }
        ++report.failed_tries;
    }
    return report;
}

int write_safe(station_handle handle, int address, int count, unsigned char encode_base,
               const unsigned char *items, unsigned char *command) {
    for (int tries = 0; tries < transfer_tries; ++tries) {
        reset_06(handle);
        // A retry sends the whole write again from the first item, with the same values to the
        // same address.
        if (write_data(handle, address, count, encode_base, items, command) == count) return count;
    }
    return -1;
}

void read_error_exit() {
    fatal_perror("read_safe() error");
}

void write_error_exit() {
    fatal_perror("write_safe() error");
}

// Sends one, two, one and one reset bytes, waiting for a single answer after each group. A missing
// answer gives 0 at once, but only the value of the last answer is judged.
int initialize(station_handle handle) {
    static const unsigned char reset_twice[2] = {reset_command, reset_command};
    const int writes[4] = {1, 2, 1, 1};
    unsigned char answer = 0;
    for (const int count : writes) {
        handle->write(reset_twice, count);
        if (!receive_byte(handle, &answer)) return 0;
    }
    return answer == reset_answer ? 1 : 0;
}

void station_read(station_handle handle, int address, int count, unsigned char *data) {
    // Four address bytes and the count byte.
    unsigned char command[5];
    if (read_safe(handle, address, count, data, command) != count) read_error_exit();
}

void station_write(station_handle handle, int address, int count, unsigned char encode_base,
                   const unsigned char *items) {
    unsigned char command[4 + max_write_items];
    if (write_safe(handle, address, count, encode_base, items, command) != count)
        write_error_exit();
}
