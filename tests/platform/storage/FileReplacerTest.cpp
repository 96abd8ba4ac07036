/*
 * Tests FileReplacer::CopyOver and FileReplacer::WriteOver on a temporary folder. After success
 * the target holds the new bytes and a copied source is unchanged. After failure the old target is
 * untouched and no temporary file is left. Names lists every entry in the folder, which is how
 * each test proves that no temporary remains.
 */
#include "platform/storage/FileReplacer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/TextFile.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using qv::test::TempDir;

// The expected strings show the listing going into subfolders and coming in name order, each name
// followed by one space.
std::string Names(const TempDir& dir) {
    std::string names;
    for (const auto& path : dir.ListAll()) names += path.filename().string() + " ";
    return names;
}

TEST(FileReplacer, CopyTakesTheTargetsPlaceAndKeepsTheSource) {
    TempDir dir;
    const std::string big(300000, 'n');  // more than one copy buffer
    struct Case {
        const char* name;
        bool targetExists;
        std::string content;
    };
    const Case cases[] = {
        {"over an existing file", true, "new bytes\0 after NUL"s},
        {"no file before", false, "first"},
        {"empty source", true, ""},
        {"large source", true, big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = dir.Write("source", c.content);
        auto target = dir / "target.enc";
        // Cases share one folder, so the target is removed first and the "no file before" case
        // really starts without one.
        fs::remove(target);
        if (c.targetExists) dir.Write("target.enc", "old bytes");

        FileReplacer::CopyOver(source, target);
        EXPECT_EQ(base::ReadAllBytes(target.string()), c.content);
        EXPECT_EQ(base::ReadAllBytes(source.string()), c.content);
        // Exactly these two names: a temporary left behind would show up here.
        EXPECT_EQ(Names(dir), "source target.enc ");
    }
}

TEST(FileReplacer, FailureLeavesTheTargetAsItWasAndNoTemporary) {
    TempDir dir;
    auto source = dir.Write("source", std::string(100000, 'n'));
    auto target = dir.Write("target.enc", "old bytes");

    struct Case {
        const char* name;
        fs::path source;
        fs::path target;
        std::errc error;
    };
    // A folder with content in the target's place must make CopyOver fail with is_a_directory
    // instead of replacing the folder.
    fs::create_directory(dir / "folder.enc");
    dir.Write("folder.enc/inside", "x");
    const Case cases[] = {
        {"missing source", dir / "nothing", target, std::errc::no_such_file_or_directory},
        {"target's folder missing", source, dir / "gone" / "target.enc",
         std::errc::no_such_file_or_directory},
        {"a folder in the target's place", source, dir / "folder.enc", std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FileReplacer::CopyOver(c.source, c.target);
            // Reached only if CopyOver returned normally.
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            // error_code equality compares category and value, so the thrown code must be in the
            // generic category, not a system-specific one.
            EXPECT_EQ(e.code(), std::make_error_code(c.error)) << e.what();
        }
        // The real target, which no case writes to, must keep its bytes whichever case failed.
        EXPECT_EQ(base::ReadAllBytes(target.string()), "old bytes");
        EXPECT_EQ(Names(dir), "folder.enc inside source target.enc ");
    }
}

// The writer gets a temporary path in the target's folder, already created, and writes "writ"
// before it finishes or throws. The target may take the written bytes only if the writer returns.
// A throw must leave the old file, or no file, and the writer's exception must reach the caller.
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
        auto write = [&](const fs::path& temporary) {
            // The temporary sits next to the target and exists before the writer runs.
            EXPECT_EQ(temporary.parent_path(), dir.Path());
            EXPECT_TRUE(fs::exists(temporary));
            base::WriteAllText(temporary, "writ");
            if (c.writerFails) throw std::runtime_error("no space");
            base::WriteAllText(temporary, "written");
        };
        if (c.writerFails) {
            EXPECT_THROW(FileReplacer::WriteOver(target, write), std::runtime_error);
        } else {
            FileReplacer::WriteOver(target, write);
        }
        // An empty expected value means no file at all, so the folder must be empty, temporary
        // included.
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
        // The missing folder must be reported with the system's error before the writer is called,
        // and nothing may be left in the folder.
        FileReplacer::WriteOver(dir / "gone" / "config.enc",
                                [&](const fs::path&) { called = true; });
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::no_such_file_or_directory)) << e.what();
    }
    EXPECT_FALSE(called);
    EXPECT_EQ(Names(dir), "");
}

}  // namespace
}  // namespace qv::platform
