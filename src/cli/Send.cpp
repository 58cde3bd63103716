/*
 * Sends a request for each readable address, as many times as Repeat asks, and turns each outcome
 * into a count and then a report. ForEachAddress drives two callbacks: one sends or refuses an
 * address, the other records an input that could not be read. Both work on the same totals, which
 * the progress display reads and the stop handler takes its last words from. Errors that end the
 * run leave the loop as exceptions and become its exit code at the bottom.
 */
#include "Send.h"

#include <new>

#include "Addresses.h"
#include "CommandNames.h"
#include "FieldTextRules.h"
#include "InterruptibleLookups.h"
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
    if (RefuseEmptyHost(Name, host, codePage)) return ExitUsage;
    WarnAboutPort(Name, port, codePage);
    TRunTotals totals(Name, options.Json, options.Rate);
    const TRunReport say{Name,     options.Json, options.Verbose, Utf16ToUtf8(host),
                         codePage, std::nullopt, totals};
    // Declared after totals so that it is destroyed first: the handler keeps a pointer to totals
    // until then.
    const TStopOnSignal stopping(totals);
    TInterruptibleLookups layer(SystemSocketLayer());
    TIdUDPClient client(layer);
    TProgress progress(totals, options.Interval, options.Json);
    // The pacer sleeps on the progress object's clock, so a slow rate still reports each interval
    // when it ends.
    TPacer pacer(options.Rate, progress.Clock());
    long long unreadInputs = 0;  // a standard input that could not be read is one thing asked
    try {
        const long long count = ForEachAddress(
            arguments, texts,
            [&](const TAddress& a) {
                TStopOnSignal::StopIfRequested();
                pacer.Forgive(a.Waited);
                if (!a.Readable || a.Blank) {
                    Refuse(say, a);
                    // A refused address skips the repeats but still ticks, so a long stretch of
                    // bad input does not hold back the interval reports.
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
                    } catch (const std::bad_alloc&) {
                        throw;  // the run's end, not this datagram's failure
                    } catch (...) {
                        // Kept for after the try: an EWriteFailed thrown while reporting then
                        // reaches the outer catch instead of counting as a failed datagram.
                        failure = std::current_exception();
                    }
                    // counted, then reported, then the status line: a stop asked for meanwhile
                    // waits for the report
                    if (failure) {
                        say.CountFailed();
                        say.Failed(a.Shown(), DigestToHexText(a.Digest), ReadPort(port),
                                   FailureOf(failure));
                    } else {
                        say.CountSent(1);
                        say.Sent(a.Shown(), report->HexText, report->Destination,
                                 report->LocalPort);
                    }
                    progress.Tick();
                }
            },
            [&](const EInputFailed& e) {
                ++totals.Refused;
                ++unreadInputs;
                SayInputFailed(Name, e, codePage);
            });
        // With a count of 3 and one unreadable input, EndOfRun is given 4. It is called inside the
        // try, so a failed write while ending is caught too.
        return EndOfRun(count + unreadInputs, options.Repeat, totals, progress, codePage);
    } catch (const EWriteFailed& e) {
        return EndOnWriteError(e, totals);
    } catch (const std::bad_alloc&) {
        return EndOnOutOfMemory(totals);
    }
}

}  // namespace vesk::cli
