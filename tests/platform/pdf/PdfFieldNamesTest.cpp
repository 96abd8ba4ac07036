/*
 * Tests PdfFieldNames, which hands out form field names so that no name matches one given earlier,
 * appending "+N" on a clash. Claims are grouped into units: Commit keeps the names claimed so far,
 * and RollBack frees only the names claimed since the last Commit.
 */
#include "platform/pdf/PdfFieldNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::platform {
namespace {

TEST(PdfFieldNamesTest, EachClaimGetsANameNoEarlierOneHas) {
    // The length is passed explicitly because the literal holds a NUL byte, which would otherwise
    // end the string early.
    const std::string utf16Name("\xFE\xFF\0n", 4);
    struct Case {
        const char* name;
        std::vector<std::string> claims;
        std::vector<std::string> given;
    };
    // Trace of the third case: "a+1" and "a" are free. The next "a" skips "a+1", which is taken,
    // and gets "a+2". Claiming "a+2" then clashes and becomes "a+2+1". The last "a" finds "+1" and
    // "+2" taken and gets "a+3".
    const Case cases[] = {
        {"distinct names stay", {"a", "b", "c"}, {"a", "b", "c"}},
        {"one name again and again", {"a", "a", "a", "a"}, {"a", "a+1", "a+2", "a+3"}},
        {"a suffixed name already taken is skipped",
         {"a+1", "a", "a", "a+2", "a"},
         {"a+1", "a", "a+2", "a+2+1", "a+3"}},
        {"UTF-16 names get their suffix in UTF-16",
         {utf16Name, utf16Name},
         {utf16Name, utf16Name + std::string("\0+\0"
                                             "1",
                                             4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfFieldNames names;
        std::vector<std::string> given;
        // All claims of a case go to one PdfFieldNames in order, so each result depends on every
        // claim before it.
        for (const auto& claim : c.claims) given.push_back(names.Claim(claim));
        EXPECT_EQ(given, c.given);
    }
}

// A page file rolled back frees the names it claimed; the names of the
// files kept before it stay taken.
TEST(PdfFieldNamesTest, RollBackFreesOnlyTheUnitsNames) {
    PdfFieldNames names;
    EXPECT_EQ(names.Claim("kept"), "kept");
    names.Commit();
    EXPECT_EQ(names.Claim("lost"), "lost");
    // "kept" belongs to the committed unit, so the open unit must suffix it.
    EXPECT_EQ(names.Claim("kept"), "kept+1");
    names.RollBack();
    EXPECT_EQ(names.Claim("lost"), "lost");
    // After the rollback "kept" is still taken by the committed unit, so any suffixed name passes.
    EXPECT_NE(names.Claim("kept"), "kept");
}

}  // namespace
}  // namespace qv::platform
