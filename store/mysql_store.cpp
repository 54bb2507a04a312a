// PLACEHOLDER until the MariaDB backend lands: this file is replaced whole
// by it. It opens nothing.
#include "store/mysql_store.h"

std::unique_ptr<reading_store> open_mysql_store(const mysql_login &, std::string &error) {
    error = "the MariaDB weather log is not built yet";
    return nullptr;
}
