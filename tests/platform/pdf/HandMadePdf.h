#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// PDFs written object by object with a correct cross-reference table, for
// fixtures whose fault lies in what an object holds, not in the file's
// structure around it.
namespace qv::test {

// Object i + 1 is objects[i]; object 1 must be the catalog. With
// zeroStreamBytes, one more object follows: a stream of that many zero
// bytes, left as a hole in the file, which takes no disk space where the
// file system keeps sparse files. Gives the size of the file written.
std::uint64_t WriteHandMadePdf(const std::filesystem::path& path,
                               const std::vector<std::string>& objects,
                               std::uint64_t zeroStreamBytes = 0);

// The objects of a one-page PDF whose page (object 3) is the given text;
// more objects follow it as objects 4 on.
std::vector<std::string> OnePageObjects(const std::string& page,
                                        const std::vector<std::string>& more = {});

// A one-page PDF whose cross-reference table declares objects entries, the
// ones past its own few objects free.
void WritePdfDeclaringObjects(const std::filesystem::path& path, std::uint64_t objects);

}  // namespace qv::test
