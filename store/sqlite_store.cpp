// The weather log in an SQLite file. The file runs in WAL mode with
// synchronous FULL, so that a commit that returned survives a power cut;
// a writer that finds the file locked waits up to the busy time-out, then
// gives up and the caller spools the reading.
#include "store/sqlite_store.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include <sqlite3.h>

#include "platform/file_system.h"
#include "store/reading_values.h"

namespace {

// Long enough to wait out another writer's commit, short enough that a run
// held by a stuck writer still ends within a scheduler's minute.
constexpr int busy_timeout_ms = 5000;

// The column order is part of the contract: insert_sql names no columns, so parameters ?1 to ?17
// fill them as declared here. The key on station and time makes a repeated reading a conflict,
// which insert_sql ignores, and its index serves the station and time range of select_sql.
const char create_readings_sql[] = "CREATE TABLE IF NOT EXISTS readings ("
                                   "station TEXT NOT NULL, "
                                   "time INTEGER NOT NULL, "
                                   "indoor_temperature REAL, "
                                   "outdoor_temperature REAL, "
                                   "dewpoint REAL, "
                                   "windchill REAL, "
                                   "indoor_humidity INTEGER, "
                                   "outdoor_humidity INTEGER, "
                                   "wind_speed REAL, "
                                   "wind_direction REAL, "
                                   "rain_1h REAL, "
                                   "rain_24h REAL, "
                                   "rain_total REAL, "
                                   "relative_pressure REAL, "
                                   "absolute_pressure REAL, "
                                   "tendency TEXT, "
                                   "forecast TEXT, "
                                   "PRIMARY KEY (station, time))";

// A file without this table passes check_version, so a new file is accepted before anything has
// been stored in it.
const char create_schema_sql[] = "CREATE TABLE IF NOT EXISTS skytarn_schema ("
                                 "version INTEGER NOT NULL)";

// Adds a row only while the table is empty. The first store records the version; later ones insert
// nothing, so a file that holds an older version keeps that number.
const char record_version_sql[] = "INSERT INTO skytarn_schema (version) SELECT ?1 "
                                  "WHERE NOT EXISTS (SELECT 1 FROM skytarn_schema)";

// A reading whose station and time are already present is skipped without an error and the stored
// row stands, so a batch that is sent twice succeeds both times.
const char insert_sql[] = "INSERT OR IGNORE INTO readings VALUES "
                          "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                          "?16, ?17)";

// The range is half open: a reading at exactly ?3 is left out, so adjoining ranges never yield one
// twice. The station is not selected and columns count from 0, so a column's number is its insert
// parameter less two: outdoor_temperature is ?4 there and column 2 here.
const char select_sql[] = "SELECT time, indoor_temperature, outdoor_temperature, dewpoint, "
                          "windchill, indoor_humidity, outdoor_humidity, wind_speed, "
                          "wind_direction, rain_1h, rain_24h, rain_total, relative_pressure, "
                          "absolute_pressure, tendency, forecast FROM readings "
                          "WHERE station = ?1 AND time >= ?2 AND time < ?3 ORDER BY time";

// Owners of the connection and of a prepared statement.
struct database_closer {
    // The v2 form does not refuse to close while a statement is still open; it puts off the
    // release until the last one is finalised.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using database_handle = std::unique_ptr<sqlite3, database_closer>;

struct statement_finalizer {
    // Finalising also ends a read that stopped midway, as when for_each returns before the last
    // row.
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using statement_handle = std::unique_ptr<sqlite3_stmt, statement_finalizer>;

// Holds one connection for its whole life. prepare() has to succeed before store() or for_each()
// is used, as open_sqlite_store sees to. Statements are compiled anew in each call and owned by
// local handles, so none outlives the method that made it.
class sqlite_store : public reading_store {
  public:
    // Takes over the connection. The path serves only to begin error messages; the file is already
    // open.
    sqlite_store(database_handle db, std::string path)
        : db_(std::move(db)), path_(std::move(path)) {}

    // Sets the journal and the durability, then refuses a newer schema.
    store_result prepare() {
        // Set before the first statement, so that the journal switch below already waits for a
        // lock instead of failing at once.
        sqlite3_busy_timeout(db_.get(), busy_timeout_ms);
        statement_handle mode;
        store_result result = compile("PRAGMA journal_mode=WAL", mode);
        if (!result.ok) return result;
        if (sqlite3_step(mode.get()) != SQLITE_ROW) return failure("cannot set the journal mode");
        const auto *journal = reinterpret_cast<const char *>(sqlite3_column_text(mode.get(), 0));
        // SQLite can decline the switch without an error and answer with the old mode, such as
        // "delete"; only the returned word tells. The connection then has no error text to add, so
        // the message is built without failure().
        if (journal == nullptr || std::string(journal) != "wal")
            return store_result::failure(path_ + ": the journal cannot be switched to WAL");
        // The journal text belongs to this statement and must not be used after it.
        mode.reset();
        // Unlike WAL, which is recorded in the file, this setting belongs to the connection and
        // has to be made at every open.
        result = execute("PRAGMA synchronous=FULL");
        if (!result.ok) return result;
        return check_version();
    }

    // Stores the whole batch or nothing: one reading that fails undoes those before it. An empty
    // batch still creates the tables and records the version.
    store_result store(const std::string &station,
                       const std::vector<station_reading> &readings) override {
        // IMMEDIATE takes the write lock now, so the wait for another writer happens here, and
        // what check_version then reads cannot change before the commit.
        store_result result = execute("BEGIN IMMEDIATE");
        if (!result.ok) return result;
        result = store_in_transaction(station, readings);
        if (result.ok) result = execute("COMMIT");
        // A failed COMMIT can leave the transaction open, while some errors, such as a full disk,
        // may already have rolled it back. Autocommit is off only in the first case. The outcome
        // of the rollback is ignored so that the caller gets the first error.
        if (!result.ok && !sqlite3_get_autocommit(db_.get()))
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    }

    // Visits the readings in rising time order, one row at a time. Each is a temporary that lasts
    // only for the call, so a visitor has to copy what it wants to keep.
    store_result for_each(const std::string &station, std::time_t since, std::time_t until,
                          const std::function<bool(const station_reading &)> &visit) override {
        bool exists = false;
        store_result result = table_exists("readings", exists);
        // Before the first store there is no readings table and select_sql would not compile; that
        // counts as an empty log and a success.
        if (!result.ok || !exists) return result;
        statement_handle select;
        result = compile(select_sql, select);
        if (!result.ok) return result;
        sqlite3_bind_text(select.get(), 1, station.c_str(), static_cast<int>(station.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(select.get(), 2, static_cast<sqlite3_int64>(since));
        sqlite3_bind_int64(select.get(), 3, static_cast<sqlite3_int64>(until));
        for (;;) {
            const int step = sqlite3_step(select.get());
            if (step == SQLITE_DONE) return store_result::success();
            // Rows may already have been visited by the time an error comes, so a failure does not
            // mean that the visitor saw nothing.
            if (step != SQLITE_ROW) return failure("cannot read the readings");
            // A visitor that returns false ends the read early, which is a success and not an
            // error.
            if (!visit(row_reading(select.get()))) return store_result::success();
        }
    }

  private:
    // Has to be called before any other call on the connection, since sqlite3_errmsg tells only of
    // the latest one.
    store_result failure(const std::string &what) const {
        return store_result::failure(path_ + ": " + what + ": " + sqlite3_errmsg(db_.get()));
    }

    store_result compile(const char *sql, statement_handle &statement) const {
        sqlite3_stmt *raw = nullptr;
        const int code = sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr);
        // On an error raw is null and the handle ends up empty. Callers pass an empty handle, so
        // nothing is finalised here that could disturb the error text read next.
        statement.reset(raw);
        return code == SQLITE_OK ? store_result::success() : failure("cannot prepare a statement");
    }

    store_result execute(const char *sql) const {
        return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK
                   ? store_result::success()
                   : failure(std::string("cannot run ") + sql);
    }

    // Sets `exists` only on success; on a failure it keeps the caller's value.
    store_result table_exists(const char *name, bool &exists) const {
        statement_handle query;
        store_result result =
            compile("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", query);
        if (!result.ok) return result;
        // SQLITE_STATIC makes no copy, so the name must outlive the query; both callers pass a
        // literal.
        sqlite3_bind_text(query.get(), 1, name, -1, SQLITE_STATIC);
        const int step = sqlite3_step(query.get());
        if (step != SQLITE_ROW && step != SQLITE_DONE) return failure("cannot read the schema");
        exists = step == SQLITE_ROW;
        return result;
    }

    store_result check_version() const {
        bool exists = false;
        store_result result = table_exists("skytarn_schema", exists);
        if (!result.ok || !exists) return result;
        statement_handle query;
        // MAX yields one row even for an empty table. Its value is then NULL, which reads as 0
        // below, so an empty version table is not taken for a newer one.
        result = compile("SELECT MAX(version) FROM skytarn_schema", query);
        if (!result.ok) return result;
        if (sqlite3_step(query.get()) != SQLITE_ROW)
            return failure("cannot read the schema version");
        const sqlite3_int64 version = sqlite3_column_int64(query.get(), 0);
        // Only a higher number is refused; an equal or older version goes on.
        if (version > store_schema_version)
            return store_result::failure(
                path_ + ": the weather log has schema version " + std::to_string(version) +
                ", newer than version " + std::to_string(store_schema_version) +
                " that this skytarn writes; it is left alone (use a newer skytarn)");
        return result;
    }

    // Runs between the BEGIN and the COMMIT of store() and leaves ending the transaction to it.
    // Its statements are finalised on return, before either end.
    store_result store_in_transaction(const std::string &station,
                                      const std::vector<station_reading> &readings) {
        // Another writer may have upgraded the file since it was opened.
        store_result result = check_version();
        if (!result.ok) return result;
        // Created inside the transaction, so a failed first store leaves no empty tables behind.
        for (const char *sql : {create_readings_sql, create_schema_sql}) {
            result = execute(sql);
            if (!result.ok) return result;
        }
        statement_handle version;
        result = compile(record_version_sql, version);
        if (!result.ok) return result;
        sqlite3_bind_int(version.get(), 1, store_schema_version);
        // The step ends with SQLITE_DONE whether a row was added or one was already there.
        if (sqlite3_step(version.get()) != SQLITE_DONE)
            return failure("cannot record the schema version");
        statement_handle insert;
        // Compiled once for the batch, and only now, because it needs the readings table to exist.
        result = compile(insert_sql, insert);
        if (!result.ok) return result;
        for (const station_reading &reading : readings) {
            bind_reading(insert.get(), station, reading);
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                return failure("cannot store the reading of " + std::to_string(reading.time));
            // A statement that has been stepped must be reset before its parameters can be bound
            // again for the next reading.
            sqlite3_reset(insert.get());
            sqlite3_clear_bindings(insert.get());
        }
        return result;
    }

    static void bind_number(sqlite3_stmt *statement, int index,
                            const std::optional<double> &value) {
        // Tests for presence and not for the value, so a measured 0.0 is stored as 0.0 and only a
        // missing one as NULL.
        if (value)
            sqlite3_bind_double(statement, index, *value);
        else
            sqlite3_bind_null(statement, index);
    }

    static void bind_whole(sqlite3_stmt *statement, int index, const std::optional<int> &value) {
        if (value)
            sqlite3_bind_int(statement, index, *value);
        else
            sqlite3_bind_null(statement, index);
    }

    // Stores an empty word as NULL; word_column turns NULL back into an empty string, so the two
    // agree.
    static void bind_word(sqlite3_stmt *statement, int index, const std::string &value) {
        if (value.empty())
            sqlite3_bind_null(statement, index);
        else
            sqlite3_bind_text(statement, index, value.c_str(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
    }

    static void bind_reading(sqlite3_stmt *statement, const std::string &station,
                             const station_reading &taken) {
        // The columns receive what station_figures returns, not the reading as it was passed in.
        const station_reading reading = station_figures(taken);
        sqlite3_bind_text(statement, 1, station.c_str(), static_cast<int>(station.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(reading.time));
        bind_number(statement, 3, reading.indoor_temperature);
        bind_number(statement, 4, reading.outdoor_temperature);
        bind_number(statement, 5, reading.dewpoint);
        bind_number(statement, 6, reading.windchill);
        bind_whole(statement, 7, reading.indoor_humidity);
        bind_whole(statement, 8, reading.outdoor_humidity);
        bind_number(statement, 9, reading.wind_speed);
        bind_number(statement, 10, reading.wind_direction);
        bind_number(statement, 11, reading.rain_1h);
        bind_number(statement, 12, reading.rain_24h);
        bind_number(statement, 13, reading.rain_total);
        bind_number(statement, 14, reading.relative_pressure);
        bind_number(statement, 15, reading.absolute_pressure);
        bind_word(statement, 16, reading.tendency);
        bind_word(statement, 17, reading.forecast);
    }

    // A REAL or INTEGER column; NULL is a missing value.
    template <typename Value>
    static std::optional<Value> value_column(sqlite3_stmt *statement, int index) {
        // The type is asked first because SQLite would read a NULL as 0, which could not be told
        // from a measured zero.
        if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
        if constexpr (std::is_integral<Value>::value)
            return sqlite3_column_int(statement, index);
        else
            return sqlite3_column_double(statement, index);
    }

    static std::string word_column(sqlite3_stmt *statement, int index) {
        // The text is fetched before its length: the fetch may convert the value, and the byte
        // count then applies to the converted text.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        return text ? std::string(text,
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, index)))
                    : std::string();
    }

    // The column numbers follow the list in select_sql; a column added there in the middle shifts
    // all those after it.
    static station_reading row_reading(sqlite3_stmt *row) {
        station_reading reading;
        reading.time = static_cast<std::time_t>(sqlite3_column_int64(row, 0));
        reading.indoor_temperature = value_column<double>(row, 1);
        reading.outdoor_temperature = value_column<double>(row, 2);
        reading.dewpoint = value_column<double>(row, 3);
        reading.windchill = value_column<double>(row, 4);
        reading.indoor_humidity = value_column<int>(row, 5);
        reading.outdoor_humidity = value_column<int>(row, 6);
        reading.wind_speed = value_column<double>(row, 7);
        reading.wind_direction = value_column<double>(row, 8);
        reading.rain_1h = value_column<double>(row, 9);
        reading.rain_24h = value_column<double>(row, 10);
        reading.rain_total = value_column<double>(row, 11);
        reading.relative_pressure = value_column<double>(row, 12);
        reading.absolute_pressure = value_column<double>(row, 13);
        reading.tendency = word_column(row, 14);
        reading.forecast = word_column(row, 15);
        return reading;
    }

    database_handle db_;
    std::string path_;
};

} // namespace

std::unique_ptr<reading_store> open_sqlite_store(const std::string &path, std::string &error) {
    // The default file lies in the working folder, where another user may
    // have put a link to a file that a root run would create or write. The
    // links are followed here, by their owners; SQLite then follows none, so
    // a link swapped in since is refused.
    const resolved_path resolved = resolve_links(path.c_str(), link_rule::own_or_root);
    if (resolved.foreign_link) {
        error = path + ": a symbolic link of another user, left alone";
        return nullptr;
    }
    sqlite3 *raw = nullptr;
    const int code =
        sqlite3_open_v2(resolved.path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Owned before the code is looked at, since a failed open usually still hands back a
    // connection that has to be closed.
    database_handle db(raw);
    if (code != SQLITE_OK) {
        // Without a connection, as when memory ran out, there is no message to ask for, so the
        // text comes from the code alone.
        error = path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
        return nullptr;
    }
    // The store gets the path as the caller gave it, so its messages name that one and not the
    // resolved file.
    auto store = std::make_unique<sqlite_store>(std::move(db), path);
    const store_result prepared = store->prepare();
    if (!prepared.ok) {
        error = prepared.message;
        return nullptr;
    }
    return store;
}
