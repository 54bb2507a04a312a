#include "support/mariadb_server.h"

#include <mysql.h>
#include <unistd.h>

#include <stdexcept>

namespace {

const std::string server_binary = "/usr/sbin/mariadbd";
const std::string install_binary = "/usr/bin/mariadb-install-db";

bool executable(const std::string &path) {
    return ::access(path.c_str(), X_OK) == 0;
}

struct connection_closer {
    void operator()(MYSQL *connection) const noexcept { mysql_close(connection); }
};
using connection_handle = std::unique_ptr<MYSQL, connection_closer>;

// A connection as `login`, or null.
connection_handle connect(const mysql_login &login) {
    connection_handle connection(mysql_init(nullptr));
    const unsigned int timeout = 5;
    mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(connection.get(), MYSQL_OPT_READ_TIMEOUT, &timeout);
    if (!mysql_real_connect(connection.get(), login.host.c_str(), login.username.c_str(),
                            login.password.c_str(), login.database.c_str(),
                            static_cast<unsigned int>(login.port), nullptr, 0))
        return nullptr;
    return connection;
}

// The server, run as root, must be told so; as any other user it runs as
// that user.
std::vector<std::string> as_user(std::vector<std::string> arguments) {
    if (::geteuid() == 0) arguments.push_back("--user=root");
    return arguments;
}

} // namespace

std::string mariadb_server::unavailable() {
    if (!executable(server_binary) || !executable(install_binary))
        return "MariaDB is not installed (" + server_binary + ")";
    return "";
}

// The password fits MYSQL_PASSWORD (at most 24 characters), so that a
// configuration file can name it for skytarn itself.
mariadb_server::mariadb_server() : password_("tarn-" + random_word().substr(0, 19)) {
    folder_ = std::make_unique<server_folder>("skytarn-mariadb", account_);
    const std::filesystem::path log = folder_->path() / "server.log";
    const int made = run_to_end(
        as_user({install_binary, "--no-defaults",
                 "--datadir=" + (folder_->path() / "data").string(),
                 // Its bootstrap server's temporary tables would otherwise
                 // meet those of other suites' servers in /tmp.
                 "--tmpdir=" + folder_->path().string(), "--auth-root-authentication-method=socket",
                 "--skip-test-db", "--skip-name-resolve"}),
        account_, log, std::chrono::seconds(120));
    if (made != 0)
        throw std::runtime_error("mariadb-install-db failed (" + std::to_string(made) + "):\n" +
                                 tail_of(log, 40));
    // Run at every start, hence IF NOT EXISTS; one statement a line.
    folder_->write("init.sql", "CREATE DATABASE IF NOT EXISTS weather;\n"
                               "CREATE USER IF NOT EXISTS 'skytarn'@'127.0.0.1' IDENTIFIED BY '" +
                                   password_ +
                                   "';\n"
                                   "GRANT ALL ON weather.* TO 'skytarn'@'127.0.0.1';\n");
    start();
}

mariadb_server::~mariadb_server() {
    stop();
}

void mariadb_server::start() {
    if (launch_on_free_port(
            port_, [&] { return launch(); }, [&] { stop(); }))
        return;
    throw std::runtime_error("the MariaDB server did not start:\n" +
                             tail_of(folder_->path() / "server.log"));
}

bool mariadb_server::launch() {
    const std::filesystem::path &folder = folder_->path();
    process_.start(
        as_user({server_binary, "--no-defaults", "--datadir=" + (folder / "data").string(),
                 "--socket=" + (folder / "mysqld.sock").string(),
                 "--pid-file=" + (folder / "mysqld.pid").string(),
                 "--log-error=" + (folder / "server.log").string(),
                 "--init-file=" + (folder / "init.sql").string(), "--tmpdir=" + folder.string(),
                 "--port=" + std::to_string(port_), "--bind-address=127.0.0.1",
                 "--skip-name-resolve", "--innodb-buffer-pool-size=16M", "--max-connections=20"}),
        account_, folder / "server.log");
    const mysql_login user = login();
    return wait_until_ready(process_, std::chrono::seconds(60),
                            [&] { return connect(user) != nullptr; });
}

void mariadb_server::stop() {
    process_.stop(SIGTERM, std::chrono::seconds(30));
}

mysql_login mariadb_server::login() const {
    mysql_login login;
    login.host = "127.0.0.1";
    login.port = port_;
    login.username = "skytarn";
    login.password = password_;
    login.database = "weather";
    return login;
}

std::string mariadb_server::query(const std::string &sql) const {
    const connection_handle connection = connect(login());
    if (!connection) throw std::runtime_error("cannot connect to the MariaDB server");
    if (mysql_real_query(connection.get(), sql.c_str(), sql.size()) != 0)
        throw std::runtime_error(sql + ": " + mysql_error(connection.get()));
    MYSQL_RES *result = mysql_store_result(connection.get());
    if (!result) return "";
    const MYSQL_ROW row = mysql_fetch_row(result);
    const std::string value = !row ? "" : row[0] ? row[0] : "NULL";
    mysql_free_result(result);
    return value;
}
