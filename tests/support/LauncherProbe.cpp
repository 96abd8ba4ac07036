/*
 * Reads a launcher file back through ReadLauncher and checks its name, program, arguments and
 * folder against the expected ones.
 */
#include "support/LauncherProbe.h"

#include <gtest/gtest.h>

namespace qv::test {

namespace fs = std::filesystem;

void ExpectLaunch(const fs::path& file, const std::string& name, const fs::path& program,
                  const fs::path& folder, const std::vector<std::string>& arguments) {
    // ASSERT returns from the function on failure, so a missing file gives one failure instead of
    // a read of nothing.
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    const auto launch = ReadLauncher(file);
    std::error_code ec;
    EXPECT_EQ(launch.name, name);
    // equivalent compares the files themselves, not their spellings. On error it sets ec and
    // returns false, so the check fails.
    EXPECT_TRUE(fs::equivalent(launch.program, program, ec)) << launch.program;
    EXPECT_EQ(launch.arguments, arguments);
    EXPECT_TRUE(fs::equivalent(launch.folder, folder, ec)) << launch.folder;
}

}  // namespace qv::test
