// A throwaway PostgreSQL server for tests: a cluster made by initdb in a
// temporary folder, the server listening on a free port of 127.0.0.1 (and
// on a socket in that folder), one password-protected superuser. Stopped by
// its PID and removed with the object.
//
//   if (const std::string why = postgres_server::unavailable(); !why.empty()) GTEST_SKIP() << why;
//   postgres_server server;
//   open_postgresql_store(server.uri(), "readings", error, config_error);
//   server.query("SELECT count(*) FROM readings");  // "1"
#pragma once

#include <memory>
#include <string>

#include "support/server_process.h"

class postgres_server {
  public:
    // Why no server can be started here (the binaries, or the account to
    // run them as when the tests run as root, are missing); empty when one
    // can.
    static std::string unavailable();

    // Makes the cluster and starts the server; throws std::runtime_error,
    // with the end of the server's log, when it does not come up within 30 s.
    postgres_server();
    ~postgres_server();
    postgres_server(const postgres_server &) = delete;
    postgres_server &operator=(const postgres_server &) = delete;

    // Stops the server (fast shutdown), bounded; start() brings it back on
    // the same cluster and port.
    void stop();
    void start();

    // postgresql://skytarn:PASSWORD@127.0.0.1:PORT/postgres with the right
    // password, or with `password`.
    std::string uri() const { return uri(password_); }
    std::string uri(const std::string &password) const;
    const std::string &password() const { return password_; }
    int port() const { return port_; }

    // The first field of the first row of what `sql` returns: "NULL" for a
    // NULL, "" when there is no row. Throws std::runtime_error on an error.
    std::string query(const std::string &sql) const;

  private:
    bool launch();

    server_account account_;
    std::unique_ptr<server_folder> folder_;
    server_process process_;
    std::string password_;
    int port_ = 0;
};
