// Laying values into the in-memory station and looking at what it holds
// afterwards: nibble lists at addresses, the codes' digit layouts, whole-memory
// comparisons and the station's transfer log as text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sim/memory_line.h"
#include "sim/station_model.h"
#include "station/timestamp.h"

namespace station_test {

// Nibble values, lowest address first.
using nibble_list = std::vector<int>;
using station_memory = std::array<std::uint8_t, station_model::memory_size>;

// A run of nibbles at a nibble address.
struct placed {
    int address;
    nibble_list nibbles;
};

inline void put_nibbles(station_model &station, int address, const nibble_list &nibbles) {
    for (const int n : nibbles)
        station.set_nibble(address++, n);
}

inline void put_nibbles(station_model &station, const std::vector<placed> &runs) {
    for (const placed &run : runs)
        put_nibbles(station, run.address, run.nibbles);
}

inline nibble_list nibbles_at(const station_model &station, int address, int count) {
    nibble_list out;
    for (int i = 0; i < count; ++i)
        out.push_back(station.nibble(address + i));
    return out;
}

// `count` zero nibbles.
inline nibble_list zeros(int count) {
    return nibble_list(static_cast<std::size_t>(count), 0);
}

// The `count` decimal digits of `value`, least significant first: the layout
// of every decimal code (temperature code of 21.45: decimal_nibbles(5145, 4)).
inline nibble_list decimal_nibbles(long value, int count) {
    nibble_list out;
    for (int i = 0; i < count; ++i, value /= 10)
        out.push_back(static_cast<int>(value % 10));
    return out;
}

// A timestamp code: minute, hour, day, month and year (2000 to 2099), each
// units then tens.
inline nibble_list timestamp_nibbles(int minute, int hour, int day, int month, int year) {
    nibble_list out;
    for (const int field : {minute, hour, day, month, year - 2000}) {
        out.push_back(field % 10);
        out.push_back(field / 10 % 10);
    }
    return out;
}

// The five fields of a decoded time, for comparisons in one line.
inline std::array<int, 5> fields(const timestamp_record &t) {
    return {t.minute, t.hour, t.day, t.month, t.year};
}

// Fills the whole memory with pseudo-random nibbles, none of them 0, so that
// a write of zeros, a write one nibble off and a value read from the wrong
// place all show.
inline void fill_pattern(station_model &station, std::uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> nibble(1, 15);
    for (int address = 0; address < station_model::memory_size; ++address)
        station.set_nibble(address, nibble(random));
}

// Every address at which the memories differ, as "0x34B: expected 5, found 0".
inline std::vector<std::string> memory_differences(const station_memory &expected,
                                                   const station_memory &actual) {
    std::vector<std::string> out;
    for (int address = 0; address < station_model::memory_size; ++address) {
        if (expected[address] == actual[address]) continue;
        char text[64];
        std::snprintf(text, sizeof text, "0x%03X: expected %d, found %d", address,
                      expected[address], actual[address]);
        out.push_back(text);
    }
    return out;
}

// `memory` with the runs laid over it.
inline station_memory with_runs(station_memory memory, const std::vector<placed> &runs) {
    for (const placed &run : runs)
        for (std::size_t i = 0; i < run.nibbles.size(); ++i)
            memory[(run.address + static_cast<int>(i)) & 0xFFFF] =
                static_cast<std::uint8_t>(run.nibbles[i] & 0x0F);
    return memory;
}

// The station's transfer log, one line each ("read 0x346 2", "write 0x497 9 0").
inline std::vector<std::string> transfer_log(const station_model &station) {
    std::vector<std::string> out;
    for (const transfer_record &t : station.transfers())
        out.push_back(describe_transfer(t));
    return out;
}

// The log lines of a read and of a nibble write.
inline std::string read_line(int address, int bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "read 0x%03X %d", address, bytes);
    return text;
}

inline std::string write_line(const placed &run) {
    char text[32];
    std::snprintf(text, sizeof text, "write 0x%03X", run.address);
    std::string line = text;
    for (const int n : run.nibbles)
        line += ' ' + std::to_string(n);
    return line;
}

// A clean station on a virtual clock.
struct station_fixture : ::testing::Test {
    station_model station;
    memory_line line{station};

    void put(int address, const nibble_list &nibbles) { put_nibbles(station, address, nibbles); }
};

} // namespace station_test
