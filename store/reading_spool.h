// The spool: readings that could not be stored, kept in the working folder
// until the next `skytarn log` that reaches the weather log stores them.
// One reading_to_json object a line; each line is appended in one write and
// flushed, so a crash can cut only the last line, and a cut line is passed
// over when the spool is read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reading/reading.h"

// "skytarn-spool.jsonl".
extern const char spool_file_name[];

struct spool_contents {
    std::vector<station_reading> readings; // in time order
    int passed_over = 0;                   // lines that hold no reading (cut by a crash)
    std::size_t bytes = 0;                 // how much of the file was read
};

// The readings of the spool at `path`; none when there is no such file.
spool_contents read_spool(const std::string &path);

// Appends `reading` to the spool at `path` and flushes it to the disk. False
// with `error` naming the system's reason.
bool append_to_spool(const std::string &path, const station_reading &reading, std::string &error);

// Removes the first `bytes` of the spool (what read_spool read and the
// weather log now holds), keeping any line appended since, by replacing
// the file in one step. False with `error` when the file cannot be
// replaced; it is then as it was.
bool drop_drained(const std::string &path, std::size_t bytes, std::string &error);
