// A test fixture that runs each test in a new, empty working folder, so the
// files the tool names relative to it ("skytarn.conf", "Measurement
// Save.txt", "inittarn.bat") are the test's own. The folder and everything
// in it are removed afterwards and the old working folder is restored.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

class scratch_folder : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() / ("skytarn-" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate)) folder_ = candidate;
        }
        ASSERT_FALSE(folder_.empty());
        std::filesystem::current_path(folder_);
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

    // Writes the bytes of `content` as they are.
    static void write_file(const std::string &name, const std::string &content) {
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file << content;
    }

    // The file's bytes as they are.
    static std::string read_file(const std::string &name) {
        std::ifstream file(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The file read as a text file of the platform: on Windows its CR LF
    // line ends arrive as "\n", elsewhere this is read_file.
    static std::string read_text_file(const std::string &name) {
        std::ifstream file(name);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The names in the working folder, sorted, one a line.
    static std::string listing() {
        std::vector<std::string> entries;
        for (const auto &entry : std::filesystem::directory_iterator("."))
            entries.push_back(entry.path().filename().string());
        std::sort(entries.begin(), entries.end());
        std::string names;
        for (const std::string &entry : entries)
            names += entry + "\n";
        return names;
    }

    std::filesystem::path folder_;

  private:
    std::filesystem::path previous_;
};
