#include <gtest/gtest.h>

#include <cstdio>

#include "platform/pdf/PdfTestTools.h"
#include "platform/pdf/TimedChild.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

const ChildTask kSucceeds("test-fork-succeeds",
                          [](const std::vector<std::string>&) { return true; });

// A forked child shares the parent's stdio buffers; leaving without flushing
// them keeps it from writing the parent's pending output a second time.
TEST(TimedChildForkTest, TheChildLeavesWithoutFlushingTheParentsBuffers) {
    test::TempDir dir;
    auto path = dir / "out.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("parent", file);  // still in the buffer when the child starts
    TimedChild child(kSucceeds, {});
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)), TimedChild::Outcome::Succeeded);
    std::fclose(file);
    EXPECT_EQ(test::ReadFileBytes(path), "parent");
}

}  // namespace
}  // namespace qv::platform
