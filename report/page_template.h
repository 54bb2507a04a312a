// The text of the weather page: its HTML, style and script. The page reads
// its data from the JSON in the script element "report-data" and draws the
// charts with Chart.js, loaded from "chart.min.js" beside it; it needs
// nothing from the network.
//
// When it is done, the element "report-status" carries:
//   data-charts    the number of charts the data asks for;
//   data-rendered  the number of those that Chart.js has drawn;
//   data-errors    the number of script errors caught (their texts are the
//                  element's content);
// and each chart's canvas carries data-points (the number of elements that
// Chart.js laid out for each data set, comma-separated) and data-painted
// (the number of pixels drawn on it).
#pragma once

#include <string>

// The name under which Chart.js is copied beside the page.
constexpr const char *chart_library_name = "chart.min.js";

// The page with `json` (JSON text in which no "<" appears) as its data.
std::string page_text(const std::string &json);
