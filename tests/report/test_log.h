// The weather log the browser test and the benchmark write and read.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "report/memory_store.h"

// A new, empty weather log at `path`.
inline std::unique_ptr<reading_store> open_test_log(const std::filesystem::path &path,
                                                    std::string &error) {
    (void)path;
    (void)error;
    return std::make_unique<memory_store>();
}
