// The weather log: readings kept in a database, one row per station and
// time. One implementation per backend (sqlite_store.cpp, postgresql_store.cpp,
// mysql_store.cpp), chosen by the DATABASE key; the callers see only this.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reading/reading.h"

struct config_record;
struct skytarn_settings;

// What a store operation came to. `message` names what failed and never
// holds a password.
struct store_result {
    bool ok = true;
    std::string message;

    static store_result success() { return {}; }
    static store_result failure(std::string message) { return {false, std::move(message)}; }
};

// The version of the table layout this build writes; a database that
// records a newer one is refused.
constexpr int store_schema_version = 1;

class reading_store {
  public:
    virtual ~reading_store() = default;

    // Stores the readings of `station` in one transaction, creating the
    // table when it is missing. A (station, time) already stored is left as
    // it is. Either every reading is stored or none is. Returns once the
    // rows are durable.
    virtual store_result store(const std::string &station,
                               const std::vector<station_reading> &readings) = 0;

    // Calls `visit` for each stored reading of `station` with `since` <= time
    // < `until`, in time order, one row at a time (memory does not grow with
    // the count); stops early when `visit` returns false. An empty or
    // missing table visits nothing.
    virtual store_result for_each(const std::string &station, std::time_t since, std::time_t until,
                                  const std::function<bool(const station_reading &)> &visit) = 0;
};

// True when the weather log is an SQLite file that does not exist (nothing
// was ever stored there, or SQLITE_FILE names another place): a command that
// only reads the log has nothing to read and must not create the file, as
// opening it would.
bool weather_log_missing(const skytarn_settings &settings);

// Opens the backend that `settings.database` names, with its connection
// settings from `settings` and `config`. Null with `error` set when the
// configuration names no backend, a table name is not a plain identifier,
// or the database cannot be reached (the caller spools). `config_error` is
// set when the fault is the configuration's (exit status 2) rather than the
// database's.
std::unique_ptr<reading_store> open_reading_store(const skytarn_settings &settings,
                                                  const config_record &config, std::string &error,
                                                  bool &config_error);
