// What the tests that touch the disk share: a folder of their own under the
// system's temporary files, and a file's bytes read or written whole, so a
// checkpoint left alone can be compared byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace quorbel::testing {

// A new folder of the system's temporary files, or "" when none can be made.
inline std::string temporary_folder(const char* prefix) {
    std::string name = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    return ::mkdtemp(name.data()) != nullptr ? name : std::string();
}

// The whole file, or "" when it cannot be read.
inline std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's content with `bytes`.
inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A fixture whose every test gets a new folder, removed afterwards with all
// it holds; the prefix names the folder after the tests that made it.
class TempFolderTest : public ::testing::Test {
  protected:
    explicit TempFolderTest(const char* prefix) : prefix_(prefix) {}

    void SetUp() override {
        const std::string name = temporary_folder(prefix_);
        ASSERT_FALSE(name.empty()) << std::strerror(errno);
        dir_ = name;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;

  private:
    const char* prefix_;
};

}  // namespace quorbel::testing
