// Any bytes as a batch file: scanning leaves it alone, a rewrite follows the
// line rule, gives every sleep line the delay, and is stable.
#include "fetch/batch_file.h"
#include "fuzz_folder.h"

#include <string>

namespace {

// Walks a rewritten file line by line and checks each line against the rewrite rules. had_marker
// tells whether the scan found the marker in the original, since only then may the text still hold
// it.
void check_rewritten(const std::string &text, int delay, bool had_marker) {
    using fuzz::require;
    require(text.find('\r') == std::string::npos, "no CR in a rewritten file");
    require(text.empty() || text.back() == '\n', "every line ends with LF");
    const std::string delay_end = "sleep " + std::to_string(delay);
    std::string::size_type start = 0;
    // The check above that the text ends with LF makes find() succeed on each pass, so start moves
    // forward and the loop ends.
    while (start < text.size()) {
        const std::string::size_type end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        require(!line.empty(), "no blank line");
        require(start == 0 || (line[0] != ' ' && line[0] != '\t'),
                "only the first line keeps leading blanks");
        // Everything from the first sleep on is compared: with a delay of 10, "sleep 5 sleep 9"
        // must have become "sleep 10".
        const std::string::size_type sleep = line.find("sleep");
        if (sleep != std::string::npos)
            require(line.compare(sleep, std::string::npos, delay_end) == 0,
                    "a sleep line ends with its first sleep and the delay");
        start = end + 1;
    }
    if (!had_marker) require(text.find("o.txt") == std::string::npos, "a rewrite makes no marker");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::enter_folder();
    fuzz::write_input(batch_file_name, data, size);
    const std::string original(reinterpret_cast<const char *>(data), size);
    const int scan = read_inittarn_file();
    fuzz::require(scan == 0 || scan == 1, "the scan answers 0 or 1");
    fuzz::require(fuzz::read_back(batch_file_name) == original, "the scan changes nothing");

    // The input's size picks the delay, from -100 to 99, so negative values are tried too: 250
    // bytes give 50 - 100 = -50.
    const int delay = static_cast<int>(size % 200) - 100;
    fuzz::require(write_inittarn_file(delay) == 1, "a readable batch file is rewritten");
    const std::string rewritten = fuzz::read_back(batch_file_name);
    check_rewritten(rewritten, delay, scan == 1);
    fuzz::require(write_inittarn_file(delay) == 1, "a rewritten file is rewritten again");
    fuzz::require(fuzz::read_back(batch_file_name) == rewritten, "a second rewrite is the same");
    return 0;
}
