// PLACEHOLDER until the PostgreSQL backend lands: this file is replaced
// whole by it. It opens nothing.
#include "store/postgresql_store.h"

std::unique_ptr<reading_store> open_postgresql_store(const std::string &, const std::string &,
                                                     std::string &error, bool &config_error) {
    config_error = false;
    error = "the PostgreSQL weather log is not built yet";
    return nullptr;
}
