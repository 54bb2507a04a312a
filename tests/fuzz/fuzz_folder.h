// What the fuzz targets share: each runs in a private working folder (made
// on the first input, removed at exit), writes the input as the file its
// reader reads, and stops at once on a broken promise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzz {

inline std::filesystem::path &folder() {
    static std::filesystem::path path;
    return path;
}

inline void remove_folder() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(folder(), ignored);
}

// Enters the private folder, making it the first time.
inline void enter_folder() {
    if (!folder().empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "skytarn-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
    folder() = pattern;
    std::atexit(remove_folder);
}

inline void write_input(const char *name, const std::uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen(name, "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

inline std::string read_back(const char *name) {
    std::string content;
    if (std::FILE *file = std::fopen(name, "rb")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            content.append(chunk, got);
        std::fclose(file);
    }
    return content;
}

// Stops the run with the broken promise named, so the crash report says it.
inline void require(bool holds, const char *promise) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

// A text of `size` bytes holds its NUL.
template <std::size_t size> bool terminated(const char (&text)[size]) {
    for (char c : text)
        if (c == '\0') return true;
    return false;
}

} // namespace fuzz
