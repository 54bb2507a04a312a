#include "store/reading_spool.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/append_file.h"
#include "platform/atomic_file.h"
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

// The whole file; empty when it does not open (no spool).
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

spool_contents read_spool(const std::string &path) {
    spool_contents spool;
    const std::string text = file_text(path);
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
    const std::string text = file_text(path);
    const std::string rest = text.size() > bytes ? text.substr(bytes) : std::string();
    if (text.empty()) return true;
    const replace_result replaced = replace_file(path.c_str(), rest.data(), rest.size());
    if (replaced.ok()) return true;
    error = "cannot replace " + path + ": " + describe(replaced);
    return false;
}
