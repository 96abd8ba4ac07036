#pragma once

#include <string>

namespace qv::core {

class AppInfo {
  public:
    // The banner's notice line, with the year of its first use.
    static const std::string& NoticeLine();
};

}  // namespace qv::core
