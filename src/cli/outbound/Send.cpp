#include "outbound/Send.h"

#include <new>

#include "md5ansi/md5ansi.h"
#include "outbound/Pacer.h"
#include "outbound/SendingRun.h"
#include "sending/SendRequest.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"

namespace vesk::cli {

namespace {

// The window's request for each datagram, with the address's digest made as it came in.
class TSendRun final : public TSendingRun {
public:
    using TSendingRun::TSendingRun;

private:
    void Begin() override { fPacer.emplace(fOptions.Rate, fProgress->Clock()); }
    void Forgive(TClock::duration waited) override {
        if (fPacer) fPacer->Forgive(waited);
    }
    void Send(const TAddress& a) override {
        const TDigestedMail mail{false, a.Digest};
        for (long long n = 0; n < fOptions.Repeat; ++n) {
            if (!TakeTurn()) return;
            TStopOnSignal::StopIfRequested();
            fPacer->Wait();
            SendOne(a, mail);
            fProgress->Tick();
        }
    }

    void SendOne(const TAddress& a, const TDigestedMail& mail) {
        std::optional<TSendReport> report;
        std::exception_ptr failure;
        try {
            report = RunSendRequest(mail, fOptions.Host, fOptions.Port, *fClient, [] {});
        } catch (const std::bad_alloc&) {
            throw;  // the run's end, not this datagram's failure
        } catch (...) {
            failure = std::current_exception();
        }
        // counted, then reported, then the status line: a stop asked for meanwhile waits for
        // the report
        if (failure) {
            fLines->CountFailed();
            fLines->Failed(a.Shown(), DigestToHexText(a.Digest), ReadPort(fOptions.Port),
                           FailureOf(failure));
        } else {
            fLines->CountSent(1);
            fLines->Sent(a.Shown(), report->HexText, report->Destination, report->LocalPort);
        }
    }

    std::optional<TPacer> fPacer;
};

}  // namespace

int Send(const TSendOptions& options, const std::vector<std::string>& arguments,
         const TTextSets& texts, TPaceClock& clock) {
    return TSendRun(TCommand::Send, options, texts, clock).Run(arguments);
}

}  // namespace vesk::cli
