#include "sockets/Spread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "console/Stop.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

// How long a socket's thread waits for a datagram before it looks at a stop again.
constexpr double ThreadWait = 0.05;
// A socket's receives waiting for the run at most: past them its thread stops receiving, and
// what comes meanwhile waits in the system's buffer, where a drop is counted.
constexpr int MostWaiting = 8;
// The longest a count of what is unread waits for the threads to stop.
constexpr auto LongestStop = std::chrono::milliseconds(300);

// What one receive of one socket took, copied out of its buffers.
struct TBatch {
    int From = 0;  // the socket's place
    std::vector<TDatagram> Datagrams;
    std::vector<char> Bytes;
    // what the maker made of each, where one was given
    bool Done = false;
    TMade Made;

    void Fill(TListenSocket& socket, int n) {
        Datagrams.clear();
        Bytes.clear();
        for (int i = 0; i < n; ++i) {
            const TDatagram d = socket.At(i);
            Datagrams.push_back({d.Source, nullptr, d.Length, d.Truncated});
            Bytes.insert(Bytes.end(), d.Data, d.Data + d.Length);
        }
        // the bytes are where they stay once all are in
        const char* at = Bytes.data();
        for (TDatagram& d : Datagrams) {
            d.Data = at;
            at += d.Length;
        }
    }

    void Make(const TDatagramMaker* maker) {
        Done = false;
        Made.Clear();
        if (!maker) return;
        try {
            maker->Make(Datagrams.data(), Datagrams.size(), Made);
            Done = true;
        } catch (const std::bad_alloc&) {
            // the run's thread makes them, and says so if memory has run out
        }
    }
};

class TSpreadSocket final : public TListenSocket {
public:
    explicit TSpreadSocket(std::vector<std::unique_ptr<TListenSocket>> sockets)
        : fSockets(std::move(sockets)),
          fWaiting(fSockets.size()),
          fEach(fSockets.size()),
          fQuiet(0) {
        // the signals are the run's own thread's to take: a receive there is cut short by them
        const bool held = platform::HoldSignals();
        try {
            for (std::size_t i = 0; i < fSockets.size(); ++i)
                fThreads.emplace_back([this, i] { Read(int(i)); });
        } catch (...) {
            // a thread the system would not start: those started end before the failure goes on
            Stop();
            for (std::thread& t : fThreads) t.join();
            if (held) platform::ReleaseSignals();
            throw;
        }
        if (held) platform::ReleaseSignals();
    }
    ~TSpreadSocket() override {
        Stop();
        for (std::thread& t : fThreads) t.join();
    }
    TSpreadSocket(const TSpreadSocket&) = delete;
    TSpreadSocket& operator=(const TSpreadSocket&) = delete;

    std::uint16_t BoundPort() const override { return fSockets[0]->BoundPort(); }
    int Receive(int most, bool wait, std::u16string& why) override;
    TDatagram At(int i) const override { return fCurrent->Datagrams[std::size_t(fAt + i)]; }
    bool Drained() const noexcept override { return Left() == 0 && fQueued == fHanded; }
    int TakenSoFar() const noexcept override { return int(fHanded); }
    void Forget() noexcept override {
        fQueued -= fHanded;
        fHanded = 0;
    }
    std::optional<long long> Dropped() const noexcept override;
    long long DroppedBuffers() const noexcept override {
        long long sum = 0;
        for (const auto& s : fSockets) sum += s->DroppedBuffers();
        return sum;
    }
    bool Coalescing() const noexcept override { return fSockets[0]->Coalescing(); }
    long long TakeUnread() noexcept override;
    void SetQuietTime(double seconds) override { fQuiet = seconds; }
    long long ReceiveBuffer() const noexcept override { return fSockets[0]->ReceiveBuffer(); }
    int Sockets() const noexcept override { return int(fSockets.size()); }
    std::vector<long long> ReceivedEach() const override { return fEach; }
    void MakeWith(const TDatagramMaker* maker) noexcept override {
        fMaker = maker;
        while (!maker && fMaking > 0) std::this_thread::yield();
    }
    bool MadeAt(int i, std::string_view& text, TMark& mark) const noexcept override {
        const std::size_t at = std::size_t(fAt + i);
        const TMade& made = fCurrent->Made;
        if (!fCurrent->Done || !made.Each[at]) return false;
        const std::uint32_t from = at == 0 ? 0 : made.Ends[at - 1];
        text = std::string_view(made.Text).substr(from, made.Ends[at] - from);
        mark = made.Marks[at];
        return true;
    }

private:
    int Left() const noexcept { return fCurrent ? int(fCurrent->Datagrams.size()) - fNext : 0; }
    void Read(int index);
    std::unique_ptr<TBatch> Room(int index);
    // nothing a signal's handler could not do: the threads see it within ThreadWait
    void Stop() noexcept { fStop = true; }

    std::vector<std::unique_ptr<TListenSocket>> fSockets;
    std::vector<std::thread> fThreads;
    std::mutex fMutex;
    std::condition_variable fArrived, fRoom;
    std::deque<std::unique_ptr<TBatch>> fFull;  // in the order the sockets took them
    std::vector<std::unique_ptr<TBatch>> fFree;
    std::vector<int> fWaiting;  // each socket's receives in fFull or handed out
    std::u16string fWhy;        // a socket's failure
    bool fFailed = false;
    std::atomic<bool> fStop{false};
    std::atomic<int> fStopped{0};
    // taken by the threads and not yet counted by the run; of them, those handed out
    std::atomic<long long> fQueued{0}, fHanded{0};
    std::atomic<bool> fUnreadCounted{false};
    // the run's own: the receive it hands out of, and what it has handed out of each socket
    std::unique_ptr<TBatch> fCurrent;
    int fNext = 0, fAt = 0;
    std::vector<long long> fEach;
    double fQuiet;
    std::atomic<const TDatagramMaker*> fMaker{nullptr};
    std::atomic<int> fMaking{0};  // threads making their receive's datagrams now
};

std::unique_ptr<TBatch> TSpreadSocket::Room(int index) {
    std::unique_lock lock(fMutex);
    // in steps, as a stop an interrupt asks for comes without a notice
    while (!fStop && fWaiting[std::size_t(index)] >= MostWaiting)
        fRoom.wait_for(lock, std::chrono::duration<double>(ThreadWait));
    if (fStop) return nullptr;
    ++fWaiting[std::size_t(index)];
    std::unique_ptr<TBatch> batch;
    if (fFree.empty()) {
        batch = std::make_unique<TBatch>();
    } else {
        batch = std::move(fFree.back());
        fFree.pop_back();
    }
    batch->From = index;
    return batch;
}

void TSpreadSocket::Read(int index) {
    TListenSocket& socket = *fSockets[std::size_t(index)];
    socket.SetQuietTime(ThreadWait);
    for (;;) {
        std::unique_ptr<TBatch> batch = Room(index);
        if (!batch) break;
        std::u16string why;
        const int n = socket.Receive(LargestReceive, true, why);
        if (n > 0) {
            batch->Fill(socket, n);
            ++fMaking;
            batch->Make(fMaker);
            --fMaking;
            // counted before the run can see them, so that a count of what is unread has them
            fQueued += n;
            socket.Forget();
        }
        std::lock_guard lock(fMutex);
        if (n > 0) {
            fFull.push_back(std::move(batch));
        } else {
            --fWaiting[std::size_t(index)];
            fFree.push_back(std::move(batch));
        }
        if (n < 0 && !fFailed) {
            fFailed = true;
            fWhy = why;
        }
        if (n != 0) fArrived.notify_one();
        if (n < 0 || fStop) break;
    }
    ++fStopped;
}

int TSpreadSocket::Receive(int most, bool wait, std::u16string& why) {
    if (Left() == 0) {
        std::unique_lock lock(fMutex);
        if (fCurrent) {
            --fWaiting[std::size_t(fCurrent->From)];
            fFree.push_back(std::move(fCurrent));
            fRoom.notify_all();
        }
        // a quiet time of 0 waits for ever: here as long as the run's longest wait
        const double quiet = fQuiet > 0 ? fQuiet : 0.25;
        if (wait)
            fArrived.wait_for(lock, std::chrono::duration<double>(quiet),
                              [&] { return !fFull.empty() || fFailed; });
        if (fFull.empty()) {
            if (!fFailed) return 0;
            why = fWhy;
            return -1;
        }
        fCurrent = std::move(fFull.front());
        fFull.pop_front();
        fNext = 0;
    }
    const int n = std::min(std::clamp(most, 1, LargestReceive), Left());
    fAt = fNext;
    fNext += n;
    fEach[std::size_t(fCurrent->From)] += n;
    fHanded = n;
    return n;
}

std::optional<long long> TSpreadSocket::Dropped() const noexcept {
    long long sum = 0;
    for (const auto& s : fSockets) {
        const std::optional<long long> dropped = s->Dropped();
        if (!dropped) return std::nullopt;
        if (*dropped < 0) return -1;
        sum += *dropped;
    }
    return sum;
}

// The threads stopped first, for a little while at most (an interrupt may ask, and so nothing
// here waits on a lock): what they took and the run has not, then what the systems still hold.
long long TSpreadSocket::TakeUnread() noexcept {
    Stop();
    // the threads in a receive see it within ThreadWait, those waiting for room too
    const auto start = std::chrono::steady_clock::now();
    while (fStopped < int(fSockets.size()) &&
           std::chrono::steady_clock::now() - start < LongestStop)
        std::this_thread::yield();
    long long unread = 0;
    if (!fUnreadCounted.exchange(true)) unread = fQueued - fHanded;
    for (const auto& s : fSockets) unread += s->TakeUnread();
    return unread;
}

}  // namespace

std::unique_ptr<TListenSocket> OpenListenSockets(TIPv4 address, std::uint16_t port,
                                                 double quietSeconds, long long receiveBuffer,
                                                 bool coalesce, int count, TOpenFailure& failure) {
    const bool spread = count > 1 && SharesPorts();
    std::unique_ptr<TListenSocket> first =
        OpenListenSocket(address, port, quietSeconds, receiveBuffer, coalesce, spread, failure);
    if (!first || !spread) return first;
    // the others where the first was bound, which the system chose when asked for 0
    const std::uint16_t bound = first->BoundPort();
    std::vector<std::unique_ptr<TListenSocket>> sockets;
    sockets.push_back(std::move(first));
    for (int i = 1; i < count; ++i) {
        auto next =
            OpenListenSocket(address, bound, quietSeconds, receiveBuffer, coalesce, true, failure);
        if (!next) return nullptr;
        sockets.push_back(std::move(next));
    }
    try {
        return std::make_unique<TSpreadSocket>(std::move(sockets));
    } catch (const std::system_error& e) {
        failure = {TOpenStep::Start, Utf8ToUtf16("cannot start a thread: " + e.code().message())};
        return nullptr;
    }
}

}  // namespace vesk::cli
