// What vesk listen needs of the system, and no more: a socket bound where it is asked, a
// receive of what has arrived, the system's count of what it dropped, and a look at what still
// waits. The loop, its rules and its words are the listener's own (listener/Receive.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sending/SocketAddress.h"
#include "sockets/BatchSize.h"
#include "texts/IPv4Address.h"

namespace vesk::cli {

// How many datagrams one receive hands out at most.
inline constexpr int LargestReceive = 1024;
// A UDP payload is never longer: a receive into this much is never cut short.
inline constexpr std::size_t LargestPayload = 65536;
// The receive buffer asked for unless told otherwise: room for bursts while a batch is written.
inline constexpr long long DefaultReceiveBuffer = 8 << 20;

// One datagram of the last receive; cut short when the buffer it came in could not hold it.
struct TDatagram {
    TSockAddrIn Source;
    const char* Data;
    std::size_t Length;
    bool Truncated = false;
};

// What a maker found of a datagram for the run (the list's entry, whether it held a digest).
struct TMark {
    const void* Of = nullptr;
    bool Flag = false;
};

// What was made of the datagrams of one receive: for each, whether it was, where its text
// ends in Text, and its mark.
struct TMade {
    std::vector<std::uint8_t> Each;
    std::vector<std::uint32_t> Ends;
    std::vector<TMark> Marks;
    std::string Text;
    void Clear() noexcept {
        Each.clear();
        Ends.clear();
        Marks.clear();
        Text.clear();
    }
};

// What is made of datagrams where they are received, before the run takes them: where a
// listener has many sockets, on each one's own thread, so that the run's thread only counts
// and writes.
class TDatagramMaker {
public:
    virtual ~TDatagramMaker() = default;
    // Adds to made what the run writes of each of the n datagrams and its mark; a datagram only
    // the run's thread can make is marked as not made. Raises bad_alloc.
    virtual void Make(const TDatagram* datagrams, std::size_t n, TMade& made) const = 0;
};

class TListenSocket {
public:
    virtual ~TListenSocket() = default;
    virtual std::uint16_t BoundPort() const = 0;
    // Takes up to most datagrams (at most LargestReceive): waiting, with wait, for the first one
    // for up to the quiet time the socket was opened with (for ever without one), else only what
    // is there. Gives how many it took, 0 when none came, or -1 with the system's words for why
    // in why. What one system call brought beyond most waits for the next receive.
    virtual int Receive(int most, bool wait, std::u16string& why) = 0;
    // The i-th datagram of the last receive.
    virtual TDatagram At(int i) const = 0;
    // Whether the last receive took all that had come: none of its own is left, and the
    // system had no more to give it.
    virtual bool Drained() const noexcept = 0;
    // While a receive waits: how many it has taken so far (for an interrupt's totals).
    virtual int TakenSoFar() const noexcept = 0;
    // The last receive's datagrams are counted: TakenSoFar counts none of them again.
    virtual void Forget() noexcept = 0;
    // The system's count of the datagrams it dropped on this socket for want of room; -1 when
    // it could not be read, nothing where the system keeps none or counts no datagrams.
    virtual std::optional<long long> Dropped() const noexcept = 0;
    // Where the system counts coalesced buffers dropped, each of one datagram or more, and not
    // their datagrams: how many it dropped; else 0.
    virtual long long DroppedBuffers() const noexcept { return 0; }
    // Whether the system hands many datagrams of one sender over in one buffer.
    virtual bool Coalescing() const noexcept { return false; }
    // Takes what waits next without waiting: what the last receive brought and did not hand
    // out, else one datagram or coalesced buffer off the queue. Gives how many datagrams that
    // was; 0 when none waits.
    virtual long long TakeUnread() noexcept = 0;
    // A quiet time from now on, as OpenListenSocket takes one.
    virtual void SetQuietTime(double seconds) = 0;
    // The receive buffer the system granted, in its own reckoning (Linux counts its overhead
    // in, and grants twice what was asked); 0 where it does not say.
    virtual long long ReceiveBuffer() const noexcept = 0;
    // How many sockets receive, and what each has handed out; empty for a socket of its own.
    virtual int Sockets() const noexcept { return 1; }
    virtual std::vector<long long> ReceivedEach() const { return {}; }
    // From the next receive on, where the socket receives on threads of its own: each datagram
    // made there by maker; null lets go of the maker, which no thread uses once this returns.
    virtual void MakeWith(const TDatagramMaker*) noexcept {}
    // What was made of the i-th datagram of the last receive: whether it was, its text, its mark.
    virtual bool MadeAt(int, std::string_view&, TMark&) const noexcept { return false; }
};

// Where opening failed: the system's start, the socket, or the bind to the address asked for.
enum class TOpenStep { Start, Socket, Bind };

struct TOpenFailure {
    TOpenStep Step;
    std::u16string Why;  // the system's words
};

// quietSeconds: how long a waiting receive waits for the first datagram; 0 for ever. A receive
// that a stop cuts short (TStopOnSignal::Requested) gives 0. receiveBuffer: in bytes, asked of
// the system. coalesce: whether the system may hand many datagrams of one sender over in one
// buffer, where it can. shared: other sockets of this user may bind the same address and port,
// and the system spreads the senders over them (where SharesPorts).
std::unique_ptr<TListenSocket> OpenListenSocket(TIPv4 address, std::uint16_t port,
                                                double quietSeconds, long long receiveBuffer,
                                                bool coalesce, bool shared, TOpenFailure& failure);

// Whether sockets may share a port, the system spreading the senders over them.
bool SharesPorts() noexcept;

}  // namespace vesk::cli
