// The CWOP weather report: one APRS position-with-weather packet of a
// reading, as citizen_weather_send sends it.
//
// Layout (every number rounded to the nearest, dots of the field's width
// for a value that is missing, removed by its limit, or does not fit):
//
//   CW0001>APRS,TCPIP*:@221330z5540.12N/01224.60E_293/009g...t026r000p005P003h81b10213.skytarn-1.10
//   ID    >path        @DDHHMMz LAT      / LON     _DDD/SSS gust TTT  rRRR pPPP PPPP hHH bBBBBB
//
//   DDHHMM  the reading's UTC day, hour and minute
//   DDD     wind direction, degrees        SSS   wind speed, mph
//   g...    gust: the station has none     TTT   degrees Fahrenheit: "077", "-05"
//   rRRR    rain of the last hour          pPPP  of the last 24 hours
//   PPPP    since local midnight           (all three in hundredths of an inch)
//   hHH     humidity, 100 % as "00"        bBBBBB relative pressure, tenths of hPa
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reading/reading.h"

// True when `latitude` reads ddmm.hhN or ddmm.hhS (degrees to 90, minutes
// below 60) and `longitude` dddmm.hhE or dddmm.hhW (degrees to 180).
bool is_cwop_latitude(const std::string &latitude);
bool is_cwop_longitude(const std::string &longitude);

struct cwop_packet {
    std::string text;
    // One line for each value that was there but does not fit its field
    // (written as dots), for standard error.
    std::vector<std::string> not_fitting;
};

// The packet of `reading` (limits already applied) for station `id` at the
// position `latitude`/`longitude` (checked by the caller), with the rain
// since midnight `daily_rain_mm` when known.
cwop_packet make_cwop_packet(const std::string &id, const std::string &latitude,
                             const std::string &longitude, const station_reading &reading,
                             const std::optional<double> &daily_rain_mm);
