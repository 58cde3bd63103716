#include "listener/Listen.h"

#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "console/Machine.h"
#include "console/Output.h"
#include "console/Progress.h"
#include "console/Stop.h"
#include "input/ListFile.h"
#include "listener/ListReading.h"
#include "listener/Receive.h"
#include "listener/Totals.h"
#include "page/Junit.h"
#include "page/Page.h"
#include "shapes/CommandNames.h"
#include "shapes/Records.h"
#include "sockets/Spread.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"
#include "verdict/Senders.h"
#include "verdict/Words.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Listen);

// The line that says why the socket could not be opened.
std::u16string OpenFailureLine(const TListenOptions& options, const TOpenFailure& failure) {
    switch (failure.Step) {
        case TOpenStep::Start: return Ascii(Name) + u": " + failure.Why + u"\n";
        case TOpenStep::Socket: return Ascii(Name) + u": no socket: " + failure.Why + u"\n";
        case TOpenStep::Bind: break;
    }
    return Ascii(std::string(Name) + ": cannot listen on " + ToDottedText(options.Address) + ":" +
                 std::to_string(options.Port) + ": ") +
           failure.Why + u"\n";
}

// Where the run's times in seconds count from, said once where it gives any: its verdict's
// arrivals and its intervals.
void SayZero(const TListenOptions& options, const TListenTotals& totals,
             const TAnsiConverter& codePage) {
    if (totals.FirstAfterStart < 0 || (options.Expect.empty() && options.Interval <= 0)) return;
    std::string utc;
    AppendUtc(utc, totals.FirstUtc());
    Say(stderr,
        Ascii(std::string(Name) + ": times are seconds after the first datagram, at " + utc + "\n"),
        codePage);
}

// The list's file opened before anything else, once, and read from that open file alone: one
// that cannot be opened, or is no regular file, refuses the run (true).
bool ListRefused(const TListenOptions& options, const TAnsiConverter& codePage,
                 std::unique_ptr<TListFile>& file) {
    std::string why;
    if (options.Expect.empty() || (file = OpenListFile(options.Expect, why))) return false;
    Say(stderr, Utf8ToUtf16(std::string(Name) + ": " + options.Expect + ": " + why + "\n"),
        codePage);
    return true;
}

// What the run says of itself: its first JSON object, and its page's facts.
std::vector<TFigure> ListenFacts(const TListenOptions& options, const TListenSocket& socket,
                                 const TListenTotals& totals, const TAnsiConverter& codePage) {
    std::vector<TFigure> facts =
        RunFigures(options.CommandLine, totals.StartUtc(), codePage.Charset());
    facts.push_back(Figure(field::Listening, ToDottedText(options.Address) + ":" +
                                                 std::to_string(socket.BoundPort())));
    facts.push_back(Figure(field::Sockets, std::to_string(socket.Sockets()), true));
    facts.push_back(Figure(field::ReceiveBuffer, std::to_string(socket.ReceiveBuffer()), true));
    facts.push_back(Figure(field::Coalescing, socket.Coalescing() ? "on" : "off"));
    return facts;
}

// The run's page, from its own flow: after a first signal too, and before the totals' lines.
bool WriteRunPage(const TListenOptions& options, const TListenSocket& socket,
                  const TListenTotals& totals, TListenPage& page, const TAnsiConverter& codePage) {
    std::string why;
    if (WritePage(options.Report,
                  page.Page(ListenFacts(options, socket, totals, codePage), totals.Figures(),
                            totals.List.load()),
                  why))
        return true;
    Say(stderr, Utf8ToUtf16(std::string(Name) + ": --report " + options.Report + ": " + why + "\n"),
        codePage);
    return false;
}

// The criteria as a JUnit file, where one was asked for: false, said, where it could not be.
bool WrittenJunit(const TCriteria& criteria, const char* command, const TCriteriaResults& results,
                  TPaceClock& clock, std::chrono::system_clock::time_point start,
                  const TAnsiConverter& codePage) {
    if (criteria.Junit.empty()) return true;
    const double seconds = std::chrono::duration<double>(clock.WallNow() - start).count();
    std::string why;
    if (WriteJunit(criteria.Junit, command, {results.begin(), results.end()}, seconds, start, why))
        return true;
    Say(stderr,
        Utf8ToUtf16(std::string(command) + ": --junit " + criteria.Junit + ": " + why + "\n"),
        codePage);
    return false;
}

// How the system spread the senders over the sockets: a source stays on one.
void SayEachSocket(const TListenSocket& socket, const TAnsiConverter& codePage) {
    const std::vector<long long> each = socket.ReceivedEach();
    if (each.empty()) return;
    std::string line =
        std::string(Name) + ": received on each of " + std::to_string(each.size()) + " sockets:";
    for (std::size_t i = 0; i < each.size(); ++i)
        line += (i ? ", " : " ") + std::to_string(each[i]);
    Say(stderr, Ascii(line + "\n"), codePage);
}

// The run on its open socket, to the names of its verdict; gives the exit code. Raises
// EWriteFailed and bad_alloc.
int ListenOn(const TListenOptions& options, const TTextSets& texts, TPaceClock& clock,
             TListenSocket& socket, TListenTotals& totals, std::unique_ptr<TListFile> listFile) {
    const TAnsiConverter& codePage = texts.CodePage;
    Say(stderr,
        Ascii(std::string(Name) + ": listening on " + ToDottedText(options.Address) + ":" +
              std::to_string(socket.BoundPort()) + "\n"),
        codePage);
    if (options.Verbose)
        Say(stderr,
            Ascii(std::string(Name) + ": receive buffer: " + std::to_string(options.ReceiveBuffer) +
                  " bytes asked, " + std::to_string(socket.ReceiveBuffer()) + " granted\n"),
            codePage);
    if (options.Json)
        SayCounted(stdout, RunObjectLine(ListenFacts(options, socket, totals, codePage)));
    std::unique_ptr<TListReading> reading;
    if (listFile) reading = std::make_unique<TListReading>(options, texts, std::move(listFile));
    // the intervals count from the first datagram, as a sender's count from its first
    TIntervals intervals(Name, TIntervals::TKind::Listening, options.Interval, options.Json, clock,
                         false);
    TListenRun run(options, socket, totals, intervals, clock, codePage);
    std::string why;
    int status = run.Receive(reading.get(), why);
    if (status == ExitUsage) {
        Say(stderr, Utf8ToUtf16(std::string(Name) + ": " + options.Expect + ": " + why + "\n"),
            codePage);
        totals.ListUnread = false;
        return status;
    }
    if (intervals.On())
        intervals.Finish(totals.Received, socket.Dropped().value_or(-1), socket.DroppedBuffers());
    if (options.Verbose) SayEachSocket(socket, codePage);
    if (TExpectedList* judged = totals.Judged()) Settle(*judged, options.Senders, Name, codePage);
    SayZero(options, totals, codePage);
    if (const TExpectedList* list = totals.List) {
        SayVerdictNames(*list, options.Json, StandardVerdictOut(codePage), Name);
        const TCriteriaResults results = totals.Criteria(*list);
        run.Page().Judged(results, options.Criteria.Given());
        if (!WrittenJunit(options.Criteria, Name, results, clock, totals.StartTime(), codePage))
            status = ExitFailed;
        if (status == ExitOk && !results.Passed()) status = ExitCriteria;
    }
    if (!options.Report.empty() && !WriteRunPage(options, socket, totals, run.Page(), codePage))
        status = ExitFailed;
    return status;
}

}  // namespace

int Listen(const TListenOptions& options, const TTextSets& texts, TPaceClock& clock) {
    const TAnsiConverter& codePage = texts.CodePage;
    std::unique_ptr<TListFile> listFile;
    if (ListRefused(options, codePage, listFile)) return ExitUsage;
    // the socket first: whatever comes while the list is read is kept
    TOpenFailure failure{};
    const std::unique_ptr<TListenSocket> socket =
        OpenListenSockets(options.Address, options.Port, options.TimeoutSeconds,
                          options.ReceiveBuffer, !options.NoOffload, options.Sockets, failure);
    if (!socket) {
        Say(stderr, OpenFailureLine(options, failure), codePage);
        return ExitFailed;
    }
    TListenTotals totals(*socket, options.Json, options.Summary, clock);
    totals.JudgeBy(options.Criteria, TCriteriaMarks::For(codePage));
    totals.ListUnread = !options.Expect.empty();
    const TStopOnSignal stopping(totals, TStopOnSignal::TEnding::InTheRunsFlow);
    int status = ExitOk;
    bool outputLost = false;
    try {
        // a list that could not be read ends the run as bad usage, with what came meanwhile
        status = ListenOn(options, texts, clock, *socket, totals, std::move(listFile));
    } catch (const EWriteFailed& e) {
        ReportWriteError(e);
        outputLost = true;
        status = ExitFailed;
    } catch (const EReadyFailed& e) {
        Say(stderr,
            Utf8ToUtf16(std::string(Name) + ": --ready " + options.Ready + ": " +
                        WhyNotWritten(e.Error) + "\n"),
            codePage);
        status = ExitFailed;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(Name);
        status = ExitFailed;
    } catch (const std::system_error& e) {
        // a thread the system would not start (a limit of processes or of memory)
        Say(stderr,
            Utf8ToUtf16(std::string(Name) + ": cannot start a thread: " + e.code().message() +
                        "\n"),
            codePage);
        status = ExitFailed;
    }
    if (const int signal = TStopOnSignal::Requested(); signal != 0) status = ExitOnSignal(signal);
    return SayTotals(totals, outputLost, status);
}

}  // namespace vesk::cli
