/*
 * Builds the weather page from two constant pieces of HTML with the report's JSON between them.
 * The first piece sets up error collection and styles and opens a data element; the second closes
 * it, loads the charting library and runs a script that reads the data and builds the sections,
 * tables and charts in the browser. The C++ side therefore does no layout of values: a change to
 * what the page shows means a change to the script, to the JSON, or to both together. A hidden
 * status element carries counts of charts, drawings and errors for whoever inspects the loaded
 * page.
 */
#include "report/page_template.h"

namespace {

// The error listeners come first because they hear just what happens after they are added. The
// true asks for the capture phase: a script that fails to load fires an error that does not bubble
// up to the window, and without it that failure would go unrecorded. The text must end right after
// the opening tag of the data element, since whatever follows is parsed as part of the JSON. The
// element's type keeps the browser from running its content. The delimiter named page lets quotes
// and brackets stand in the raw string as they are.
const char page_start[] = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Weather</title>
<script>
// Caught before anything else runs, so that an error of the library or of
// the page shows in the status element.
window.reportErrors = [];
window.addEventListener("error", function (event) {
  window.reportErrors.push(String(event.message || "error loading " + (event.target && event.target.src)));
}, true);
window.addEventListener("unhandledrejection", function (event) {
  window.reportErrors.push(String(event.reason));
});
</script>
<style>
:root { --ink: #1d2733; --muted: #5f6b78; --card: #ffffff; --line: #dde3ea; --back: #eef2f6; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif;
       color: var(--ink); background: var(--back); }
header { padding: 18px 24px 8px; }
header h1 { margin: 0; font-size: 24px; }
header p { margin: 2px 0 0; color: var(--muted); }
main { padding: 8px 24px 24px; display: grid; gap: 16px;
       grid-template-columns: repeat(auto-fill, minmax(460px, 1fr)); }
section { background: var(--card); border: 1px solid var(--line); border-radius: 10px;
          padding: 12px 16px; }
section h2 { margin: 0 0 8px; font-size: 16px; }
section.wide { grid-column: 1 / -1; }
.message { font-size: 18px; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 3px 8px; text-align: right; border-bottom: 1px solid var(--line);
         white-space: nowrap; }
th:first-child, td:first-child { text-align: left; }
thead th { color: var(--muted); font-weight: 600; }
.latest { display: grid; gap: 6px 18px; grid-template-columns: repeat(auto-fill, minmax(190px, 1fr)); }
.latest div span { display: block; color: var(--muted); font-size: 13px; }
.latest div b { font-size: 20px; font-weight: 600; }
.chart { position: relative; height: 260px; }
#report-status { display: none; }
</style>
</head>
<body>
<header><h1 id="title">Weather</h1><p id="subtitle"></p></header>
<main id="report"></main>
<div id="report-status" data-charts="0" data-rendered="0" data-errors="0"></div>
<script type="application/json" id="report-data">)page";

// Begins by closing the data element, then loads chart.min.js by a relative path, so the library
// must lie beside the page. Plain scripts run in document order, which lets the last one parse the
// data and test for Chart at once. Values enter the page through textContent and setAttribute and
// are not parsed as HTML. An exception outside the try blocks ends the function, leaving the
// sections built so far. After each drawing the plugin counts pixels whose alpha, every fourth
// byte from index 3, is not zero, so a chart that rendered blank shows as data-painted 0.
const char page_end[] = R"page(</script>
<script src="chart.min.js"></script>
<script>
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("report-data").textContent);
  var report = document.getElementById("report");
  var status = document.getElementById("report-status");
  var rendered = {};

  function element(tag, attributes, text) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) { node.setAttribute(name, attributes[name]); });
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function section(title, wide) {
    var node = element("section", wide ? { "class": "wide" } : {});
    node.appendChild(element("h2", {}, title));
    report.appendChild(node);
    return node;
  }
  function showStatus() {
    status.setAttribute("data-rendered", String(Object.keys(rendered).length));
    status.setAttribute("data-errors", String(window.reportErrors.length));
    status.textContent = window.reportErrors.join("\n");
  }

  document.title = "Weather at " + data.station;
  document.getElementById("title").textContent = "Weather at " + data.station;
  document.getElementById("subtitle").textContent =
    "Page made " + data.generated + " (" + data.timezone + ")";
  status.setAttribute("data-charts", String(data.charts.length));

  if (data.message) {
    section("No readings", true).appendChild(element("p", { "class": "message" }, data.message));
  }
  if (data.latest) {
    var latest = section("Latest reading, " + data.latest.time, true);
    var grid = element("div", { "class": "latest", id: "latest" });
    data.latest.values.forEach(function (value) {
      var cell = element("div", { "data-value": value.key });
      cell.appendChild(element("span", {}, value.label));
      cell.appendChild(element("b", {}, value.text));
      grid.appendChild(cell);
    });
    latest.appendChild(grid);
  }
  if (data.today && data.today.length) {
    var today = section("Today's lows and highs (since midnight)", true);
    var table = element("table", { id: "extremes" });
    var head = element("tr");
    ["", "Lowest", "at", "Highest", "at"].forEach(function (text) { head.appendChild(element("th", {}, text)); });
    table.appendChild(element("thead")).appendChild(head);
    var body = table.appendChild(element("tbody"));
    data.today.forEach(function (row) {
      var line = element("tr", { "data-value": row.key });
      line.appendChild(element("td", {}, row.label + " (" + row.unit + ")"));
      line.appendChild(element("td", { "class": "low" }, row.low));
      line.appendChild(element("td", { "class": "low-time" }, row.low_time));
      line.appendChild(element("td", { "class": "high" }, row.high));
      line.appendChild(element("td", { "class": "high-time" }, row.high_time));
      body.appendChild(line);
    });
    today.appendChild(table);
  }

  var colours = ["#d1495b", "#2e86ab", "#66a182", "#edae49", "#8d6cab", "#4f5d75"];
  var hour = 3600 * 1000;
  function two(number) { return (number < 10 ? "0" : "") + number; }
  var weekdays = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
  // The x values are the local clock's time as milliseconds since 1970:
  // read back with the UTC fields, they give the station's local time
  // whatever the browser's time zone.
  function clockText(value) {
    var date = new Date(value);
    return two(date.getUTCHours()) + ":" + two(date.getUTCMinutes());
  }
  function dayText(value) {
    var date = new Date(value);
    return weekdays[date.getUTCDay()] + " " + date.getUTCDate();
  }

  var drawnPlugin = {
    id: "reportDrawn",
    afterRender: function (chart) {
      var canvas = chart.canvas;
      var counts = chart.data.datasets.map(function (set, index) {
        return chart.getDatasetMeta(index).data.length;
      });
      canvas.setAttribute("data-points", counts.join(","));
      var painted = 0;
      try {
        var pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        for (var k = 3; k < pixels.length; k += 4) if (pixels[k] !== 0) ++painted;
      } catch (error) {
        window.reportErrors.push(String(error));
      }
      canvas.setAttribute("data-painted", String(painted));
      rendered[canvas.id] = true;
      showStatus();
    }
  };

  function chartOptions(chart) {
    var scales = {};
    if (chart.kind === "bar") {
      scales.x = { type: "category", grid: { display: false } };
    } else {
      var step = chart.range === "day" ? 3 * hour : 24 * hour;
      scales.x = { type: "linear", min: chart.x_min, max: chart.x_max,
        ticks: { stepSize: step, maxRotation: 0,
                 callback: chart.range === "day" ? clockText : dayText } };
    }
    scales.y = { title: { display: true, text: chart.unit } };
    if (chart.kind === "bar") scales.y.beginAtZero = true;
    if (chart.datasets.some(function (set) { return set.axis === "direction"; })) {
      scales.direction = { position: "right", min: 0, max: 360, grid: { drawOnChartArea: false },
        ticks: { stepSize: 90, callback: function (value) { return ({ 0: "N", 90: "E", 180: "S", 270: "W", 360: "N" })[value]; } } };
    }
    return {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      spanGaps: false,
      normalized: true,
      interaction: { mode: "nearest", intersect: false },
      elements: { point: { radius: 0, hitRadius: 6 }, line: { borderWidth: 2 } },
      plugins: {
        legend: { labels: { boxWidth: 12 } },
        tooltip: { callbacks: { title: function (items) {
          if (!items.length || chart.kind === "bar") return items.length ? items[0].label : "";
          return (chart.range === "day" ? "" : dayText(items[0].parsed.x) + " ") + clockText(items[0].parsed.x);
        } } }
      },
      scales: scales
    };
  }

  function dataset(set, index, chart) {
    var colour = colours[index % colours.length];
    var made = { label: set.label, data: set.data, borderColor: colour, backgroundColor: colour,
                 spanGaps: false };
    if (chart.kind === "bar") {
      made.backgroundColor = "#2e86ab";
      made.borderColor = "#2e86ab";
    } else if (set.axis === "direction") {
      made.yAxisID = "direction";
      made.showLine = false;
      made.pointRadius = 2;
      made.pointStyle = "circle";
    }
    return made;
  }

  if (typeof Chart === "undefined") {
    if (data.charts.length) window.reportErrors.push("the charting library " + "chart.min.js did not load");
  } else {
    data.charts.forEach(function (chart) {
      var box = section(chart.title, false);
      var holder = box.appendChild(element("div", { "class": "chart" }));
      var canvas = holder.appendChild(element("canvas", { id: chart.id, "data-range": chart.range }));
      // The drawn pixels are read back after each drawing (data-painted):
      // ask for a canvas made for that before Chart.js takes its context.
      canvas.getContext("2d", { willReadFrequently: true });
      try {
        new Chart(canvas, {
          type: chart.kind,
          data: { labels: chart.labels, datasets: chart.datasets.map(function (set, index) { return dataset(set, index, chart); }) },
          options: chartOptions(chart),
          plugins: [drawnPlugin]
        });
      } catch (error) {
        window.reportErrors.push(String(error && error.stack || error));
      }
    });
  }
  showStatus();
  window.addEventListener("error", showStatus);
})();
</script>
</body>
</html>
)page";

} // namespace

// Joins the three parts without looking at the JSON or changing it. The caller must pass text that
// cannot close the script element early: the HTML parser ends the element at the first closing
// script tag, even inside a JSON string. Escaping as HTML entities would not do, as entities are
// not decoded in a script element. make_report passes the result of embedded_json here.
std::string page_text(const std::string &json) {
    std::string page;
    // One allocation then holds the whole page. sizeof gives the full text length because both
    // pieces are arrays, not pointers; it counts their two terminators as well, so the reservation
    // is two characters more than needed.
    page.reserve(sizeof page_start + json.size() + sizeof page_end);
    page += page_start;
    page += json;
    // The script in this piece sets what the JSON must hold. data.charts must be an array, even an
    // empty one, since its length is read unconditionally, while message, latest and today may be
    // absent. Chart ids must differ: drawings are recorded by id, so a redraw counts once and
    // data-rendered reaches data-charts when each chart has been drawn. A chart with range day
    // gets a tick every 3 * 3600 * 1000 = 10800000 milliseconds, other line charts one a day.
    // Directions are drawn as points without a line, because a line from 350 to 10 degrees would
    // cross the whole axis.
    page += page_end;
    return page;
}
