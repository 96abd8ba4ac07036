#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "support/TestPlatform.h"

namespace qv::test {

// Sets (or, with nullopt, unsets) an environment variable for one scope and
// puts the old value back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        TestPlatform::SetEnv(name_, value);
    }
    ~ScopedEnv() { TestPlatform::SetEnv(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace qv::test
