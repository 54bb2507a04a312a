#pragma once

#include <memory>
#include <string>

#include "store/reading_store.h"

struct mysql_login {
    std::string host;
    int port = 0; // 0: the connector's default
    std::string username;
    std::string password;
    std::string database;
};

// The weather log on the MariaDB or MySQL server of `login`, table
// "readings". Null with `error` set (never holding the password) when the
// server cannot be reached, the login is refused or the schema is newer.
std::unique_ptr<reading_store> open_mysql_store(const mysql_login &login, std::string &error);
