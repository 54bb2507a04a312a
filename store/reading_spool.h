// The spool: readings that could not be stored, kept in the working folder
// until the next `skytarn log` that reaches the weather log stores them.
// One reading_to_json object a line; each line is appended in one write and
// flushed, so a crash can cut only the last line, and a cut line is passed
// over when the spool is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "reading/reading.h"

// "skytarn-spool.jsonl".
extern const char spool_file_name[];

// "skytarn-spool-refused.jsonl": spooled readings that the database refused
// while it took the others, kept aside in the spool's form for the user.
extern const char refused_file_name[];

// How long a run waits for another run to let go of the spool: longer than
// any one store takes (the SQLite busy time-out, a server's connect time-out).
constexpr std::chrono::seconds spool_lock_wait{30};

// The lock file of the spool at `path`: `path` + ".lock".
std::string spool_lock_path(const std::string &path);

// The lock that a run holds from reading the spool at `path` until it has
// emptied it or appended to it, so that a reading one run appends is never
// dropped by another run's emptying. Waits at most spool_lock_wait.
file_lock lock_spool(const std::string &path, std::string &error);

// The largest spool that is read, in bytes: some 150,000 readings, more
// than a year of five-minute runs. A larger one would take its size (and
// more) in memory at once; it is left alone for the user.
constexpr unsigned long long spool_size_limit = 64ULL << 20;

struct spool_contents {
    std::vector<station_reading> readings; // in time order
    int passed_over = 0;                   // lines that hold no reading (cut by a crash)
    std::size_t bytes = 0;                 // how much of the file was read
    std::string left_alone;                // why the file was not read; empty when it was
};

// The readings of the spool at `path`; none when there is no such file.
// Only a regular file of at most spool_size_limit bytes, reached by links of
// the user or root, is read; anything else (a FIFO, a device, a folder, a
// link of another user, a larger file) is left alone, with `left_alone`
// saying why.
spool_contents read_spool(const std::string &path);

// Appends `reading` to the spool (or refused) file at `path` and flushes it to the disk. False
// with `error` naming the system's reason.
bool append_to_spool(const std::string &path, const station_reading &reading, std::string &error);

// Removes the first `bytes` of the spool (what read_spool read and the
// weather log now holds), keeping any line appended since, by replacing
// the file in one step. False with `error` when the file cannot be
// replaced (or read, as read_spool reads it); it is then as it was.
bool drop_drained(const std::string &path, std::size_t bytes, std::string &error);
