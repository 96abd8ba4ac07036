#include "cli/commands/download/TestConfig.h"
#include "support/ScratchProgramEnvironment.h"

// The program's folders (download folder, working folders, log, config)
// live in a scratch folder of this test program, fixed on first use.
static ::testing::Environment* const kScratchProgram =
    ::testing::AddGlobalTestEnvironment(new qv::test::ScratchProgramEnvironment);

static const bool kPassword = (qv::cli::test::UseTestPassword(), true);
