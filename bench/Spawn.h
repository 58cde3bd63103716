// Starts vesk as a child process for the benchmarks, its standard streams where they say.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "posix/Spawn.h"

namespace vesk::bench {

#ifdef VESK_CLI_PATH
// The vesk to measure: this build's, or another build's that VESK_CLI names, so that two
// builds can be held against each other.
inline std::string VeskPath() {
    const char* other = std::getenv("VESK_CLI");
    return other && *other ? other : VESK_CLI_PATH;
}
#endif

// stdinPath, stdoutPath: files to connect, or empty for the benchmark's own.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdinPath = {},
                   const std::string& stdoutPath = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = vesk::support::SpawnProgram(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A file of the run's own, named anew for each run so that two runs never share one, and
// removed at the end.
class TTempFile {
public:
    TTempFile() {
        const char* dir = std::getenv("TMPDIR");
        fPath = std::string(dir && *dir ? dir : "/tmp") + "/vesk-bench.XXXXXX";
        const int fd = ::mkstemp(fPath.data());
        if (fd < 0) std::abort();
        ::close(fd);
    }
    ~TTempFile() { ::unlink(fPath.c_str()); }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

// A list of count addresses, user0@example.com and on, one a line: what the sending
// benchmarks read.
class TAddressList : public TTempFile {
public:
    explicit TAddressList(long count) {
        std::ofstream out(Path());
        for (long i = 0; i < count; ++i) out << "user" << i << "@example.com\n";
    }
};

inline int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vesk::bench
