// libFuzzer target: counting the download log on any file content. The file
// lives in a folder of this process. Counting never throws; a count with a
// status is at most the count without, and no count exceeds the lines.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "platform/log/Logging.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono;
    using qv::platform::Logging;
    const auto text = qv::fuzz::AsText(data, size);
    const auto path = qv::fuzz::ProcessTempDir::WriteFile("download.log", text);
    const qv::base::CalendarDate date{year{2024}, February, day{29}};

    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n') +
                                        std::count(text.begin(), text.end(), '\r') + 1);
    for (auto code : {"QV", "qv", " Q\xC3\x9F "}) {
        int all = Logging::CountLog(code, date, "", path);
        int ok = Logging::CountLog(code, date, "Success", path);
        if (all < 0 || ok < 0 || ok > all || all > lines) __builtin_trap();
    }
    return 0;
}
