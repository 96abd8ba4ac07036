#include <iostream>

#include "core/AppConfig.h"
#include "core/CommandLineOptions.h"

int main(int argc, char** argv) {
    auto options = qv::core::CommandLineOptions::Parse(argc, argv);
    qv::core::AppConfig::SetLaunchCode(options.Code);
    return 0;
}
