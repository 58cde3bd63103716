/*
 * Starts a child with its three standard streams on pipes and talks to it through the parent's
 * ends. ReadErrLine and ReadOutLine take single lines and keep what they read beyond them in a
 * buffer for each stream; Wait closes the input, puts those buffers first in its result and reads
 * both streams to their end. A child not waited for is killed and reaped by the destructor.
 */
#include "Process.h"
#include "Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::support {

TProcess::TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
    int in[2], out[2], err[2];
    // Close-on-exec keeps the child from inheriting the parent's ends; holding the write end of
    // its own input, it would never see that input end. The copies made by dup2 on 0, 1 and 2 stay
    // open.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // extraEnv overrides what the test runs with; a bare NAME removes it
    const auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
    std::vector<std::string> envStrings;
    // With extraEnv {"A=1", "B"}, the inherited A and B are both left out here, and only A=1 is
    // added below.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const bool overridden =
            std::any_of(extraEnv.begin(), extraEnv.end(),
                        [&](const std::string& x) { return nameOf(x) == nameOf(entry); });
        if (!overridden) envStrings.push_back(entry);
    }
    for (const auto& e : extraEnv)
        if (e.find('=') != std::string::npos) envStrings.push_back(e);
    const pid_t pid = SpawnProgram(argv, &actions, &envStrings);
    fPid = pid;
    // The child's ends are closed here as well: while the parent held a write end, reading that
    // pipe would never reach its end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    fIn = in[1];
    fOut = out[0];
    fErr = err[0];
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
}

TProcess::~TProcess() {
    if (fPid > 0) {
        ::kill(pid_t(fPid), SIGKILL);
        ::waitpid(pid_t(fPid), nullptr, 0);
    }
    for (const std::intptr_t fd : {fIn, fOut, fErr})
        if (fd >= 0) ::close(int(fd));
}

void TProcess::WriteStdin(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the rest is offered again.
        const ssize_t n = ::write(int(fIn), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A child that has closed its input gets no more; the remaining text is dropped.
        if (n <= 0) break;
        done += std::size_t(n);
    }
}

void TProcess::CloseStdin() {
    if (fIn >= 0) ::close(int(fIn));
    // Marks it closed, so that Wait and the destructor do not close the number again.
    fIn = -1;
}

namespace {

// The next line of the stream into buffer, waiting at most timeoutMs; empty when none came.
std::string ReadLine(int fd, std::string& buffer, int timeoutMs) {
    while (true) {
        const auto eol = buffer.find('\n');
        if (eol != std::string::npos) {
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            return line;
        }
        pollfd p{fd, POLLIN, 0};
        // On a timeout or the end of the stream, an unfinished line stays in the buffer, and Wait
        // still returns it.
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        char piece[4096];
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n <= 0) return {};
        buffer.append(piece, std::size_t(n));
    }
}

}  // namespace

std::string TProcess::ReadErrLine(int timeoutMs) {
    return ReadLine(int(fErr), fErrBuffer, timeoutMs);
}

std::string TProcess::ReadOutLine(int timeoutMs) {
    return ReadLine(int(fOut), fOutBuffer, timeoutMs);
}

void TProcess::Signal(int signal) { ::kill(pid_t(fPid), signal); }

TProcessResult TProcess::Wait() {
    // A child that reads its input to the end would otherwise not finish.
    CloseStdin();
    TProcessResult result;
    result.Err = fErrBuffer;
    result.Out = fOutBuffer;
    fErrBuffer.clear();
    fOutBuffer.clear();
    // Both streams are polled together, since a child blocked on one full pipe would never end the
    // other.
    pollfd fds[2] = {{int(fOut), POLLIN, 0}, {int(fErr), POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                // poll passes over a negative descriptor, so a finished stream no longer wakes the
                // loop.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.Out : result.Err).append(buffer, std::size_t(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid_t(fPid), &status, 0);
    // The child is reaped, so the destructor must not signal a process id that may be in use
    // again.
    fPid = -1;
    // A child ended by a signal gives 128 plus its number, as in a shell: 137 for SIGKILL, which
    // is 9.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace vesk::support
