// Planning the reads that fetch a set of nibbles with the fewest bytes on
// the wire.
//
// Every read costs its data bytes and thirteen bytes of protocol: the reset
// and its answer (2), the four address bytes and their answers (8), the
// count byte and its answer (2) and the checksum (1). A read brings at most
// 15 bytes, two nibbles each, from any nibble address on. Two stretches of
// nibbles are worth one read when the bytes of the gap between them cost
// less than the thirteen of a second read.
#pragma once

#include <vector>

// A stretch of nibbles that an operation needs.
struct nibble_range {
    int address;
    int nibbles;
};

// One read of a plan: `bytes` bytes from nibble `address` on.
struct planned_read {
    int address;
    int bytes;
};

constexpr int read_protocol_bytes = 13;
constexpr int largest_read_bytes = 15;

// The bytes one read of `bytes` data bytes exchanges.
constexpr int read_cost(int bytes) {
    return read_protocol_bytes + bytes;
}

// The reads, in address order, that cover every nibble of `ranges` with the
// fewest bytes exchanged, each of 1 to 15 bytes; of two plans with as many
// bytes, the one with fewer reads. Ranges may overlap, touch and come in
// any order; an empty set (or ranges of no nibbles) gives no reads.
std::vector<planned_read> plan_reads(const std::vector<nibble_range> &ranges);

// The bytes a plan exchanges on a line without faults.
int plan_cost(const std::vector<planned_read> &plan);
