#include "cli/startup/Program.h"

int main(int argc, char** argv) {
    qv::cli::Program::Main(argc, argv);
    return 0;
}
