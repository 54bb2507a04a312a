// The weather page made in one call, as `skytarn report` and `skytarn log`
// make it.
#pragma once

#include <ctime>
#include <string>

#include "station/config.h"
#include "store/reading_store.h"

// Gathers the data of `station` from `store` as of `now` and writes the page
// into `folder` in the units of `config` (see write_report). The failure's
// message names the query or the file that failed.
store_result make_report(reading_store &store, const std::string &station,
                         const config_record &config, std::time_t now, const std::string &folder);
