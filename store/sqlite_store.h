#pragma once

#include <memory>
#include <string>

#include "store/reading_store.h"

// The weather log in the SQLite file `path` (created when missing), table
// "readings". Null with `error` set when the file cannot be opened or holds a
// newer schema.
std::unique_ptr<reading_store> open_sqlite_store(const std::string &path, std::string &error);
