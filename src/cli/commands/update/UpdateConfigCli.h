#pragma once

#include "core/UpdateConfigResult.h"

namespace qv::cli {

// Runs one configuration update and prints its outcome.
class UpdateConfigCli {
  public:
    UpdateConfigCli() = delete;

    // The update's result, after its message line and one empty line.
    static core::UpdateConfigResult Run();
    // One message line with the module Update; a null result is an argument error.
    static void ConfigUpdateLog(const core::UpdateConfigResult* result);
};

}  // namespace qv::cli
