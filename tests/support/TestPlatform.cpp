/*
 * Answers two platform questions: whether this process can create symbolic links, found once by
 * trying, and whether AddressSanitizer was compiled in.
 */
#include "support/TestPlatform.h"

#include <system_error>

namespace qv::test {

bool TestPlatform::SymbolicLinksAvailable() {
    // The lambda runs once per process, on the first call; later calls reuse the answer. The
    // scratch folder is removed whether or not the link was made.
    static const bool available = [] {
        std::error_code ec;
        auto folder = MakeUniqueFolder(std::filesystem::temp_directory_path(), "qvlink-");
        std::filesystem::create_directory_symlink(folder, folder / "link", ec);
        bool made = !ec;
        std::filesystem::remove_all(folder, ec);
        return made;
    }();
    return available;
}

bool TestPlatform::UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

}  // namespace qv::test
