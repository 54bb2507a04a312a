// The station's command protocol: lock-step single command bytes, each
// answered by one acknowledgement byte derived from it.
//
//   0x06                reset                   answered by 0x02
//   0x82 + 4n           address byte i, nibble n answered by 16i + n
//   0xC2 + 4N           read N bytes (1..15)    answered by 0x30 + N, then
//                                               N data bytes and their sum
//   0x42 + 4v           write nibble value v    answered by 0x10 + v
//   0x12 + 4b           set bit b               answered by 0x04 + b
//   0x32 + 4b           clear bit b             answered by 0x0C + b
//
// An address travels as four nibbles, most significant first. A read of N
// bytes at nibble address A returns byte k holding nibble A + 2k in its low
// half and A + 2k + 1 in its high half.
#pragma once

#include "platform/serial_line.h"

// Encode bases of a write's item command bytes.
constexpr unsigned char write_nibble_base = 0x42;
constexpr unsigned char set_bit_base = 0x12;
constexpr unsigned char clear_bit_base = 0x32;

// The largest write one call accepts (the station's largest is 48 nibbles).
constexpr int max_write_items = 64;

// Tries of read_safe and write_safe, and of one reset handshake.
constexpr int transfer_tries = 50;
constexpr int reset_tries = 100;

// A reset try that has skipped more than this many bytes that are not 0x02
// counts as failed, so a line that chatters without end cannot hang the tool.
constexpr int reset_max_stray_bytes = 64;

// ---- Pieces of the command bytes -----------------------------------------

// out[i] = 0x82 + 4 * nibble i of `address`, most significant nibble first.
void address_encoder(int address, unsigned char *out);
// out[i] = encode_base + 4 * items[i].
void data_encoder(int count, unsigned char encode_base, const unsigned char *items,
                  unsigned char *out);
// 0xC2 + 4 * count.
unsigned char numberof_encoder(int count);
// The acknowledgement of address byte `position`: 16 * position + nibble.
unsigned char command_check0123(unsigned char address_byte, int position);
// The acknowledgement of the count byte: count + 0x30.
unsigned char command_check4(int count);
// The sum of the `count` bytes, modulo 256.
unsigned char data_checksum(const unsigned char *data, int count);

// ---- Transfers ------------------------------------------------------------

// The reset handshake that opens every transfer: up to 100 tries of
// discard, 0x06, wait for 0x02, with pauses of 0, 5, ... 495 ms after the
// failed ones. Returns when the station is ready; after the hundredth failed
// try prints "\nCould not reset" on standard output and ends the process
// with fatal_exit_status.
void reset_06(station_handle handle);

// One read of `count` bytes (1..15) at nibble `address` into `data`; the
// five command bytes are recorded in `command` (at least 5 bytes). Returns
// `count`, or -1 at the first failed write, missing byte or wrong answer
// (nothing more is sent then). Does not reset the station first.
int read_data(station_handle handle, int address, int count, unsigned char *data,
              unsigned char *command);

// One write of `count` items (0..max_write_items) at nibble `address` with
// `encode_base`; `command` (at least 4 + count bytes) receives the address
// bytes and each item's command byte once acknowledged. Returns `count` or
// -1 as read_data does.
int write_data(station_handle handle, int address, int count, unsigned char encode_base,
               const unsigned char *items, unsigned char *command);

// Up to 50 tries, each a reset and the transfer. `count`, or -1 when all
// tries failed.
int read_safe(station_handle handle, int address, int count, unsigned char *data,
              unsigned char *command);
int write_safe(station_handle handle, int address, int count, unsigned char encode_base,
               const unsigned char *items, unsigned char *command);

// What one read took: read_safe's result, and each sign of a noisy line on
// the way (a failed try, a failed reset try, a byte other than 0x02 that a
// reset skipped). All counts are 0 when the read went through at once.
struct read_report {
    int result = -1;
    int failed_tries = 0;
    int failed_resets = 0;
    int stray_bytes = 0;
    bool noisy() const { return failed_tries + failed_resets + stray_bytes > 0; }
};

// read_safe, with its report: the same bytes on the line, the same tries,
// the same end of the process when a reset fails a hundred times.
read_report read_safe_reported(station_handle handle, int address, int count, unsigned char *data,
                               unsigned char *command);

// Print "read_safe() error" / "write_safe() error" through perror and end
// the process with fatal_exit_status.
[[noreturn]] void read_error_exit();
[[noreturn]] void write_error_exit();

// The station's wake-up sequence; 1 when its last answer was 0x02, else 0.
int initialize(station_handle handle);

// ---- The calling rule of every station operation --------------------------

// read_safe, ending the run through read_error_exit when it fails.
void station_read(station_handle handle, int address, int count, unsigned char *data);
// write_safe of nibble values with the given base, ending the run through
// write_error_exit when it fails.
void station_write(station_handle handle, int address, int count, unsigned char encode_base,
                   const unsigned char *items);
