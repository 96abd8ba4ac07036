#include "platform/pdf/FileNameParts.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(FileNamePartsTest, ExtensionRunsFromTheLastDotOfTheFileName) {
    struct Case {
        const char* path;
        const char* extension;
        const char* stem;
    };
    const Case cases[] = {
        {"/tmp/ABC_20240101001.pdf", ".pdf", "ABC_20240101001"},
        {"page.PDF", ".PDF", "page"},
        {"archive.tar.gz", ".gz", "archive.tar"},
        {".pdf", ".pdf", ""},  // a name that is all extension
        {"file.", "", "file"},
        {"noext", "", "noext"},
        {"dir.v2/file", "", "file"},  // a dot in a folder name does not count
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(FileNameWithoutExtension(c.path), c.stem) << c.path;
    }
}

}  // namespace
}  // namespace qv::platform
