#pragma once

// File helpers for tests that work in their temporary home.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace test_support {

// A path in a folder of the running test's own, inside the test's temporary folder.
inline std::filesystem::path scratch(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(std::getenv("TMPDIR")) /
                                testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    return dir / name;
}

// Writes `text` to `p`, making its folder first.
inline void spit(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The permission bits of `p` itself (a link is not followed).
inline unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

} // namespace test_support
