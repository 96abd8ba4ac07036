#pragma once

#include <cstdlib>
#include <string>

#include "support/TestPlatform.h"

namespace qv::engine::test {

// The configuration password of these tests. The program fixes the password
// on first use, so every test of the process sets the same value, before that
// first use.
inline const std::string& UseTestPassword() {
    static const std::string password = [] {
        std::string value = "t\xC3\xA9st config password";
        qv::test::TestPlatform::SetEnv("QV_CONFIG_PASSWORD", value);
        return value;
    }();
    return password;
}

}  // namespace qv::engine::test
