#pragma once

#include "core/ConfigTypes.h"

namespace qv::core {

// One step of an argument set's `parseTasks`.
struct ParseTaskConfig {
    Text mode = std::string();
    Text returnType = std::string();
    Text target;
    OptionalHeaderMap requestHeaders;
    Text postData;  // JSON key "post-data"
    Text replacePattern;
    Text replaceValue;
    bool unwrapComments = false;
    Text fieldPattern;
    Text urlRule;
    OptionalInt nnFrom;
    OptionalInt nnPadWidth;
    OptionalInt nnDefault;
    Text key;
    Text jsonPath;

    friend bool operator==(const ParseTaskConfig&, const ParseTaskConfig&) = default;
};

}  // namespace qv::core
