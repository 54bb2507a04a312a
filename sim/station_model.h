// A weather station as the host sees it through its serial line: a memory of
// 4-bit cells and the lock-step command protocol that reads and writes it.
//
// The model answers each byte it receives at once with the station's answer
// bytes. It is driven byte by byte, so the same model serves the unit tests
// (through memory_line, on a virtual clock) and tarnsim (over a pty).
//
// Faults it can inject, each on its own: total silence; a wrong
// acknowledgement in the first K transfers; stray bytes before every 0x02;
// a wrong checksum in the first K reads; and a seeded probability of
// garbling any answer byte.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct station_faults {
    bool silent = false;
    int wrong_ack_transfers = 0;
    int stray_bytes = 0;
    int bad_checksum_reads = 0;
    double garble_probability = 0.0;
    std::uint32_t seed = 1;
};

// One transfer the station served, as its log shows it.
struct transfer_record {
    enum kind_type { read, write_nibbles, set_bit, clear_bit };
    kind_type kind;
    int address;
    int count;                       // bytes read, or items written
    std::vector<std::uint8_t> items; // nibble values or bit numbers written
};

class station_model {
  public:
    static constexpr int memory_size = 0x10000;

    explicit station_model(station_faults faults = {});

    int nibble(int address) const { return memory_[address & 0xFFFF]; }
    void set_nibble(int address, int value) { memory_[address & 0xFFFF] = value & 0x0F; }
    const std::array<std::uint8_t, memory_size> &memory() const { return memory_; }

    // Takes one byte from the host and appends the station's answer (none,
    // one or several bytes) to `answer`.
    void receive(std::uint8_t byte, std::vector<std::uint8_t> &answer);

    const std::vector<transfer_record> &transfers() const { return transfers_; }
    void clear_transfers() { transfers_.clear(); }

    long bytes_received() const { return bytes_received_; }
    long bytes_sent() const { return bytes_sent_; }
    int resets() const { return resets_; }

    station_faults &faults() { return faults_; }

  private:
    enum class state { idle, address, command, writing };

    void answer_byte(std::uint8_t byte, std::vector<std::uint8_t> &answer);
    void command_byte(std::uint8_t byte, std::vector<std::uint8_t> &answer);
    void send_read(int count, std::vector<std::uint8_t> &answer);

    std::array<std::uint8_t, memory_size> memory_{};
    station_faults faults_;
    std::mt19937 random_;
    state state_ = state::idle;
    int address_position_ = 0;
    int address_ = 0;
    int write_address_ = 0;
    int transfers_started_ = 0;
    int reads_served_ = 0;
    long bytes_received_ = 0;
    long bytes_sent_ = 0;
    int resets_ = 0;
    std::vector<transfer_record> transfers_;
};

// One line of the station's transfer log, e.g. "read 0x346 2" or
// "write 0x497 9 0" or "setbit 0x016 0".
std::string describe_transfer(const transfer_record &transfer);
