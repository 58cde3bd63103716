// The one way the tests and the benchmarks start a program: its words and environment as
// posix_spawn takes them, with the file actions the caller set up.
#pragma once

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>  // environ

#include <string>
#include <vector>

namespace vesk::support {

// env: NAME=VALUE entries, or this process's own environment when null. Gives the child's
// process id, or -1 when it could not be started.
inline pid_t SpawnProgram(const std::vector<std::string>& argv,
                          const posix_spawn_file_actions_t* actions,
                          const std::vector<std::string>* env = nullptr) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (env) {
        for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid = -1;
    if (argv.empty() || ::posix_spawn(&pid, args[0], actions, nullptr, args.data(),
                                      env ? envp.data() : environ) != 0)
        return -1;
    return pid;
}

}  // namespace vesk::support
