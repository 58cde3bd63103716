#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "console/Stop.h"

namespace vesk::cli::platform {
namespace {

// SIGHUP too: a dropped ssh session or a closed terminal is a stop, with the run's totals
const int Stopping[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int Kinds = sizeof Stopping / sizeof Stopping[0];
struct sigaction Previous[Kinds];

void OnSignal(int signal) { Interrupted(signal); }

struct sigaction PreviousAlarm;
std::atomic<bool> Ticking{false};

void OnTick(int) {
    GraceTick();
    ::alarm(1);
}

// The signals that stop a run, as a set.
sigset_t Stops() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : Stopping) sigaddset(&set, s);
    return set;
}

// What fits within the time given; a reader that has stalled gets the rest never. Whether all
// of it went.
bool WriteWithin(int fd, const TFixedText& text, int milliseconds) {
    const char* data = text.Data();
    std::size_t size = text.Size();
    while (size > 0) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, milliseconds) <= 0) return false;
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

void Catch() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // calls outside a TMayWait go on; inside one the handler never returns; a receive with a
    // timeout, as the listener's always has, is cut short whatever the flag says
    action.sa_flags = SA_RESTART;
    action.sa_mask = Stops();
    sigset_t caught;
    sigemptyset(&caught);
    for (int i = 0; i < Kinds; ++i) {
        ::sigaction(Stopping[i], nullptr, &Previous[i]);
        // one that the starting shell set aside (a job run with &) stays set aside
        if (Previous[i].sa_handler == SIG_IGN) continue;
        ::sigaction(Stopping[i], &action, nullptr);
        sigaddset(&caught, Stopping[i]);
    }
    // a parent may have started us with them blocked
    ::sigprocmask(SIG_UNBLOCK, &caught, nullptr);
}

void Release() {
    for (int i = 0; i < Kinds; ++i) ::sigaction(Stopping[i], &Previous[i], nullptr);
    if (Ticking.exchange(false)) {
        ::alarm(0);
        ::sigaction(SIGALRM, &PreviousAlarm, nullptr);
    }
}

void StartGrace() noexcept {
    if (Ticking.exchange(true)) return;
    struct sigaction tick {};
    tick.sa_handler = OnTick;
    tick.sa_flags = SA_RESTART;
    tick.sa_mask = Stops();
    ::sigaction(SIGALRM, &tick, &PreviousAlarm);
    ::alarm(1);
}

void SayLastWords(const TFixedText* toOutput, const TFixedText& toError,
                  const TFixedText& ifOutputLost) noexcept {
    const sigset_t stops = Stops();
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
    const bool whole = toOutput && WriteWithin(1, *toOutput, 300);
    WriteWithin(2, toError, 300);
    if (!whole) WriteWithin(2, ifOutputLost, 300);
}

bool HoldSignals() noexcept {
    const sigset_t stops = Stops();
    return ::sigprocmask(SIG_BLOCK, &stops, nullptr) == 0;
}

void ReleaseSignals() noexcept {
    const sigset_t stops = Stops();
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

bool StopHeld() noexcept {
    sigset_t held;
    if (::sigpending(&held) != 0) return false;
    for (const int s : Stopping)
        if (sigismember(&held, s) == 1) return true;
    return false;
}

// POLLOUT on a pipe: room for PIPE_BUF bytes; an error shows in the write that follows
bool HasRoom(int fd) noexcept {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool TakesWrites(int fd) noexcept {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 300) > 0;
}

void WaitForRoom(int fd) noexcept {
    sigset_t open;
    ::sigprocmask(SIG_SETMASK, nullptr, &open);
    for (const int s : Stopping) sigdelset(&open, s);
    pollfd p{fd, POLLOUT, 0};
    while (::ppoll(&p, 1, nullptr, &open) < 0 && errno == EINTR) {}
}

void WaitForTheEnd() {
    for (;;) ::pause();
}

void RemoveFile(const char* path) noexcept { ::unlink(path); }

void Exit(int code) { ::_exit(code); }

}  // namespace vesk::cli::platform
