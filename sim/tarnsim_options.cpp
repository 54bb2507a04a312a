/*
 * Turns the command line into a tarnsim_options record, or ends the program when it cannot.
 * parse_tarnsim_options walks the arguments once from left to right and stores each setting as it
 * meets it; whole numbers pass through whole_number, which checks syntax and range before they are
 * narrowed. Bad input goes to tarnsim_usage_error, which the code relies on not to return. File
 * names are only recorded here, not opened.
 */
#include "sim/tarnsim_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sim/tarnsim_exit.h"

namespace {

const char usage_text[] =
    "usage: tarnsim [--image] FILE [options]\n"
    "\n"
    "Serves a weather station on a new pseudo-terminal and prints the path of\n"
    "its slave side on the first line of standard output. Ends on SIGINT or\n"
    "SIGTERM with status 0; status 2 for bad arguments or a bad image, 1 when\n"
    "the pty or an output file cannot be set up.\n"
    "\n"
    "  --image FILE      the station's memory image (see sim/README.md);\n"
    "                    without one every nibble is 0\n"
    "  --silent          never answer anything\n"
    "  --wrong-ack K     answer the first address byte of the first K\n"
    "                    transfers wrongly\n"
    "  --stray N         send N stray bytes before every reset answer\n"
    "  --bad-checksum K  send a wrong checksum on the first K reads\n"
    "  --garble P        garble each answer byte with probability P (0 to 1)\n"
    "  --seed S          seed of the garbling (default 1)\n"
    "  --pace            take 10 bits at 2400 baud for every byte each way\n"
    "  --log FILE        one line per transfer served, and the byte totals\n"
    "                    at the end\n"
    "  --dump FILE       write the whole memory as an image at the end\n"
    "  --link PATH       make PATH a symbolic link to the slave while running\n"
    "  --help            this text\n";

long whole_number(const char *flag, const char *text, long lowest, long highest) {
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Empty text needs its own test because end then points at the terminator, as after a full
    // parse. "12x" stops at 'x' and is refused.
    if (*text == '\0' || *end != '\0' || errno == ERANGE || value < lowest || value > highest)
        tarnsim_usage_error(std::string(flag) + " wants a whole number from " +
                            std::to_string(lowest) + " to " + std::to_string(highest) + ", not '" +
                            text + "'");
    return value;
}

} // namespace

tarnsim_options parse_tarnsim_options(int argc, char **argv) {
    tarnsim_options chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Moves i past the value, so the loop does not read it as a flag. The next argument is
        // taken whatever it looks like: "--log --pace" logs to a file named "--pace".
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) tarnsim_usage_error(flag + " wants a value");
            return argv[++i];
        };
        // Acts as soon as it is reached, so a bad argument before it is still reported first.
        if (flag == "--help") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else if (flag == "--image") {
            chosen.image = value();
        } else if (flag == "--silent") {
            chosen.faults.silent = true;
        } else if (flag == "--wrong-ack") {
            // The upper limit fits a 32-bit int, so the cast keeps the number.
            chosen.faults.wrong_ack_transfers =
                static_cast<int>(whole_number("--wrong-ack", value(), 0, 1000000000));
        } else if (flag == "--stray") {
            chosen.faults.stray_bytes = static_cast<int>(whole_number("--stray", value(), 0, 4096));
        } else if (flag == "--bad-checksum") {
            chosen.faults.bad_checksum_reads =
                static_cast<int>(whole_number("--bad-checksum", value(), 0, 1000000000));
        } else if (flag == "--garble") {
            const char *text = value();
            char *end = nullptr;
            const double p = std::strtod(text, &end);
            // Written as a negated range test so that "nan", which strtod accepts, is refused too:
            // each comparison with it is false.
            if (*text == '\0' || *end != '\0' || !(p >= 0.0 && p <= 1.0))
                tarnsim_usage_error(std::string("--garble wants a probability from 0 to 1, not '") +
                                    text + "'");
            chosen.faults.garble_probability = p;
        } else if (flag == "--seed") {
            chosen.faults.seed =
                static_cast<std::uint32_t>(whole_number("--seed", value(), 0, 4294967295L));
        } else if (flag == "--pace") {
            chosen.pace = true;
        } else if (flag == "--log") {
            chosen.log = value();
        } else if (flag == "--dump") {
            chosen.dump = value();
        } else if (flag == "--link") {
            chosen.link = value();
        } else if (!flag.empty() && flag[0] == '-') {
            // Comes after the known flags and before the bare image name, so a mistyped option is
            // not taken for a file.
            tarnsim_usage_error("unknown option '" + flag + "'");
        } else if (chosen.image.empty()) {
            chosen.image = flag;
        } else {
            tarnsim_usage_error("one image only ('" + chosen.image + "' and '" + flag + "')");
        }
    }
    return chosen;
}
