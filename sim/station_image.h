// Station memory images: small text files that fill a station_model's
// nibble memory, for tarnsim and the tests. The format is described in
// sim/README.md; in short, one entry per line:
//
//   # a comment (a '#' anywhere starts one)
//   outdoor temperature -3.5
//   wind 4.2 292.5
//   nibbles 0x346 5 4 1 5
//
// An entry is a name of one or more words and its arguments. Names are
// looked up in tables of named entries; the longest name that the line
// starts with wins, so "outdoor temperature min" can stand beside
// "outdoor temperature". To add entries, write a table in a file of your
// own and list it in image_entry_tables (station_image.cpp).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "sim/station_model.h"
#include "station/timestamp.h"

// The words of one line after the entry's name.
using image_arguments = std::vector<std::string>;

// Applies one entry to the station. Returns true, or false with `error`
// saying what is wrong with the arguments (without the line number, which
// the loader adds).
using image_entry_handler = bool (*)(station_model &station, const image_arguments &arguments,
                                     std::string &error);

struct image_entry {
    const char *name;  // words separated by single blanks, e.g. "rain 24h"
    const char *usage; // the arguments, for messages, e.g. "MILLIMETRES"
    image_entry_handler apply;
};

struct image_entry_table {
    const image_entry *entries;
    std::size_t count;
};

// Tables of entries, each defined beside the code that it fills.
extern const image_entry_table current_value_entries; // current values, "nibbles"
extern const image_entry_table record_entries;  // min/max records, clock, correction, directions
extern const image_entry_table history_entries; // the history log

// Where loading stopped: the 1-based line and what is wrong there.
struct image_error {
    int line = 0;
    std::string message;
};

// Applies every entry of `text` to `station`, in order; nibbles the image
// does not name keep their value. Returns true, or false at the first bad
// line with `error` filled (the entries before it have been applied).
bool load_station_image(const std::string &text, station_model &station, image_error &error);

// Reads the file at `path` and loads it. Returns true, or false with
// `message` as "PATH:LINE: what is wrong" (or "PATH: reason" when the file
// cannot be read).
bool load_station_image_file(const std::string &path, station_model &station, std::string &message);

// Writes the whole nibble memory of `station` as an image that the loader
// reads back into the same memory: "nibbles" lines of 32 nibbles each, in
// address order, leaving out the runs that are all 0 (a station_model's
// memory starts all 0).
void write_station_image(std::ostream &out, const station_model &station);

// Helpers for entry handlers. Each returns true with the value, or false
// with `error` naming the argument and what it must be.
bool image_number(const std::string &word, double *value, std::string &error);
bool image_integer(const std::string &word, long lowest, long highest, long *value,
                   std::string &error);
// A nibble address: "0x" and one to four hexadecimal digits.
bool image_address(const std::string &word, int *address, std::string &error);
// The value of a hexadecimal digit (either case), or -1 for any other
// character.
int image_hex_digit(char c);
// The word in single quotes, as messages name an argument.
std::string image_quoted(const std::string &word);
// True when there are exactly `count` arguments.
bool image_argument_count(const image_arguments &arguments, std::size_t count, std::string &error);

// One word as a value code (value_encoders.h), the nibbles written to
// `code`, which holds the code's nibble count.
bool image_temperature(const std::string &word, std::uint8_t *code, std::string &error);
bool image_humidity(const std::string &word, std::uint8_t *code, std::string &error);
bool image_pressure(const std::string &word, std::uint8_t *code, std::string &error);
bool image_rain(const std::string &word, std::uint8_t *code, std::string &error);
// Degrees, a multiple of 22.5 from 0 to 337.5, as a direction nibble.
bool image_direction(const std::string &word, int *nibble, std::string &error);
// A station time of two words, "YYYY-MM-DD" and "HH:MM", from
// 2000-01-01 00:00 to 2099-12-31 23:59 (the fields are checked one by one:
// day 31 of any month passes), as a record or as its timestamp code.
bool image_time(const std::string &date, const std::string &time, timestamp_record *record,
                std::string &error);
bool image_timestamp(const std::string &date, const std::string &time, std::uint8_t *code,
                     std::string &error);

// Writes `count` nibbles from `address` upwards.
void put_nibbles(station_model &station, int address, const std::uint8_t *nibbles, int count);
