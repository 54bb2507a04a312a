#include "support/postgres_server.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <stdexcept>

namespace {

const std::string bin = "/usr/lib/postgresql/15/bin/";

bool executable(const std::string &path) {
    return ::access(path.c_str(), X_OK) == 0;
}

struct connection_closer {
    void operator()(PGconn *connection) const noexcept { PQfinish(connection); }
};
struct result_clearer {
    void operator()(PGresult *result) const noexcept { PQclear(result); }
};

} // namespace

std::string postgres_server::unavailable() {
    if (!executable(bin + "initdb") || !executable(bin + "postgres"))
        return "PostgreSQL 15 is not installed (" + bin + "postgres)";
    server_account account;
    if (::geteuid() == 0 && !find_account("postgres", account))
        return "there is no postgres account to run the server as";
    return "";
}

postgres_server::postgres_server() : password_("tarn-" + random_word()) {
    if (::geteuid() == 0 && !find_account("postgres", account_))
        throw std::runtime_error("there is no postgres account to run the server as");
    folder_ = std::make_unique<server_folder>("skytarn-postgres", account_);
    const std::string password_file = folder_->write("password", password_ + "\n");
    const std::filesystem::path log = folder_->path() / "server.log";
    const int made =
        run_to_end({bin + "initdb", "--pgdata=" + (folder_->path() / "data").string(),
                    "--username=skytarn", "--pwfile=" + password_file, "--auth=scram-sha-256",
                    "--encoding=UTF8", "--locale=C", "--no-sync", "--no-instructions"},
                   account_, log, std::chrono::seconds(60));
    if (made != 0)
        throw std::runtime_error("initdb failed (" + std::to_string(made) + "):\n" + tail_of(log));
    start();
}

postgres_server::~postgres_server() {
    stop();
}

void postgres_server::start() {
    if (launch_on_free_port(
            port_, [&] { return launch(); }, [&] { stop(); }))
        return;
    throw std::runtime_error("the PostgreSQL server did not start:\n" +
                             tail_of(folder_->path() / "server.log"));
}

bool postgres_server::launch() {
    process_.start({bin + "postgres", "-D", (folder_->path() / "data").string(), "-p",
                    std::to_string(port_), "-k", folder_->path().string(), "-c",
                    "listen_addresses=127.0.0.1", "-c", "shared_buffers=16MB", "-c",
                    "max_connections=20", "-c", "fsync=off"},
                   account_, folder_->path() / "server.log");
    const std::string ping =
        "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres connect_timeout=2";
    return wait_until_ready(process_, std::chrono::seconds(30),
                            [&] { return PQping(ping.c_str()) == PQPING_OK; });
}

void postgres_server::stop() {
    process_.stop(SIGINT, std::chrono::seconds(30));
}

std::string postgres_server::uri(const std::string &password) const {
    return "postgresql://skytarn:" + password + "@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

std::string postgres_server::query(const std::string &sql) const {
    const std::unique_ptr<PGconn, connection_closer> connection(
        PQconnectdb((uri() + "?connect_timeout=10").c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect: ") +
                                 PQerrorMessage(connection.get()));
    const std::unique_ptr<PGresult, result_clearer> result(PQexec(connection.get(), sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK) return "";
    if (status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
    if (PQntuples(result.get()) == 0) return "";
    if (PQgetisnull(result.get(), 0, 0)) return "NULL";
    return PQgetvalue(result.get(), 0, 0);
}
