#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv::platform {

// The names of a merged PDF's top-level form fields, kept distinct: a name
// already taken gets the first free suffix "+1", "+2", ... Each name is
// looked at a bounded number of times, so an edition whose every page
// brings the same field name costs time in proportion to its fields.
class PdfFieldNames {
  public:
    // The name to give a field called name: name itself when it is free.
    // Names are byte strings; one in UTF-16BE (with its byte order mark)
    // gets its suffix in UTF-16BE too.
    std::string Claim(const std::string& name);
    // Keeps the names claimed since the last Commit or RollBack.
    void Commit() { unit_.clear(); }
    // Frees them again.
    void RollBack();

  private:
    bool TryTake(const std::string& name);

    std::unordered_set<std::string> used_;
    std::unordered_map<std::string, unsigned long> nextSuffix_;
    std::vector<std::string> unit_;
};

}  // namespace qv::platform
