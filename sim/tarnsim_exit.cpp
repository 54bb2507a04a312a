/*
 * Prints one message to standard error and exits; the system variant reads errno, so call it
 * before anything else changes that.
 */
#include "sim/tarnsim_exit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void tarnsim_usage_error(const std::string &message) {
    std::fprintf(stderr, "tarnsim: %s\n(tarnsim --help lists the options)\n", message.c_str());
    std::exit(tarnsim_usage_status);
}

void tarnsim_system_failure(const std::string &what) {
    std::fprintf(stderr, "tarnsim: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(tarnsim_failure_status);
}
