// vesk's exit codes, for every command.
#pragma once

namespace vesk::cli {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;    // something failed: a send, an address, a write, the listener
constexpr int ExitUsage = 2;     // bad usage: nothing was sent
constexpr int ExitCriteria = 3;  // the run went as asked, and its verdict failed its criteria
// ended by a signal, as a shell counts it: 130 for SIGINT, 143 for SIGTERM
constexpr int ExitOnSignal(int signal) { return 128 + signal; }

}  // namespace vesk::cli
