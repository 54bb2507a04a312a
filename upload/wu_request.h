// The Weather Underground upload request: the query of one reading, in the
// service's imperial units, appended to the upload URL.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reading/reading.h"

// One parameter of the query, its value not yet percent-encoded.
using wu_parameter = std::pair<std::string, std::string>;

// The query's parameters in order: ID, PASSWORD, dateutc ("YYYY-MM-DD
// HH:MM:SS", UTC, the reading's time), tempf, humidity, dewptf, windchillf,
// windspeedmph, winddir, rainin (the last hour), dailyrainin (from
// `daily_rain_mm`), baromin (relative pressure), indoortempf,
// indoorhumidity, softwaretype ("skytarn VERSION"), action=updateraw.
// Temperatures and speeds have one decimal, rain two, pressure three,
// humidity and direction none, each rounded to the nearest. A value the
// reading does not hold (missing, or removed by its limit) is left out.
std::vector<wu_parameter> wu_parameters(const station_reading &reading,
                                        const std::optional<double> &daily_rain_mm,
                                        const std::string &id, const std::string &password);

// What the password is shown as wherever a request is printed.
constexpr const char *masked_password = "****";

// `base_url` with the query of `parameters` appended ('?' or, when the URL
// has a query already, '&'), every value percent-encoded. With `mask`, the
// PASSWORD value is written as masked_password instead.
std::string wu_url(const std::string &base_url, const std::vector<wu_parameter> &parameters,
                   bool mask);

// True when `url` starts with "https://" or "http://" and has a host after.
bool is_wu_url(const std::string &url);
