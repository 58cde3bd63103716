#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "Stop.h"

namespace vesk::cli {
namespace {

std::atomic<int> Pending{0};     // the signal that asked to stop
std::atomic<int> Waiting{0};     // inside a TMayWait
std::atomic<int> WritingTo{-1};  // the descriptor that TMayWait writes to
std::atomic<int> Leaving{0};
const TLastWords* Words = nullptr;
static_assert(std::atomic<int>::is_always_lock_free);

const int Stopping[] = {SIGINT, SIGTERM};

// What fits within the time given; a reader that has stalled gets the rest never.
void WriteWithin(int fd, const char* data, std::size_t size, int milliseconds) {
    while (size > 0) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, milliseconds) <= 0) return;
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= std::size_t(n);
    }
}

[[noreturn]] void Leave(int signal) {
    sigset_t both;
    sigemptyset(&both);
    for (const int s : Stopping) sigaddset(&both, s);
    ::sigprocmask(SIG_BLOCK, &both, nullptr);
    Leaving = 1;
    TFixedText out, err;
    if (Words) Words->Say(out, err);
    // a write to standard output cut off in the middle leaves no line to add to
    if (WritingTo != 1) WriteWithin(1, out.Data(), out.Size(), 300);
    WriteWithin(2, err.Data(), err.Size(), 300);
    ::_exit(128 + signal);
}

void OnSignal(int signal) {
    if (Leaving) return;
    Pending = signal;
    if (Waiting) Leave(signal);
}

struct sigaction Previous[2];

}  // namespace

TStopOnSignal::TStopOnSignal(const TLastWords& words) {
    Words = &words;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // calls outside a TMayWait go on; inside one the handler never returns
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int s : Stopping) sigaddset(&action.sa_mask, s);
    sigset_t both;
    sigemptyset(&both);
    for (int i = 0; i < 2; ++i) {
        ::sigaction(Stopping[i], nullptr, &Previous[i]);
        // one that the starting shell set aside (a job run with &) stays set aside
        if (Previous[i].sa_handler == SIG_IGN) continue;
        ::sigaction(Stopping[i], &action, nullptr);
        sigaddset(&both, Stopping[i]);
    }
    // a parent may have started us with them blocked
    ::sigprocmask(SIG_UNBLOCK, &both, nullptr);
}

TStopOnSignal::~TStopOnSignal() {
    for (int i = 0; i < 2; ++i) ::sigaction(Stopping[i], &Previous[i], nullptr);
    Words = nullptr;
}

int TStopOnSignal::Requested() noexcept { return Pending; }

void TStopOnSignal::StopIfRequested() noexcept {
    if (const int signal = Pending) Leave(signal);
}

TMayWait::TMayWait(int writing) noexcept {
    WritingTo = writing;
    Waiting = 1;
    // one that came just before is seen here; one that comes from now on finds Waiting set
    if (const int signal = Pending) Leave(signal);
}

TMayWait::~TMayWait() {
    Waiting = 0;
    WritingTo = -1;
}

}  // namespace vesk::cli
