// Reading a set of nibble ranges through the read planner, with an option to
// confirm reads on a noisy line.
#pragma once

#include <vector>

#include "platform/serial_line.h"
#include "station/read_planner.h"

struct read_options {
    // Confirm reads when the line shows itself noisy (see read_ranges).
    bool confirm = false;
};

// Successful reads of one planned read that confirmation makes at most.
constexpr int confirm_reads = 5;

// The nibbles a set of reads brought, by address.
class fetched_nibbles {
  public:
    // True when every nibble of `range` came off the line and, where
    // confirmation was asked for and needed, was confirmed.
    bool has(const nibble_range &range) const;

    // The (range.nibbles + 1) / 2 bytes that one read at range.address would
    // have returned (byte k: nibble 2k in its low half, 2k + 1 in its high
    // half). A nibble that did not come off the line reads as 0.
    void bytes_of(const nibble_range &range, unsigned char *data) const;

    // Whether the reads were confirmed (the line showed itself noisy and
    // confirmation was asked for); how many found no second read to agree
    // with, their nibbles left missing.
    int unconfirmed_reads() const { return unconfirmed_; }
    bool confirmed() const { return confirmed_; }

  private:
    friend fetched_nibbles read_ranges(station_handle, const std::vector<nibble_range> &,
                                       const read_options &);
    int nibble(int address) const;
    void keep(const planned_read &read, const unsigned char *data);

    int base_ = 0;
    std::vector<signed char> nibbles_; // -1: not fetched
    int unconfirmed_ = 0;
    bool confirmed_ = false;
};

// Reads every nibble of `ranges` with the reads of plan_reads, in address
// order. Each read is read_safe's; without options.confirm one that fails 50
// tries ends the process through read_error_exit, as every station read
// does. With options.confirm such a read is split into its two halves, each
// read the same way, down to single bytes; only a single byte that fails 50
// tries ends the process. A split read counts as a sign of a noisy line.
//
// With options.confirm, a read that needed a retry, or whose reset met a
// failed try or a stray byte, shows the line to be noisy. Then every read of
// the plan is confirmed, not only that one: on a line that garbles, a read
// that passed at its first try may still carry two changes that cancel in
// the 8-bit checksum. A read is confirmed when two successful reads of it
// agree byte for byte; it is read again until two do, up to confirm_reads
// successful reads, after which its nibbles are left missing. On a line that
// needs no retry, confirmation adds no byte.
fetched_nibbles read_ranges(station_handle handle, const std::vector<nibble_range> &ranges,
                            const read_options &options = {});
