// vesk load: what a service does under load, rather than what the window does. The host and
// port are read and resolved once, one socket is bound and connected once, and every digest
// goes out on it, many to a system call.
#include "outbound/Load.h"

#include <algorithm>
#include <memory>
#include <new>
#include <tuple>

#include "outbound/Batch.h"
#include "outbound/SendingRun.h"
#include "shapes/Records.h"
#include "sockets/Outlet.h"
#include "texts/FieldTextRules.h"

namespace vesk::cli {

namespace {

class TLoadRun final : public TSendingRun {
public:
    using TSendingRun::TSendingRun;

private:
    bool Open(TIdUDPClient& client) override {
        client.SetHost(Trim(fOptions.Host));
        client.SetPort(ReadPort(fOptions.Port));
        try {
            client.Connect();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // the one socket's failure is no address's: it names where it was to go
            Say(stderr,
                Ascii(fName) + u": " + std::u16string(Trim(fOptions.Host)) + u":" +
                    Ascii(std::to_string(ReadPort(fOptions.Port))) + u": " +
                    OneLine(FailureOf(std::current_exception()).Text) + u"\n",
                fTexts.CodePage);
            return false;
        }
        fLocalPort = client.Binding()->Local().Port;
        return true;
    }
    std::optional<std::uint16_t> OneSocketPort() const override { return fLocalPort; }

    void Begin() override {
        // with a pace, batches of a thousandth of the rate, so that each second holds a
        // thousand; without, as many as the way of sending takes
        const int most = fOptions.Rate > 0 ? std::clamp(int(fOptions.Rate / 1000), 1, LargestBatch)
                                           : LargestSegmentedBatch;
        fOutlet.emplace(fClient->Binding()->Handle(), std::tuple_size_v<TDigestHexChars>,
                        !fOptions.NoOffload);
        fBatch = std::make_unique<TBatch>(*fOutlet, fClient->Binding()->Peer(), fLocalPort, most,
                                          fOptions.Rate, *fLines, *fProgress);
        if (fOptions.Verbose)
            Say(stderr, Ascii(std::string(fName) + ": " + fBatch->Way() + "\n"), fTexts.CodePage);
    }

    void MoreFacts(std::vector<TFigure>& facts) const override {
        facts.push_back(Figure(field::Sending, fBatch->Way()));
    }

    void Forgive(TClock::duration waited) override {
        if (fBatch) fBatch->Forgive(waited);
    }

    void Send(const TAddress& a) override {
        const TDigestHexChars digest = DigestToHexChars(a.Digest);
        for (long long n = 0; n < fOptions.Repeat; ++n) {
            if (!TakeTurn()) return;
            // a full batch leaves, and so does one that would wait for a slow producer
            if (fBatch->Add(a.Shown(), digest) || (n + 1 == fOptions.Repeat && !a.MoreReady()))
                fBatch->Flush();
            TStopOnSignal::StopIfRequested();
        }
    }

    void Flush() override {
        if (fBatch) fBatch->Flush();
    }

    std::uint16_t fLocalPort = 0;
    std::optional<TOutlet> fOutlet;
    std::unique_ptr<TBatch> fBatch;
};

}  // namespace

int Load(const TSendOptions& options, const std::vector<std::string>& arguments,
         const TTextSets& texts, TPaceClock& clock) {
    return TLoadRun(TCommand::Load, options, texts, clock).Run(arguments);
}

}  // namespace vesk::cli
