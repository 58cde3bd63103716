#include "outbound/Batch.h"

#include <algorithm>

#include "console/Output.h"
#include "sending/Failures.h"

namespace vesk::cli {

namespace {

// The failure the window would show for an error number, with its kind.
TFailure SocketFailure(int error) {
    try {
        RaiseSocketError(error);
    } catch (...) {
        return FailureOf(std::current_exception());
    }
    return {};
}

}  // namespace

TBatch::TBatch(TDatagramOutlet& outlet, const TSockAddrIn& destination, std::uint16_t localPort,
               int most, double rate, const TSendingLines& lines, TProgress& progress)
    : fOutlet(outlet),
      fDestination(destination),
      fLocalPort(localPort),
      fMost(std::min(most, fOutlet.Most())),
      fPacer(rate / fMost, progress.Clock()),
      fLines(lines),
      fProgress(progress),
      fReports(lines.Reports()) {}

bool TBatch::Add(const TShownAddress& address, const TDigestHexChars& digest) {
    fAddresses[fCount] = address.Text;
    fLengths[fCount] = address.Length;
    fPayloads[fCount].assign(digest.data(), digest.size());
    return ++fCount == fMost;
}

void TBatch::Flush() {
    if (fCount == 0) return;
    fPacer.Wait();
    for (int head = 0; head < fCount;) {
        // no TMayWait: what the kernel took must be counted before the run can end
        int error = 0;
        const int taken =
            fOutlet.Send(fPayloads + head, std::min(fCount - head, fOutlet.Most()), error);
        if (taken == 0) {
            // another way of sending, for the same datagrams: none left, none is lost
            SayChange();
            continue;
        }
        if (taken < 0) {
            fReports.Write();  // the reports stay in the order of the datagrams
            fLines.CountFailed();
            fLines.Failed(Shown(head), fPayloads[head], fDestination.Port, SocketFailure(error));
            ++head;
            continue;
        }
        fLines.CountSent(taken);
        for (const int end = head + taken; head < end; ++head)
            fLines.Sent(Shown(head), fPayloads[head], fDestination, fLocalPort, &fReports);
    }
    fReports.Write();
    fProgress.Tick();
    fCount = 0;
}

void TBatch::SayChange() {
    const std::string change = fOutlet.TakeChange();
    fMost = std::min(fMost, fOutlet.Most());
    if (fLines.Verbose && !change.empty()) {
        fReports.Write();
        Say(stderr, Ascii(std::string(fLines.Command) + ": " + change + "\n"), fLines.CodePage);
    }
}

}  // namespace vesk::cli
