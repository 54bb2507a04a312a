#include "store/mysql_store.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "store/reading_values.h"
#include "store/secret_text.h"

namespace {

struct connection_closer {
    void operator()(MYSQL *connection) const noexcept { mysql_close(connection); }
};
using connection_handle = std::unique_ptr<MYSQL, connection_closer>;

struct statement_closer {
    void operator()(MYSQL_STMT *statement) const noexcept { mysql_stmt_close(statement); }
};
using statement_handle = std::unique_ptr<MYSQL_STMT, statement_closer>;

// A primary key needs a bounded length: the station name is kept to 64
// characters, the tendency and the forecast (a word each) to 32.
constexpr unsigned long station_characters = 64;
constexpr unsigned long text_characters = 32;
// utf8mb4 takes up to four bytes a character.
constexpr unsigned long text_buffer_size = 4 * station_characters;

unsigned long utf8_characters(const std::string &text) {
    unsigned long count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::string column_type(const std::optional<double> &) {
    return "DOUBLE";
}
std::string column_type(const std::optional<int> &) {
    return "INT";
}
std::string column_type(const std::string &) {
    return "VARCHAR(" + std::to_string(text_characters) + ")";
}

// The binary collation keeps "Home" and "home" two stations, as the other
// backends do.
std::string create_readings_table() {
    return "CREATE TABLE IF NOT EXISTS readings (" +
           reading_column_definitions("VARCHAR(" + std::to_string(station_characters) + ")",
                                      "BIGINT",
                                      [](const auto &value) { return column_type(value); }) +
           ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin";
}

// The storage of one row, column by column in table order, with the
// MYSQL_BIND array that points at it: the parameters of the insert and the
// results of the select alike.
class row_binding {
  public:
    row_binding() {
        std::memset(binds_, 0, sizeof binds_);
        bind_text(0);
        bind(1, MYSQL_TYPE_LONGLONG, &whole_[1]);
        int column = 2;
        const station_reading none;
        visit_value_columns(none, [&](const char *, const auto &value) {
            using value_type = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<value_type, std::string>)
                bind_text(column);
            else if constexpr (std::is_same_v<value_type, std::optional<int>>)
                bind(column, MYSQL_TYPE_LONG, &integer_[column]);
            else
                bind(column, MYSQL_TYPE_DOUBLE, &real_[column]);
            ++column;
        });
    }
    row_binding(const row_binding &) = delete;
    row_binding &operator=(const row_binding &) = delete;

    MYSQL_BIND *binds() { return binds_; }

    // Why `reading` of `station` does not fit the table, or null.
    static std::optional<std::string> misfit(const std::string &station,
                                             const station_reading &reading) {
        if (utf8_characters(station) > station_characters)
            return "the station name \"" + station + "\" is longer than " +
                   std::to_string(station_characters) + " characters";
        std::optional<std::string> why;
        visit_value_columns(reading, [&](const char *name, const auto &value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                if (utf8_characters(value) > text_characters)
                    why = std::string(name) + " \"" + value + "\" is longer than " +
                          std::to_string(text_characters) + " characters";
        });
        return why;
    }

    // Sets the parameters to `reading` of `station`, which fits (misfit).
    // A value that is not a finite number is no reading and goes in as NULL.
    void fill(const std::string &station, const station_reading &taken) {
        const station_reading reading = station_figures(taken);
        set_text(0, station);
        whole_[1] = static_cast<long long>(reading.time);
        null_[1] = 0;
        int column = 2;
        visit_value_columns(reading, [&](const char *, const auto &value) {
            using value_type = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<value_type, std::string>) {
                set_text(column, value);
                null_[column] = value.empty();
            } else {
                bool present = value.has_value();
                if constexpr (std::is_same_v<value_type, std::optional<int>>) {
                    integer_[column] = value.value_or(0);
                } else {
                    present = present && std::isfinite(*value);
                    real_[column] = present ? *value : 0.0;
                }
                null_[column] = !present;
            }
            ++column;
        });
    }

    // The reading of the row fetched into the results.
    station_reading reading() const {
        station_reading reading;
        reading.time = static_cast<std::time_t>(whole_[1]);
        int column = 2;
        visit_value_columns(reading, [&](const char *, auto &value) {
            const int at = column++;
            if (null_[at]) return;
            using value_type = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<value_type, std::string>)
                value.assign(text_[at], length_[at]);
            else if constexpr (std::is_same_v<value_type, std::optional<int>>)
                value = integer_[at];
            else
                value = real_[at];
        });
        return reading;
    }

  private:
    void bind(int column, enum_field_types type, void *buffer) {
        binds_[column].buffer_type = type;
        binds_[column].buffer = buffer;
        binds_[column].is_null = &null_[column];
        binds_[column].error = &error_[column];
    }
    void bind_text(int column) {
        bind(column, MYSQL_TYPE_STRING, text_[column]);
        binds_[column].buffer_length = text_buffer_size;
        binds_[column].length = &length_[column];
    }
    void set_text(int column, const std::string &text) {
        std::memcpy(text_[column], text.data(), text.size());
        length_[column] = text.size();
        null_[column] = 0;
    }

    MYSQL_BIND binds_[reading_column_count];
    char text_[reading_column_count][text_buffer_size] = {};
    unsigned long length_[reading_column_count] = {};
    long long whole_[reading_column_count] = {};
    int integer_[reading_column_count] = {};
    double real_[reading_column_count] = {};
    my_bool null_[reading_column_count] = {};
    my_bool error_[reading_column_count] = {};
};

class mysql_store : public reading_store {
  public:
    mysql_store(connection_handle connection, std::string password)
        : connection_(std::move(connection)), secrets_{std::move(password)} {}

    store_result store(const std::string &station,
                       const std::vector<station_reading> &readings) override {
        if (readings.empty()) return store_result::success();
        for (const station_reading &reading : readings)
            if (const std::optional<std::string> why = row_binding::misfit(station, reading))
                return store_result::failure("MariaDB: cannot store the reading: " + *why);
        // A CREATE TABLE ends any open transaction, so the tables come first.
        if (!query("CREATE TABLE IF NOT EXISTS skytarn_schema (name VARCHAR(64) PRIMARY KEY, "
                   "version INT NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                   "COLLATE=utf8mb4_bin") ||
            !query("INSERT IGNORE INTO skytarn_schema (name, version) VALUES ('readings', " +
                   std::to_string(store_schema_version) + ")") ||
            !query(create_readings_table()))
            return failure("could not prepare the weather log");

        if (!query("START TRANSACTION")) return failure("could not begin a transaction");
        store_result result = insert(station, readings);
        if (result.ok && mysql_commit(connection_.get()) != 0)
            result = failure("could not commit the readings");
        if (!result.ok) mysql_rollback(connection_.get());
        return result;
    }

    store_result for_each(const std::string &station, std::time_t since, std::time_t until,
                          const std::function<bool(const station_reading &)> &visit) override {
        const statement_handle statement(mysql_stmt_init(connection_.get()));
        if (!statement) return failure("could not read the weather log");
        const std::string select = "SELECT " + reading_column_list() +
                                   " FROM readings WHERE station = ? AND time >= ? AND time < ?"
                                   " ORDER BY time";
        if (mysql_stmt_prepare(statement.get(), select.c_str(), select.size()) != 0) {
            if (mysql_stmt_errno(statement.get()) == ER_NO_SUCH_TABLE)
                return store_result::success();
            return failure(statement.get(), "could not read the weather log");
        }
        MYSQL_BIND parameters[3];
        std::memset(parameters, 0, sizeof parameters);
        unsigned long station_length = station.size();
        long long bounds[2] = {static_cast<long long>(since), static_cast<long long>(until)};
        parameters[0].buffer_type = MYSQL_TYPE_STRING;
        parameters[0].buffer = const_cast<char *>(station.data());
        parameters[0].buffer_length = station_length;
        parameters[0].length = &station_length;
        for (int i = 0; i < 2; ++i) {
            parameters[1 + i].buffer_type = MYSQL_TYPE_LONGLONG;
            parameters[1 + i].buffer = &bounds[i];
        }
        row_binding row;
        // No mysql_stmt_store_result: the rows come off the connection one
        // fetch at a time instead of being gathered in memory first.
        if (mysql_stmt_bind_param(statement.get(), parameters) != 0 ||
            mysql_stmt_execute(statement.get()) != 0 ||
            mysql_stmt_bind_result(statement.get(), row.binds()) != 0)
            return failure(statement.get(), "could not read the weather log");
        for (;;) {
            const int fetched = mysql_stmt_fetch(statement.get());
            if (fetched == MYSQL_NO_DATA) return store_result::success();
            if (fetched == MYSQL_DATA_TRUNCATED)
                return store_result::failure(
                    "MariaDB: the table readings holds a value longer than its column");
            if (fetched != 0) return failure(statement.get(), "could not read the weather log");
            if (!visit(row.reading())) return store_result::success();
        }
    }

    // Null when the layout version the database records is one this build
    // can write, else why not.
    std::optional<std::string> refused_schema() {
        if (mysql_query(connection_.get(),
                        "SELECT version FROM skytarn_schema WHERE name = 'readings'") != 0) {
            if (mysql_errno(connection_.get()) == ER_NO_SUCH_TABLE) return std::nullopt;
            return failure("could not read the layout version").message;
        }
        MYSQL_RES *result = mysql_store_result(connection_.get());
        if (!result) return failure("could not read the layout version").message;
        const MYSQL_ROW row = mysql_fetch_row(result);
        const long version = row && row[0] ? std::strtol(row[0], nullptr, 10) : 0;
        mysql_free_result(result);
        if (version > store_schema_version)
            return "MariaDB: the table readings has layout version " + std::to_string(version) +
                   ", newer than version " + std::to_string(store_schema_version) +
                   " that this skytarn writes; use a newer skytarn";
        return std::nullopt;
    }

  private:
    store_result insert(const std::string &station, const std::vector<station_reading> &readings) {
        const statement_handle statement(mysql_stmt_init(connection_.get()));
        if (!statement) return failure("could not store a reading");
        std::string insert = "INSERT IGNORE INTO readings (" + reading_column_list() + ") VALUES (";
        for (std::size_t i = 0; i < reading_column_count; ++i)
            insert += i ? ", ?" : "?";
        insert += ")";
        row_binding row;
        if (mysql_stmt_prepare(statement.get(), insert.c_str(), insert.size()) != 0 ||
            mysql_stmt_bind_param(statement.get(), row.binds()) != 0)
            return failure(statement.get(), "could not store a reading");
        for (const station_reading &reading : readings) {
            row.fill(station, reading);
            if (mysql_stmt_execute(statement.get()) != 0)
                return failure(statement.get(), "could not store a reading");
        }
        return store_result::success();
    }

    bool query(const std::string &sql) {
        return mysql_real_query(connection_.get(), sql.c_str(), sql.size()) == 0;
    }

    store_result failure(const char *what) const {
        return store_result::failure(
            "MariaDB: " + std::string(what) + ": " +
            one_line_without_secrets(mysql_error(connection_.get()), secrets_));
    }
    store_result failure(MYSQL_STMT *statement, const char *what) const {
        return store_result::failure(
            "MariaDB: " + std::string(what) + ": " +
            one_line_without_secrets(mysql_stmt_error(statement), secrets_));
    }

    connection_handle connection_;
    std::vector<std::string> secrets_;
};

} // namespace

std::unique_ptr<reading_store> open_mysql_store(const mysql_login &login, std::string &error) {
    const std::vector<std::string> secrets{login.password};
    connection_handle connection(mysql_init(nullptr));
    if (!connection) {
        error = "MariaDB: out of memory";
        return nullptr;
    }
    // Every wait on the server is bounded: 10 s to connect, 30 s for any one
    // read or write after that.
    const unsigned int connect_timeout = 10;
    const unsigned int transfer_timeout = 30;
    mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    mysql_options(connection.get(), MYSQL_OPT_READ_TIMEOUT, &transfer_timeout);
    mysql_options(connection.get(), MYSQL_OPT_WRITE_TIMEOUT, &transfer_timeout);
    mysql_options(connection.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const auto or_default = [](const std::string &text) {
        return text.empty() ? nullptr : text.c_str();
    };
    if (!mysql_real_connect(connection.get(), or_default(login.host), or_default(login.username),
                            or_default(login.password), or_default(login.database),
                            static_cast<unsigned int>(login.port), nullptr, 0)) {
        error = "MariaDB: could not connect: " +
                one_line_without_secrets(mysql_error(connection.get()), secrets);
        return nullptr;
    }
    // Strict mode refuses a value that does not fit rather than cutting it;
    // a lock is waited for 10 s at most.
    const char *session = "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION', "
                          "innodb_lock_wait_timeout = 10, autocommit = 1";
    if (mysql_query(connection.get(), session) != 0) {
        error = "MariaDB: could not set up the session: " +
                one_line_without_secrets(mysql_error(connection.get()), secrets);
        return nullptr;
    }
    auto store = std::make_unique<mysql_store>(std::move(connection), login.password);
    if (const std::optional<std::string> refused = store->refused_schema()) {
        error = *refused;
        return nullptr;
    }
    return store;
}
