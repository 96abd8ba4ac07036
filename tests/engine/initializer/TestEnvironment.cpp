#include "support/IsolatedTempEnvironment.h"

// The working folders derive from TMPDIR when first used: keep them in a
// folder of this test program.
static ::testing::Environment* const kIsolatedTemp =
    ::testing::AddGlobalTestEnvironment(new qv::test::IsolatedTempEnvironment);
