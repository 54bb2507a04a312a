// A throwaway MariaDB server for tests: a data folder made by
// mariadb-install-db in a temporary folder, the server listening on a free
// port of 127.0.0.1 (and on a socket in that folder), a user "skytarn" with a
// password and all rights on the database "weather". Stopped by its PID and
// removed with the object.
#pragma once

#include <memory>
#include <string>

#include "support/server_process.h"
#include "store/mysql_store.h"

class mariadb_server {
  public:
    // Why no server can be started here (mariadbd or mariadb-install-db
    // missing); empty when one can.
    static std::string unavailable();

    // Makes the data folder and starts the server; throws
    // std::runtime_error, with the end of the server's log, when it does not
    // come up within 60 s.
    mariadb_server();
    ~mariadb_server();
    mariadb_server(const mariadb_server &) = delete;
    mariadb_server &operator=(const mariadb_server &) = delete;

    // Stops the server, bounded; start() brings it back on the same data
    // and port.
    void stop();
    void start();

    // The login of the user "skytarn" on 127.0.0.1, database "weather",
    // with the right password.
    mysql_login login() const;
    const std::string &password() const { return password_; }

    // The first field of the first row of what `sql` returns: "NULL" for a
    // NULL, "" when there is no row or no result. Throws std::runtime_error
    // on an error.
    std::string query(const std::string &sql) const;

  private:
    bool launch();

    server_account account_;
    std::unique_ptr<server_folder> folder_;
    server_process process_;
    std::string password_;
    int port_ = 0;
};
