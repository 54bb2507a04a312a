// The weather page: the gathered data as the page's JSON, and the page with
// Chart.js written into a folder.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "report/report_data.h"
#include "report/report_units.h"

// The page's data: the station, when the page was made, the latest
// reading, the day's lows and highs and the charts, each figure in `units`
// and each time on the local clock. A chart's line data are [x, y] pairs,
// x the local clock's time in milliseconds since 1970 and y null where the
// reading lacks the value or the log has a gap; bar data are one figure a
// label. `message` says why there is nothing to show when the week holds
// no reading.
nlohmann::ordered_json report_json(const report_data &data, const report_units &units,
                                   const std::string &station);

// The JSON text to embed in the page: `json` with every "<" written as
// \u003c, so that no text of the data can end the script element that
// holds it.
std::string embedded_json(const nlohmann::ordered_json &json);

// Writes `folder`/index.html and, beside it, Chart.js copied from
// `chart_library` (a path), creating the folder when missing. Each file is
// replaced in one step, the library first, so the page never names a
// missing file. A folder reached through a symbolic link of another user
// (link_rule::own_or_root), as `folder` or one it lies in, is left alone.
// Returns false with `error` naming what failed; a file that could not be
// replaced is as it was.
bool write_report(const std::string &folder, const std::string &page,
                  const std::string &chart_library, std::string &error);

// Where the Debian package libjs-chart.js puts Chart.js, as found when the
// build was configured.
const char *installed_chart_library();
