#include "cli/commands/update/UpdateTestConsole.h"

#include "cli/commands/download/PipeConsole.h"

namespace qv::cli::test {

// No fork here: the calls run in this process, on a console of pipes.
std::pair<std::string, int> OnTestConsole(const std::function<int()>& calls) {
    PipeConsole console("");
    const int code = calls();
    return {console.Finish(), code};
}

std::string Shown(std::string_view) {
    return {};
}

UpdateEndpoint::UpdateEndpoint(qv::test::HttpsLoopbackServer& server,
                               const std::string& published) {
    ServeUpdate(server, published);
    server.Start();
    port_ = server.Port();
}

UpdateEndpoint::~UpdateEndpoint() = default;

}  // namespace qv::cli::test
