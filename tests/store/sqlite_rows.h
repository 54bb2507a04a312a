// The weather log's SQLite file as the tests look at it: straight through
// the SQLite library, not through the store under test.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

// An open connection to `path`, closed with the object.
class sqlite_file {
  public:
    explicit sqlite_file(const std::string &path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        sqlite3_busy_timeout(db_, 2000);
    }
    ~sqlite_file() { sqlite3_close(db_); }
    sqlite_file(const sqlite_file &) = delete;
    sqlite_file &operator=(const sqlite_file &) = delete;

    // Runs `sql`; throws with SQLite's message when it fails.
    void run(const std::string &sql) {
        char *message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
    }

    // Each row of `sql` as its fields' text joined by '|', NULL as "NULL".
    std::vector<std::string> rows(const std::string &sql) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        std::vector<std::string> result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i > 0) row += '|';
                const auto *text =
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                row += text ? text : "NULL";
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

  private:
    sqlite3 *db_ = nullptr;
};

// Every column of every stored row, in time order.
const char all_rows_sql[] = "SELECT * FROM readings ORDER BY station, time";
