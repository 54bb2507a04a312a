// The weather log the browser test and the benchmark write and read: a new
// SQLite file, through the backend that `skytarn log` stores with.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "store/sqlite_store.h"

// A new, empty weather log at `path` (an old file there is removed first).
inline std::unique_ptr<reading_store> open_test_log(const std::filesystem::path &path,
                                                    std::string &error) {
    std::error_code ignored;
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix, ignored);
    return open_sqlite_store(path.string(), error);
}
