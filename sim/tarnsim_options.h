// tarnsim's command line.
#pragma once

#include <string>

#include "sim/station_model.h"

struct tarnsim_options {
    std::string image; // empty: every nibble 0
    std::string log;
    std::string dump;
    std::string link;
    station_faults faults;
    bool pace = false;
};

// Reads the arguments. Prints the usage and exits 0 on --help; names the
// fault and exits with the usage status on anything it cannot use.
tarnsim_options parse_tarnsim_options(int argc, char **argv);
