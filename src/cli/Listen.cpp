#include "Listen.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "Output.h"
#include "Stop.h"

namespace vesk::cli {

namespace {

// The ordinary end: the totals written as any line is, checked.
int SayTotals(const TLastWords& totals, bool outputLost, int status) {
    TFixedText out, err;
    totals.Say(out, err, false);
    try {
        if (!outputLost) SayUtf8(stdout, std::string_view(out.Data(), out.Size()));
    } catch (const EWriteFailed& e) {
        ReportWriteError(e);
        status = ExitFailed;
    }
    try {
        SayUtf8(stderr, std::string_view(err.Data(), err.Size()));
    } catch (const EWriteFailed&) {
        status = ExitFailed;
    }
    return status;
}

}  // namespace

int RunListener(const TListenOptions& options, std::uint16_t boundPort, const TLastWords& totals,
                const TAnsiConverter& codePage, const std::function<int()>& receive) {
    const TStopOnSignal stopping(totals);
    int status = ExitOk;
    bool outputLost = false;
    try {
        Say(stderr,
            Ascii("vesk listen: listening on " + ToDottedText(options.Address) + ":" +
                  std::to_string(boundPort) + "\n"),
            codePage);
        status = receive();
    } catch (const EWriteFailed& e) {
        ReportWriteError(e);
        outputLost = true;
        status = ExitFailed;
    }
    TStopOnSignal::StopIfRequested();
    return SayTotals(totals, outputLost, status);
}

}  // namespace vesk::cli
