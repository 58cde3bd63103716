/*
 * Runs a child in one call: starts it, feeds its input, then collects output and exit code.
 */
#include "Process.h"

namespace vesk::support {

TProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& extraEnv) {
    TProcess process(argv, extraEnv);
    process.WriteStdin(input);
    return process.Wait();
}

}  // namespace vesk::support
