#include "store/reading_spool.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/append_file.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "reading/reading_json.h"

const char spool_file_name[] = "skytarn-spool.jsonl";
const char refused_file_name[] = "skytarn-spool-refused.jsonl";

std::string spool_lock_path(const std::string &path) {
    return path + ".lock";
}

file_lock lock_spool(const std::string &path, std::string &error) {
    return lock_file(spool_lock_path(path), spool_lock_wait, error);
}

namespace {

// The whole file, empty when there is none; false with `why` set when what
// stands under the name is not to be read.
bool file_text(const std::string &path, std::string &text, std::string &why) {
    text.clear();
    const opened_file opened =
        open_regular_file(path.c_str(), link_rule::own_or_root, spool_size_limit);
    switch (opened.status) {
    case open_status::opened:
        break;
    case open_status::cannot_open:
        return true;
    case open_status::foreign_link:
        why = "a symbolic link of another user";
        return false;
    case open_status::not_regular_file:
        why = "not a regular file";
        return false;
    case open_status::too_large:
        why = "larger than " + std::to_string(spool_size_limit >> 20) + " MiB";
        return false;
    }
    // The file may grow while it is read: no more than the limit is taken.
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, opened.file.get())) > 0) {
        if (text.size() + got > spool_size_limit) {
            why = "larger than " + std::to_string(spool_size_limit >> 20) + " MiB";
            text.clear();
            return false;
        }
        text.append(buffer, got);
    }
    return true;
}

} // namespace

spool_contents read_spool(const std::string &path) {
    spool_contents spool;
    std::string text;
    if (!file_text(path, text, spool.left_alone)) return spool;
    spool.bytes = text.size();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without its line feed was cut while it was written.
        const bool whole = end != std::string::npos;
        if (!whole) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const std::optional<station_reading> reading =
            whole ? reading_from_json(line) : std::nullopt;
        if (reading)
            spool.readings.push_back(*reading);
        else
            ++spool.passed_over;
    }
    std::stable_sort(
        spool.readings.begin(), spool.readings.end(),
        [](const station_reading &a, const station_reading &b) { return a.time < b.time; });
    return spool;
}

bool append_to_spool(const std::string &path, const station_reading &reading, std::string &error) {
    return append_line_durably(path.c_str(), reading_to_json(reading).dump() + "\n", error);
}

bool drop_drained(const std::string &path, std::size_t bytes, std::string &error) {
    std::string text, why;
    if (!file_text(path, text, why)) {
        error = "cannot replace " + path + ": " + why;
        return false;
    }
    const std::string rest = text.size() > bytes ? text.substr(bytes) : std::string();
    if (text.empty()) return true;
    const replace_result replaced = replace_file(path.c_str(), rest.data(), rest.size());
    if (replaced.ok()) return true;
    error = "cannot replace " + path + ": " + describe(replaced);
    return false;
}
