#include "cli/startup/Program.h"
#include "platform/pdf/TimedChild.h"

int main(int argc, char** argv) {
    // A start of this program as a repair's child does only that.
    qv::platform::TimedChild::RunTaskIfChild();
    qv::cli::Program::Main(argc, argv);
    return 0;
}
