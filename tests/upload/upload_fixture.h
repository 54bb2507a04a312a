// What the upload tests share: the values the demo image's reading sends to
// Weather Underground, the CWOP packet taken apart, and the two throwaway
// certificates.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tls_server.h"

using query_list = std::vector<std::pair<std::string, std::string>>;

// The query after ID, PASSWORD and dateutc for the current values of
// sim/images/demo.img, in order; no dailyrainin.
inline const query_list &demo_wu_values() {
    static const query_list values = {{"tempf", "25.7"},
                                      {"humidity", "81"},
                                      {"dewptf", "20.7"},
                                      {"windchillf", "16.2"},
                                      {"windspeedmph", "9.4"},
                                      {"winddir", "293"},
                                      {"rainin", "0.00"},
                                      {"baromin", "30.159"},
                                      {"indoortempf", "70.5"},
                                      {"indoorhumidity", "38"},
                                      {"softwaretype", "skytarn " SKYTARN_VERSION},
                                      {"action", "updateraw"}};
    return values;
}

// The fields of a CWOP packet by name: id, stamp, lat, lon, dir, speed, gust,
// temp, r, p, P, h, b, software. Empty, with a test failure, for a line of
// another layout.
inline std::map<std::string, std::string> cwop_fields(const std::string &line) {
    static const std::regex layout(
        R"(^([^>]+)>APRS,TCPIP\*:@(\d{6})z(.{8})/(.{9})_(.{3})/(.{3})g(.{3})t(.{3})r(.{3})p(.{3}))"
        R"(P(.{3})h(.{2})b(.{5})\.(.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, layout)) {
        ADD_FAILURE() << "not a CWOP packet: " << line;
        return {};
    }
    const char *names[] = {"id",   "stamp", "lat", "lon", "dir", "speed", "gust",
                           "temp", "r",     "p",   "P",   "h",   "b",     "software"};
    std::map<std::string, std::string> fields;
    for (int i = 0; i < 14; ++i)
        fields[names[i]] = m[i + 1];
    return fields;
}

// Two self-signed certificates for 127.0.0.1, made once per test run: the
// tests trust the first and not the second.
struct certificate_pair {
    test_certificate trusted = make_test_certificate("trusted");
    test_certificate other = make_test_certificate("not trusted");
};

inline const certificate_pair &certificates() {
    static const certificate_pair pair;
    return pair;
}
