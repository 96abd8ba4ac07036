/*
 * Runs the scratch driver as a child with piped input and output, giving it the password and the
 * scratch tmp folder through its environment.
 */
#include "cli/ui/ScratchProgram.h"

#include <unistd.h>

#include <cstdlib>

#include "cli/ui/ChildConsole.h"

namespace qv::cli::test {

ChildResult ScratchProgram::Run(const std::vector<std::string>& args,
                                const std::string& input) const {
    return RunWithPipes(input, [&] {
        ::setenv("QV_CONFIG_PASSWORD", kPassword, 1);
        ::setenv("TMPDIR", (dir_.Path() / "tmp").c_str(), 1);
        std::vector<std::string> all{exe_.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(exe_.c_str(), argv.data());
        // Reached only when execv fails; 127 is the shell's code for a command that could not run.
        return 127;
    });
}

}  // namespace qv::cli::test
