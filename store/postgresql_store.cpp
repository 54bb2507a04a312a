#include "store/postgresql_store.h"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/reading_values.h"
#include "store/secret_text.h"

namespace {

struct connection_closer {
    void operator()(PGconn *connection) const noexcept { PQfinish(connection); }
};
using connection_handle = std::unique_ptr<PGconn, connection_closer>;

struct result_clearer {
    void operator()(PGresult *result) const noexcept { PQclear(result); }
};
using result_handle = std::unique_ptr<PGresult, result_clearer>;

struct cancel_freer {
    void operator()(PGcancel *cancel) const noexcept { PQfreeCancel(cancel); }
};
using cancel_handle = std::unique_ptr<PGcancel, cancel_freer>;

struct options_freer {
    void operator()(PQconninfoOption *options) const noexcept { PQconninfoFree(options); }
};
using options_handle = std::unique_ptr<PQconninfoOption, options_freer>;

// PostgreSQL keeps 63 bytes of a name and cuts the rest without a word.
constexpr std::size_t longest_identifier = 63;

bool plain_identifier(const std::string &name) {
    if (name.empty() || name.size() > longest_identifier) return false;
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!letter(name[0])) return false;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// The value of `key` where the connection string writes `key=value`, as a
// URI query parameter or as a key/value pair, up to the next separator.
void add_written_values(const std::string &connect, const std::string &key,
                        std::vector<std::string> &secrets) {
    for (std::string::size_type at = connect.find(key + "="); at != std::string::npos;
         at = connect.find(key + "=", at + 1)) {
        std::string::size_type start = at + key.size() + 1;
        while (start < connect.size() && (connect[start] == ' ' || connect[start] == '\''))
            ++start;
        const std::string::size_type end = connect.find_first_of(" &'", start);
        secrets.push_back(connect.substr(start, end == std::string::npos ? end : end - start));
    }
}

// The password that `connect` carries, as libpq reads it and as it is
// written: a string libpq cannot parse is echoed, in part, in its message.
std::vector<std::string> secrets_of(const std::string &connect) {
    std::vector<std::string> secrets;
    char *parse_error = nullptr;
    const options_handle options(PQconninfoParse(connect.c_str(), &parse_error));
    PQfreemem(parse_error);
    for (const PQconninfoOption *option = options.get(); option && option->keyword; ++option)
        if (std::strcmp(option->keyword, "password") == 0 && option->val)
            secrets.emplace_back(option->val);
    // postgresql://USER:PASSWORD@HOST...
    const std::string::size_type scheme = connect.find("://");
    if (scheme != std::string::npos) {
        const std::string::size_type start = scheme + 3;
        const std::string::size_type at = connect.find('@', start);
        const std::string::size_type colon = connect.find(':', start);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            secrets.push_back(connect.substr(colon + 1, at - colon - 1));
    }
    add_written_values(connect, "password", secrets);
    return secrets;
}

// A value in PostgreSQL's text form; empty for NULL. A value that is not a
// finite number is no reading and goes in as NULL.
std::optional<std::string> text_of(const std::optional<double> &value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, *value);
    return std::string(text, written.ptr);
}
std::optional<std::string> text_of(const std::optional<int> &value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}
std::optional<std::string> text_of(const std::string &value) {
    if (value.empty()) return std::nullopt;
    return value;
}

template <typename Number> bool read_number(const char *text, Number &number) {
    const char *end = text + std::strlen(text);
    const auto read = std::from_chars(text, end, number);
    return read.ec == std::errc() && read.ptr == end;
}

// The 17 parameters of one row, as PQexecParams takes them.
class row_parameters {
  public:
    void fill(const std::string &station, const station_reading &taken) {
        const station_reading reading = station_figures(taken);
        texts_[0] = station;
        texts_[1] = std::to_string(static_cast<long long>(reading.time));
        present_[0] = present_[1] = true;
        int column = 2;
        visit_value_columns(reading, [&](const char *, const auto &value) {
            const std::optional<std::string> text = text_of(value);
            present_[column] = text.has_value();
            texts_[column] = text.value_or(std::string());
            ++column;
        });
        for (std::size_t i = 0; i < reading_column_count; ++i)
            pointers_[i] = present_[i] ? texts_[i].c_str() : nullptr;
    }
    const char *const *values() const { return pointers_; }

  private:
    std::string texts_[reading_column_count];
    bool present_[reading_column_count] = {};
    const char *pointers_[reading_column_count] = {};
};

bool sqlstate_is(const PGresult *result, const char *state) {
    const char *field = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return field && std::strcmp(field, state) == 0;
}
constexpr const char *undefined_table = "42P01";

// The reading of row `row` of a result of the columns in table order.
bool reading_of(const PGresult *result, int row, station_reading &reading) {
    reading = station_reading();
    long long time = 0;
    if (!read_number(PQgetvalue(result, row, 1), time)) return false;
    reading.time = static_cast<std::time_t>(time);
    int column = 2;
    bool readable = true;
    visit_value_columns(reading, [&](const char *, auto &value) {
        const int at = column++;
        if (PQgetisnull(result, row, at)) return;
        const char *text = PQgetvalue(result, row, at);
        using value_type = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<value_type, std::string>) {
            value = text;
        } else {
            typename value_type::value_type number{};
            if (read_number(text, number))
                value = number;
            else
                readable = false;
        }
    });
    return readable;
}

std::string quoted(const std::string &identifier) {
    return "\"" + identifier + "\"";
}

// Bounds for the statements that store: they never wait on a lock or a
// stuck server past these, and a commit returns once it is on disk whatever
// the server's default.
constexpr const char *store_limits[] = {"SET LOCAL statement_timeout = '15s'",
                                        "SET LOCAL lock_timeout = '10s'",
                                        "SET LOCAL synchronous_commit = on"};

// Two first runs at once would both create the tables; the lock (of an
// arbitrary key of skytarn's own) makes the second wait for the first.
constexpr const char *table_creation_lock = "SELECT pg_advisory_xact_lock(7583921046)";

class postgresql_store : public reading_store {
  public:
    postgresql_store(connection_handle connection, std::string table,
                     std::vector<std::string> secrets)
        : connection_(std::move(connection)), table_(std::move(table)),
          secrets_(std::move(secrets)) {}

    store_result store(const std::string &station,
                       const std::vector<station_reading> &readings) override {
        if (readings.empty()) return store_result::success();
        store_result result = store_in_transaction(station, readings);
        if (!result.ok) execute("ROLLBACK");
        return result;
    }

    store_result for_each(const std::string &station, std::time_t since, std::time_t until,
                          const std::function<bool(const station_reading &)> &visit) override {
        const std::string select = "SELECT " + reading_column_list() + " FROM " + quoted(table_) +
                                   " WHERE station = $1 AND time >= $2 AND time < $3"
                                   " ORDER BY time";
        const std::string since_text = std::to_string(static_cast<long long>(since));
        const std::string until_text = std::to_string(static_cast<long long>(until));
        const char *values[] = {station.c_str(), since_text.c_str(), until_text.c_str()};
        if (!PQsendQueryParams(connection_.get(), select.c_str(), 3, nullptr, values, nullptr,
                               nullptr, 0))
            return failure("could not read the weather log");
        // One row at a time: libpq would otherwise gather the whole result
        // in memory before handing over the first row.
        PQsetSingleRowMode(connection_.get());

        store_result outcome = store_result::success();
        bool stopped = false;
        station_reading reading;
        while (const result_handle result{PQgetResult(connection_.get())}) {
            const ExecStatusType status = PQresultStatus(result.get());
            if (status == PGRES_SINGLE_TUPLE) {
                if (stopped || !outcome.ok) continue;
                if (!reading_of(result.get(), 0, reading)) {
                    outcome = store_result::failure("PostgreSQL: the table " + table_ +
                                                    " holds a value that does not read");
                    stopped = cancel();
                } else if (!visit(reading)) {
                    stopped = cancel();
                }
            } else if (status != PGRES_TUPLES_OK && !stopped && outcome.ok &&
                       !sqlstate_is(result.get(), undefined_table)) {
                outcome = failure(result.get(), "could not read the weather log");
            }
        }
        return outcome;
    }

    // Null when the layout version the database records for the table is
    // one this build can write, else why not.
    std::optional<std::string> refused_schema() {
        const char *values[] = {table_.c_str()};
        const result_handle result(
            PQexecParams(connection_.get(), "SELECT version FROM skytarn_schema WHERE name = $1", 1,
                         nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
            if (sqlstate_is(result.get(), undefined_table)) return std::nullopt;
            return failure(result.get(), "could not read the layout version").message;
        }
        if (PQntuples(result.get()) == 0) return std::nullopt;
        int version = 0;
        if (!read_number(PQgetvalue(result.get(), 0, 0), version))
            return "PostgreSQL: skytarn_schema holds no readable version for " + table_;
        if (version > store_schema_version)
            return "PostgreSQL: the table " + table_ + " has layout version " +
                   std::to_string(version) + ", newer than version " +
                   std::to_string(store_schema_version) +
                   " that this skytarn writes; use a newer skytarn";
        return std::nullopt;
    }

  private:
    store_result store_in_transaction(const std::string &station,
                                      const std::vector<station_reading> &readings) {
        const std::string version = std::to_string(store_schema_version);
        const char *schema_values[] = {table_.c_str(), version.c_str()};
        const std::string create_table =
            "CREATE TABLE IF NOT EXISTS " + quoted(table_) + " (" +
            reading_column_definitions(
                "text", "bigint",
                [](const auto &value) {
                    using value_type = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<value_type, std::string>)
                        return "text";
                    else if constexpr (std::is_same_v<value_type, std::optional<int>>)
                        return "integer";
                    else
                        return "double precision";
                }) +
            ")";
        if (!command("BEGIN") || !command(store_limits[0]) || !command(store_limits[1]) ||
            !command(store_limits[2]) || !query(table_creation_lock) ||
            !command("CREATE TABLE IF NOT EXISTS skytarn_schema "
                     "(name text PRIMARY KEY, version integer NOT NULL)") ||
            !command("INSERT INTO skytarn_schema (name, version) VALUES ($1, $2) "
                     "ON CONFLICT (name) DO NOTHING",
                     schema_values, 2) ||
            !command(create_table.c_str()))
            return failure(last_error_, "could not prepare the weather log");

        const std::string insert = "INSERT INTO " + quoted(table_) + " (" + reading_column_list() +
                                   ") VALUES (" + placeholders() +
                                   ") ON CONFLICT (station, time) DO NOTHING";
        row_parameters parameters;
        for (const station_reading &reading : readings) {
            parameters.fill(station, reading);
            if (!command(insert.c_str(), parameters.values(),
                         static_cast<int>(reading_column_count)))
                return failure(last_error_, "could not store a reading");
        }
        if (!command("COMMIT")) return failure(last_error_, "could not commit the readings");
        return store_result::success();
    }

    static std::string placeholders() {
        std::string list;
        for (std::size_t i = 1; i <= reading_column_count; ++i)
            list += (i > 1 ? ", $" : "$") + std::to_string(i);
        return list;
    }

    // Runs `sql` with `values` as its parameters; false, with the result
    // kept in last_error_, unless it reports `expected`.
    bool run(const char *sql, const char *const *values, int count, ExecStatusType expected) {
        result_handle result(
            PQexecParams(connection_.get(), sql, count, nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(result.get()) == expected) return true;
        last_error_ = std::move(result);
        return false;
    }
    bool command(const char *sql, const char *const *values = nullptr, int count = 0) {
        return run(sql, values, count, PGRES_COMMAND_OK);
    }
    bool query(const char *sql) { return run(sql, nullptr, 0, PGRES_TUPLES_OK); }
    void execute(const char *sql) { result_handle(PQexec(connection_.get(), sql)); }

    // Asks the server to stop sending rows; the rest of the result is
    // drained by the caller. True, for the caller's "stopped".
    bool cancel() {
        const cancel_handle handle(PQgetCancel(connection_.get()));
        char ignored[256];
        if (handle) PQcancel(handle.get(), ignored, sizeof ignored);
        return true;
    }

    store_result failure(const char *what) const {
        return store_result::failure(
            "PostgreSQL: " + std::string(what) + ": " +
            one_line_without_secrets(PQerrorMessage(connection_.get()), secrets_));
    }
    store_result failure(const result_handle &result, const char *what) const {
        return failure(result.get(), what);
    }
    store_result failure(const PGresult *result, const char *what) const {
        const char *message = result ? PQresultErrorMessage(result) : "";
        if (!*message) return failure(what);
        return store_result::failure("PostgreSQL: " + std::string(what) + ": " +
                                     one_line_without_secrets(message, secrets_));
    }

    connection_handle connection_;
    std::string table_;
    std::vector<std::string> secrets_;
    result_handle last_error_;
};

void ignore_notice(void *, const char *) {}

} // namespace

std::unique_ptr<reading_store> open_postgresql_store(const std::string &connect,
                                                     const std::string &table, std::string &error,
                                                     bool &config_error) {
    config_error = false;
    if (!plain_identifier(table)) {
        config_error = true;
        error = "PGSQL_TABLE \"" + table +
                "\" is not a plain table name (a letter or _, then letters, digits or _, at "
                "most 63)";
        return nullptr;
    }
    const std::vector<std::string> secrets = secrets_of(connect);
    char *parse_error = nullptr;
    const options_handle parsed(PQconninfoParse(connect.c_str(), &parse_error));
    if (!parsed) {
        config_error = true;
        error = "PGSQL_CONNECT is not a libpq connection string: " +
                one_line_without_secrets(parse_error ? parse_error : "out of memory", secrets);
        PQfreemem(parse_error);
        return nullptr;
    }

    // The bounds come after the connection string, so they hold whatever it
    // says: the connection is given up after 10 s, and a server that stops
    // answering is noticed within 15 s.
    const char *keys[] = {
        "dbname",          "connect_timeout",     "tcp_user_timeout", "keepalives",
        "keepalives_idle", "keepalives_interval", "keepalives_count", nullptr};
    const char *values[] = {connect.c_str(), "10", "15000", "1", "5", "2", "3", nullptr};
    connection_handle connection(PQconnectdbParams(keys, values, 1));
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        error = "PostgreSQL: could not connect: " +
                one_line_without_secrets(
                    connection ? PQerrorMessage(connection.get()) : "out of memory", secrets);
        return nullptr;
    }
    // "relation already exists, skipping" and the like are no news to the
    // user; libpq would print them on standard error.
    PQsetNoticeProcessor(connection.get(), ignore_notice, nullptr);
    // Numbers come back with every digit they were stored with.
    const result_handle digits(PQexec(connection.get(), "SET extra_float_digits = 3"));
    if (PQresultStatus(digits.get()) != PGRES_COMMAND_OK) {
        error = "PostgreSQL: could not set up the session: " +
                one_line_without_secrets(PQresultErrorMessage(digits.get()), secrets);
        return nullptr;
    }

    auto store = std::make_unique<postgresql_store>(std::move(connection), table, secrets);
    if (const std::optional<std::string> refused = store->refused_schema()) {
        error = *refused;
        return nullptr;
    }
    return store;
}
