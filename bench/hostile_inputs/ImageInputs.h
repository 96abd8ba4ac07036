#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "HostileInputs.h"

namespace qv::bench {

// The image page files that cost the merge more than their size says unless
// each decoder reads only what the image needs, and the ordinary pages they
// stand beside: the families of Input::HandMadeImage.
const std::vector<Family>& ImageFamilies();

// Writes the family's page file into pages; gives its path and adds its
// size, and its size gzip-coded, to size.
std::filesystem::path WriteImagePage(const Family& family, const std::filesystem::path& pages,
                                     InputSize& size);

}  // namespace qv::bench
