// The backend that the DATABASE key names, with its connection settings.
#include <cstring>

#include "platform/file_system.h"
#include "settings/settings.h"
#include "station/config.h"
#include "store/log_station.h"
#include "store/mysql_store.h"
#include "store/postgresql_store.h"
#include "store/reading_store.h"
#include "store/sqlite_store.h"

std::unique_ptr<reading_store> open_reading_store(const skytarn_settings &settings,
                                                  const config_record &config, std::string &error,
                                                  bool &config_error) {
    config_error = false;
    if (settings.database == "sqlite") return open_sqlite_store(settings.sqlite_file, error);
    if (settings.database == "postgresql")
        return open_postgresql_store(config.pgsql_connect, settings.pgsql_table, error,
                                     config_error);
    if (settings.database == "mysql") {
        mysql_login login;
        login.host = config.mysql_host;
        login.port = config.mysql_port;
        login.username = config.mysql_username;
        login.password = config.mysql_password;
        login.database = config.mysql_database;
        return open_mysql_store(login, error);
    }
    config_error = true;
    error = "DATABASE must be sqlite, postgresql or mysql, not '" + settings.database + "'";
    return nullptr;
}

bool weather_log_missing(const skytarn_settings &settings) {
    return settings.database == "sqlite" && !status_of(settings.sqlite_file).exists;
}

std::string log_station_name(const skytarn_settings &settings) {
    if (settings.database == "postgresql" && !settings.pgsql_station.empty())
        return settings.pgsql_station;
    return station_name(settings);
}
