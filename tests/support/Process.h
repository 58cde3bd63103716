// Runs a program as a child process with its standard streams on pipes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::support {

struct TProcessResult {
    int ExitCode = -1;
    std::string Out, Err;
};

class TProcess {
public:
    // extraEnv: NAME=VALUE entries that replace the test's own, or NAME alone to remove one.
    TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    ~TProcess();
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    void WriteStdin(const std::string& text);
    void CloseStdin();
    // The next line of standard error, waiting at most timeoutMs; empty when none came.
    std::string ReadErrLine(int timeoutMs = 10000);
    // POSIX only: the next line of standard output, waiting at most timeoutMs; empty when none
    // came.
    std::string ReadOutLine(int timeoutMs = 10000);
    // POSIX only: a signal to the child, and its process id.
    void Signal(int signal);
    long Pid() const { return long(fPid); }
    // Reads both streams to their end and waits for the exit.
    TProcessResult Wait();

private:
    std::intptr_t fPid = -1;                       // on Windows the process handle
    std::intptr_t fIn = -1, fOut = -1, fErr = -1;  // the pipes' ends, descriptors or handles
    std::string fErrBuffer, fOutBuffer;
};

// Runs to the end with this standard input.
TProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {},
                          const std::vector<std::string>& extraEnv = {});

}  // namespace vesk::support
