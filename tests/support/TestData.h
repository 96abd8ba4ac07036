#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test {

// Third-party test material lives beside the project, not in it.
inline std::filesystem::path TestDataDir() {
    return QV_TESTDATA_DIR;
}

}  // namespace qv::test

// Skips the current test when a piece of third-party test data is absent.
#define QV_REQUIRE_TESTDATA(relative)                                         \
    do {                                                                      \
        if (!std::filesystem::exists(::qv::test::TestDataDir() / (relative))) \
            GTEST_SKIP() << "third-party test data absent: " << (relative);   \
    } while (0)
