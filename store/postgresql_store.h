#pragma once

#include <memory>
#include <string>

#include "store/reading_store.h"

// The weather log on the PostgreSQL server of the libpq connection string
// `connect` (a URI, postgresql://USER:PASSWORD@HOST:PORT/DATABASE), in
// `table`, which must be a plain identifier. Null with `error` set (never
// holding the password) when the server cannot be reached, the login is
// refused, the table name is no plain identifier (`config_error` set) or the
// schema is newer.
std::unique_ptr<reading_store> open_postgresql_store(const std::string &connect,
                                                     const std::string &table, std::string &error,
                                                     bool &config_error);
