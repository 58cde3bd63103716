#include "Send.h"

#include "Addresses.h"
#include "CommandNames.h"
#include "FieldTextRules.h"
#include "Lookups.h"
#include "Output.h"
#include "Pace.h"
#include "Report.h"
#include "RunReport.h"
#include "SendRequest.h"
#include "Utf.h"
#include "md5ansi.h"

namespace vesk::cli {

namespace {
constexpr const char* Name = Prefix(TCommand::Send);
}  // namespace

int Send(const TSendOptions& options, const std::vector<std::string>& arguments,
         const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    const std::u16string& host = options.Host;
    const std::u16string& port = options.Port;
    if (Trim(host).empty()) {
        Say(stderr, Ascii(Name) + u": the host is empty; nothing was sent\n", codePage);
        return ExitUsage;
    }
    WarnAboutPort(Name, port, codePage);
    const TRunReport say{Name,     options.Json, options.Verbose, Utf16ToUtf8(host),
                         codePage, std::nullopt};

    TRunTotals totals(Name);
    const TStopOnSignal stopping(totals);
    TInterruptibleLookups layer(SystemSocketLayer());
    TIdUDPClient client(layer);
    TProgress progress(totals);
    TPacer pacer(options.Rate);
    try {
        const long long count = ForEachAddress(
            arguments, texts,
            [&](const TAddress& a) {
                TStopOnSignal::StopIfRequested();
                if (!a.Readable || a.Blank) {
                    Refuse(Name, a, options.Json, totals, codePage);
                    return progress.Tick();
                }
                // the window's request, with the address's digest made as it came in
                const TDigestedMail mail{false, a.Digest};
                for (long long n = 0; n < options.Repeat; ++n) {
                    TStopOnSignal::StopIfRequested();
                    pacer.Wait();
                    std::optional<TSendReport> report;
                    std::exception_ptr failure;
                    try {
                        report = RunSendRequest(mail, host, port, client, [] {});
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    ++(failure ? totals.Failed : totals.Sent);
                    progress.Tick();
                    if (failure)
                        say.Failed(a.Shown(), DigestToHexText(a.Digest), ReadPort(port),
                                   FailureOf(failure));
                    else
                        say.Sent(a.Shown(), report->HexText, report->Destination,
                                 report->LocalPort);
                }
            },
            [&](const EInputFailed& e) {
                ++totals.Failed;
                SayInputFailed(Name, e, codePage);
            });
        return EndOfRun(count, totals, progress, codePage);
    } catch (const EWriteFailed& e) {
        return EndOnWriteError(e, totals);
    }
}

}  // namespace vesk::cli
