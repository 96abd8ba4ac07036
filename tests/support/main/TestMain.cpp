#include <gtest/gtest.h>

#include "platform/pdf/TimedChild.h"

// The entry of every test program. On Windows a test that reaches the PDF
// repair starts its own program again as the repair's child; that start runs
// the child's task, never the tests.
int main(int argc, char** argv) {
    qv::platform::TimedChild::RunTaskIfChild();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
