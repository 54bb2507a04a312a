/*
 * Plays the station's end of the line as a state machine fed one byte at a time. A reset starts
 * address entry, four address bytes fill it, and then one command, or a run of nibble writes, acts
 * on the memory. After a command, or on a byte that does not fit, the machine goes idle and
 * ignores everything up to the next reset. Fault counters run on across resets.
 */
#include "sim/station_model.h"

#include <cstdio>

namespace {

constexpr std::uint8_t reset_command = 0x06;
constexpr std::uint8_t reset_answer = 0x02;
constexpr std::uint8_t stray_byte = 0x55;

// The command byte families: base + 4 * value, value 0..15 (or 1..15 for
// the count byte of a read).
bool in_family(std::uint8_t byte, int base, int lowest, int highest, int *value) {
    const int offset = byte - base;
    // The sign needs its own test because -4 % 4 is also 0. Against base 0x82, 0x8E gives 12 / 4 =
    // 3, while 0xC2 gives 16 and fails the range below.
    if (offset < 0 || offset % 4 != 0) return false;
    *value = offset / 4;
    return *value >= lowest && *value <= highest;
}

} // namespace

station_model::station_model(station_faults faults) : faults_(faults), random_(faults.seed) {}

void station_model::answer_byte(std::uint8_t byte, std::vector<std::uint8_t> &answer) {
    if (faults_.garble_probability > 0.0) {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        if (chance(random_) < faults_.garble_probability) {
            // Starts at 1 because XOR with 0 would leave the byte unchanged.
            std::uniform_int_distribution<int> flip(1, 255);
            byte = static_cast<std::uint8_t>(byte ^ flip(random_));
        }
    }
    answer.push_back(byte);
    ++bytes_sent_;
}

void station_model::receive(std::uint8_t byte, std::vector<std::uint8_t> &answer) {
    ++bytes_received_;
    // A silent station still counts the byte but does not change state.
    if (faults_.silent) return;

    // The reset is not a member of any other command family, so it is
    // understood in every state.
    if (byte == reset_command) {
        ++resets_;
        for (int i = 0; i < faults_.stray_bytes; ++i)
            answer_byte(stray_byte, answer);
        answer_byte(reset_answer, answer);
        state_ = state::address;
        address_position_ = 0;
        address_ = 0;
        return;
    }

    int value = 0;
    switch (state_) {
    case state::idle:
        return;
    case state::address:
        if (!in_family(byte, 0x82, 0, 15, &value)) {
            state_ = state::idle;
            return;
        }
        // Counted at the first valid address byte, so a reset alone does not use up a wrong
        // acknowledgement.
        if (address_position_ == 0) ++transfers_started_;
        {
            // The position goes in the high nibble: value 3 at position 1 is acknowledged with
            // 0x13.
            std::uint8_t ack = static_cast<std::uint8_t>(16 * address_position_ + value);
            // Right acknowledgements end at 0x3F, so flipping 0x40 can never produce another valid
            // one. The address digit is still taken.
            if (address_position_ == 0 && transfers_started_ <= faults_.wrong_ack_transfers)
                ack ^= 0x40;
            answer_byte(ack, answer);
        }
        // Most significant digit first: 0, 3, 4, 6 make 0x0346.
        address_ = (address_ << 4) | value;
        if (++address_position_ == 4) {
            state_ = state::command;
            write_address_ = address_;
        }
        return;
    case state::command:
    case state::writing:
        command_byte(byte, answer);
        return;
    }
}

void station_model::command_byte(std::uint8_t byte, std::vector<std::uint8_t> &answer) {
    int value = 0;
    // Once a write run has begun, only further nibbles are accepted; other commands need a new
    // reset and address.
    if (state_ == state::command && in_family(byte, 0xC2, 1, 15, &value)) {
        answer_byte(static_cast<std::uint8_t>(0x30 + value), answer);
        send_read(value, answer);
        state_ = state::idle;
        return;
    }
    if (in_family(byte, 0x42, 0, 15, &value)) {
        answer_byte(static_cast<std::uint8_t>(0x10 + value), answer);
        // The first nibble of a run opens a record, and later ones extend it.
        if (state_ != state::writing || transfers_.empty() ||
            transfers_.back().kind != transfer_record::write_nibbles) {
            transfers_.push_back({transfer_record::write_nibbles, address_, 0, {}});
        }
        set_nibble(write_address_, value);
        // Wraps from 0xFFFF to 0; address_ keeps the start of the run.
        write_address_ = (write_address_ + 1) & 0xFFFF;
        transfers_.back().count++;
        transfers_.back().items.push_back(static_cast<std::uint8_t>(value));
        state_ = state::writing;
        return;
    }
    if (state_ == state::command && in_family(byte, 0x12, 0, 3, &value)) {
        answer_byte(static_cast<std::uint8_t>(0x04 + value), answer);
        // Bit 2 turns a nibble of 9 into 13.
        set_nibble(address_, nibble(address_) | (1 << value));
        transfers_.push_back({transfer_record::set_bit, address_, 1, {std::uint8_t(value)}});
        state_ = state::idle;
        return;
    }
    if (state_ == state::command && in_family(byte, 0x32, 0, 3, &value)) {
        answer_byte(static_cast<std::uint8_t>(0x0C + value), answer);
        set_nibble(address_, nibble(address_) & ~(1 << value));
        transfers_.push_back({transfer_record::clear_bit, address_, 1, {std::uint8_t(value)}});
        state_ = state::idle;
        return;
    }
    state_ = state::idle;
}

void station_model::send_read(int count, std::vector<std::uint8_t> &answer) {
    transfers_.push_back({transfer_record::read, address_, count, {}});
    ++reads_served_;
    unsigned sum = 0;
    for (int k = 0; k < count; ++k) {
        const int low = nibble(address_ + 2 * k);
        const int high = nibble(address_ + 2 * k + 1);
        // The lower cell holds the low nibble: cells 6, 4 make 0x46.
        const auto byte = static_cast<std::uint8_t>(low | (high << 4));
        sum += byte;
        answer_byte(byte, answer);
    }
    // Summed before any garbling, so a garbled data byte shows up as a mismatch.
    auto checksum = static_cast<std::uint8_t>(sum & 0xFF);
    if (reads_served_ <= faults_.bad_checksum_reads)
        checksum = static_cast<std::uint8_t>(checksum + 1);
    answer_byte(checksum, answer);
}

std::string describe_transfer(const transfer_record &transfer) {
    // Indexed by kind_type, so the order must match that enum.
    static const char *const names[] = {"read", "write", "setbit", "clearbit"};
    char head[32];
    std::snprintf(head, sizeof head, "%s 0x%03X", names[transfer.kind], transfer.address);
    std::string line = head;
    if (transfer.kind == transfer_record::read) {
        line += ' ';
        line += std::to_string(transfer.count);
    } else {
        for (const std::uint8_t item : transfer.items) {
            line += ' ';
            line += std::to_string(item);
        }
    }
    return line;
}
