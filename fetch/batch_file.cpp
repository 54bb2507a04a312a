/*
 * Scans the batch file for the marker and rewrites its sleep lines, opening it through one helper
 * so that both passes accept the same files. The rewrite builds the whole new text in memory
 * before it replaces the file.
 */
#include "fetch/batch_file.h"

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "station/key_value.h"

#include <string>

namespace {

constexpr const char sleep_word[] = "sleep";

file_handle open_batch_file() {
    return open_regular_file(batch_file_name, link_rule::own_or_root, max_batch_file_size).file;
}

} // namespace

int read_inittarn_file() {
    const file_handle file = open_batch_file();
    if (!file) return 1;
    line_reader reader(file.get());
    std::string line;
    while (reader.next(line)) {
        if (line.find(batch_marker_text) != std::string::npos) return 1;
    }
    return 0;
}

int write_inittarn_file(int delay) {
    std::string text;
    {
        // The block ends the handle's life before the file is replaced.
        const file_handle file = open_batch_file();
        if (!file) return 0;
        line_reader reader(file.get());
        const std::string delay_text = " " + std::to_string(delay);
        std::string line;
        while (reader.next(line)) {
            const std::string::size_type sleep = line.find(sleep_word);
            if (sleep != std::string::npos) {
                // sizeof counts the closing NUL, hence the - 1: "sleep 30" is cut to 5 characters,
                // then gains " 45".
                line.resize(sleep + sizeof sleep_word - 1);
                line += delay_text;
            }
            text += line;
            text += '\n';
        }
    }
    return replace_file(batch_file_name, text.data(), text.size()).ok() ? 1 : 0;
}
