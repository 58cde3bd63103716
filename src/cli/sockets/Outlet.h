// Datagrams out on one connected socket: many in one system call where the system has one, and
// one send cut into equal segments by the kernel where it offers that (Linux's UDP_SEGMENT).
#pragma once

#include <cstddef>
#include <string>

#include "sending/SocketAddress.h"
#include "sockets/BatchSize.h"

namespace vesk::cli {

// Where a batch's datagrams go out: the system's outlet, or a test's.
class TDatagramOutlet {
public:
    // The most payloads one Send takes now.
    virtual int Most() const noexcept = 0;
    // Offers count (at most Most()) payloads, in order; gives how many from the front were
    // taken, or -1 when none was, with the Winsock number of the error at the front. 0 when the
    // way of sending changed and nothing left: the same payloads are to be offered again.
    virtual int Send(const std::string* payloads, int count, int& error) = 0;
    // How it sends, most at a time, in words; and what changed since last asked (empty when
    // nothing did).
    virtual std::string Way(int most) const = 0;
    virtual std::string TakeChange() = 0;

protected:
    ~TDatagramOutlet() = default;
};

class TOutlet final : public TDatagramOutlet {
public:
    // Every payload it is given is segmentSize bytes long. offload: whether the system may cut
    // one send into the datagrams (where it can), rather than each go as a packet of its own.
    TOutlet(TSocket socket, std::size_t segmentSize, bool offload = true);
    // The most payloads one Send takes now: LargestSegmentedBatch while segmenting, until the
    // kernel shows it takes fewer.
    int Most() const noexcept override { return fMost; }
    int Send(const std::string* payloads, int count, int& error) override;
    std::string Way(int most) const override;
    std::string TakeChange() override;

private:
    TSocket fSocket;
    std::size_t fSegmentSize;
    bool fSegmented = false;
    int fMost = LargestBatch;
    std::string fWhyNot;  // the system's words, when it does not segment
    std::string fChange;
};

}  // namespace vesk::cli
