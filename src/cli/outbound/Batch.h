// vesk load's datagrams waiting for the next system call, with the address each came from, and
// how they leave on the one connected socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/Clock.h"
#include "console/Progress.h"
#include "md5ansi/md5ansi.h"
#include "outbound/Pacer.h"
#include "outbound/SendingRun.h"
#include "shapes/Shapes.h"
#include "sockets/BatchSize.h"
#include "sockets/Outlet.h"

namespace vesk::cli {

class TBatch {
public:
    // most: the batch's size, at most what the outlet takes; rate: datagrams a second, or 0
    TBatch(TDatagramOutlet& outlet, const TSockAddrIn& destination, std::uint16_t localPort,
           int most, double rate, const TSendingLines& lines, TProgress& progress);

    // How it sends, for --verbose.
    std::string Way() const { return fOutlet.Way(fMost); }

    // Gives whether the batch is now full.
    bool Add(const TShownAddress& address, const TDigestHexChars& digest);

    // Time spent waiting for the producer, which the pace forgives.
    void Forgive(TClock::duration waited) { fPacer.Forgive(waited); }

    // What the outlet did not take is offered again; an error fails the datagram at the head,
    // and the rest are offered again after it.
    void Flush();

private:
    TShownAddress Shown(int i) const { return {fAddresses[i], fLengths[i]}; }
    void SayChange();

    TDatagramOutlet& fOutlet;
    std::u16string fAddresses[LargestSegmentedBatch];
    std::optional<std::uint64_t> fLengths[LargestSegmentedBatch];
    std::string fPayloads[LargestSegmentedBatch];
    int fCount = 0;
    const TSockAddrIn fDestination;
    const std::uint16_t fLocalPort;
    int fMost;
    TPacer fPacer;
    const TSendingLines& fLines;
    TProgress& fProgress;
    TLineGather fReports;  // the batch's reports, written together
};

}  // namespace vesk::cli
