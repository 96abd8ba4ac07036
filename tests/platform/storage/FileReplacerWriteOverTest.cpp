/*
 * Tests FileReplacer::WriteOver, which hands a writer callback a temporary file in the target's
 * folder. What is written takes the target's place only when the writer returns. A throwing writer
 * leaves the old target, or no file, and its exception passes through. A missing target folder
 * raises a generic no_such_file_or_directory error without calling the writer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/TextFile.h"
#include "platform/storage/FileReplacer.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using qv::test::TempDir;

// Lists every entry with a trailing space, so an empty result means the folder is empty and any
// leftover temporary shows up.
std::string Names(const TempDir& dir) {
    std::string names;
    for (const auto& path : dir.ListAll()) names += path.filename().string() + " ";
    return names;
}

TEST(FileReplacerWriteOver, WhatIsWrittenTakesTheTargetsPlaceOnlyWhenWhole) {
    struct Case {
        const char* name;
        bool targetExists;
        bool writerFails;
        std::string expected;  // the target afterwards; "" when none
    };
    const Case cases[] = {
        {"new file", false, false, "written"},
        {"over an old file", true, false, "written"},
        {"failure leaves no file", false, true, ""},
        {"failure keeps the old file", true, true, "old bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto target = dir / "config.enc";
        if (c.targetExists) dir.Write("config.enc", "old bytes");
        // Checks that the temporary lies in the target's folder and already exists. It writes a
        // partial "writ" first, so a failing case leaves incomplete bytes that must not reach the
        // target.
        auto write = [&](const fs::path& temporary) {
            EXPECT_EQ(temporary.parent_path(), dir.Path());
            EXPECT_TRUE(fs::exists(temporary));
            base::WriteAllText(temporary, "writ");
            // Thrown after the partial write, so WriteOver must discard a temporary that already
            // holds data.
            if (c.writerFails) throw std::runtime_error("no space");
            base::WriteAllText(temporary, "written");
        };
        if (c.writerFails) {
            EXPECT_THROW(FileReplacer::WriteOver(target, write), std::runtime_error);
        } else {
            FileReplacer::WriteOver(target, write);
        }
        // An empty expected value means the target must not exist and no temporary may remain.
        if (c.expected.empty()) {
            EXPECT_EQ(Names(dir), "");
        } else {
            EXPECT_EQ(Names(dir), "config.enc ");
            EXPECT_EQ(base::ReadAllBytes(target), c.expected);
        }
    }
}

TEST(FileReplacerWriteOver, MissingFolderIsTheSystemsError) {
    TempDir dir;
    bool called = false;
    try {
        FileReplacer::WriteOver(dir / "gone" / "config.enc",
                                [&](const fs::path&) { called = true; });
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::no_such_file_or_directory)) << e.what();
    }
    // The error comes from WriteOver itself, before the writer runs.
    EXPECT_FALSE(called);
    EXPECT_EQ(Names(dir), "");
}

}  // namespace
}  // namespace qv::platform
