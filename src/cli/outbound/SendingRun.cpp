#include "outbound/SendingRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/Machine.h"
#include "console/Output.h"
#include "outbound/InterruptibleLookups.h"
#include "shapes/ExitCodes.h"
#include "shapes/Json.h"
#include "shapes/Records.h"
#include "texts/ClientDefaults.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"

namespace vesk::cli {

TRunTotals::TRunTotals(const char* command, bool json, double asked, TPaceClock& clock)
    : fCommand(command),
      fJson(json),
      fAsked(asked),
      fClock(clock),
      fStart(clock.Now()),
      fWallStart(clock.WallNow()) {}

std::string TRunTotals::StartUtc() const {
    std::string text;
    AppendUtc(text, fWallStart);
    return text;
}

namespace {
// a datagram's payload, the 32 hexadecimal digits of a digest; and what carries it on an
// Ethernet link: the UDP and IPv4 headers (8 and 20 bytes), the frame's header and check
// sequence (18), its preamble (8) and the gap after it (12)
constexpr double PayloadBytes = 32, WireBytes = PayloadBytes + 8 + 20 + 18 + 8 + 12;
}  // namespace

void TRunTotals::Say(TFixedText& toOutput, TFixedText& toError, bool) const noexcept {
    const long long sent = Sent.load(), failed = Failed.load(), refused = Refused.load(),
                    unlogged = Unlogged.load();
    const double seconds = SecondsBetween(fStart, fClock.Now());
    const double rate = seconds > 0 ? double(sent + failed) / seconds : 0;
    if (StatusShown()) toError << "\r\033[K";
    toError << fCommand << ": " << sent << " " << field::Sent.Text << ", " << failed << " "
            << field::Failed.Text << ", " << refused << " " << field::Refused.Text << " in ";
    toError.Decimal(seconds, 2) << " " << field::Seconds.Text << " (";
    toError.Rate(rate) << " " << field::Rate.Text << ")";
    if (fAsked > 0) {
        toError << ", " << field::Asked.Text << " ";
        toError.Rate(fAsked) << " " << field::Rate.Text;
    }
    if (unlogged > 0) toError << ", " << unlogged << " " << field::NotLogged.Text;
    const TLimit ended = EndedBy;
    if (ended != TLimit::None)
        toError << ", " << field::Ended.Text << " "
                << (ended == TLimit::Count ? "--count" : "--duration");
    // every datagram is one digest, in a UDP/IPv4 packet in an Ethernet frame
    const double went = seconds > 0 ? double(sent) / seconds : 0;
    toError << "; ";
    AppendBits(toError, went * WireBytes * 8);
    toError << " on the wire, ";
    AppendBits(toError, went * PayloadBytes * 8);
    toError << " of payload\n";
    if (!fJson) return;
    using TEnded = TSenderTotalsRecord::TEnded;
    Write(toOutput, TSenderTotalsRecord{sent, failed, refused, seconds, rate, fAsked, unlogged,
                                        ended == TLimit::None    ? TEnded::No
                                        : ended == TLimit::Count ? TEnded::Count
                                                                 : TEnded::Duration,
                                        fWallStart});
}

void TRunTotals::SayOutputLost(TFixedText& toError) const noexcept {
    toError << fCommand << ": " << OutputLostWords << "\n";
}

void TSendingLines::CountSent(long long count) const {
    if ((Json || Verbose) && !Summary) Totals.Unlogged += count;
    Totals.Sent += count;
}

void TSendingLines::CountFailed() const {
    if (Json) ++Totals.Unlogged;
    ++Totals.Failed;
}

void TSendingLines::CountRefused() const {
    if (Json) ++Totals.Unlogged;
    ++Totals.Refused;
}

void TSendingLines::Sent(const TShownAddress& address, const std::string& digest,
                         const TSockAddrIn& destination, std::uint16_t localPort,
                         TLineGather* batch) const {
    if (Summary) return;
    if (Json) {
        TJsonObject j = SentJson(address, digest, Host, destination, localPort);
        const std::string line =
            JsonLine(OneSocketPort ? OneSocketJson(std::move(j), *OneSocketPort) : j);
        if (batch) {
            batch->Text() += line;
        } else {
            SayCounted(stdout, line, &Totals.Unlogged);
        }
    } else if (Verbose) {
        const std::u16string line = SentLine(digest, destination, localPort);
        if (batch) {
            batch->Text().append(line.begin(), line.end());  // ASCII
        } else {
            SayCounted(stdout, line, CodePage, &Totals.Unlogged);
        }
    }
}

void TSendingLines::Failed(const TShownAddress& address, const std::string& digest,
                           std::uint16_t port, const TFailure& failure) const {
    SayCounted(stderr, FailedLine(Command, address, failure), CodePage);
    if (!Json) return;
    TJsonObject j = FailedJson(address, digest, Host, port, failure);
    SayCounted(stdout, JsonLine(OneSocketPort ? OneSocketJson(std::move(j), *OneSocketPort) : j),
               &Totals.Unlogged);
}

void WarnAboutPort(const char* command, const std::u16string& port,
                   const TAnsiConverter& codePage) {
    const std::u16string name = Ascii(command);
    const auto value = TryReadInteger(port);
    if (!value) {
        Say(stderr,
            name + u": port \"" + Printable(port) + u"\" is not a number; sending to port " +
                Ascii(std::to_string(DefaultPort)) + u"\n",
            codePage);
    } else if (*value < 0 || *value > 65535) {
        Say(stderr,
            name +
                Ascii(": port " + std::to_string(*value) + " is outside 0 to 65535; sending to " +
                      std::to_string(ReadPort(port)) + ", as the window does\n"),
            codePage);
    }
}

void TSendingLines::Refused(const TAddress& a) const {
    const bool readable = a.Readable;
    const std::string why = WhyRefused(a);
    CountRefused();
    SayCounted(stderr,
               Utf8ToUtf16(Command) + u": " + Where(a.Origin) + u": " + Utf8ToUtf16(why) +
                   u"; nothing was sent\n",
               CodePage);
    if (!Json) return;
    SayCounted(stdout,
               JsonLine(RefusedJson(a.Shown(), readable ? "blank" : "unreadable",
                                    a.Origin.FromInput, a.Origin.Number, why)),
               &Totals.Unlogged);
}

namespace {

// The end of a run whose words could not all be written: the write error, then the totals, as
// far as standard error still takes them; exit code 1.
int EndOnWriteError(const EWriteFailed& failure, const TRunTotals& totals) {
    ReportWriteError(failure);
    TFixedText out, err;
    totals.Say(out, err, false);
    try {
        SayUtf8(stderr, err.View());
    } catch (const EWriteFailed&) {
        // standard error is gone too: the exit code is all that is left to say it
    }
    return ExitFailed;
}

// The end of a run that ran out of memory: the line that says so, then the totals; exit code 1.
int EndOnOutOfMemory(const TRunTotals& totals) noexcept {
    ReportOutOfMemory(totals.Command());
    TFixedText out, err;
    totals.Say(out, err, false);
    std::fwrite(err.Data(), 1, err.Size(), stderr);
    std::fflush(stderr);
    return ExitFailed;
}

// The end of a run that was not interrupted: its totals, where more than one datagram was
// asked for (addresses times repeat), the word on an empty one, and its exit code.
int EndOfRun(long long count, long long repeat, const TRunTotals& totals, TProgress& progress,
             const TAnsiConverter& codePage) {
    TStopOnSignal::StopIfRequested();
    progress.Finish();
    if (count == 0 && totals.Failed == 0 && totals.Refused == 0) {
        Say(stderr,
            Ascii(totals.Command()) + u": " + Ascii(NoAddressGiven) + u"; nothing was sent\n",
            codePage);
        return ExitUsage;
    }
    // one datagram asked for is silent, as the window is
    if (count > 1 || repeat > 1) {
        TFixedText out, err;
        totals.Say(out, err, false);
        SayUtf8(stdout, out.View());
        SayUtf8(stderr, err.View());
    }
    return totals.Failed > 0 || totals.Refused > 0 ? ExitFailed : ExitOk;
}

}  // namespace

void TSendingRun::SayFacts(const TRunTotals& totals) const {
    std::vector<TFigure> facts =
        RunFigures(fOptions.CommandLine, totals.StartUtc(), fTexts.CodePage.Charset());
    facts.push_back(Figure(field::Destination, Utf16ToUtf8(fOptions.Host)));
    facts.push_back(Figure(field::DestinationPort, Utf16ToUtf8(fOptions.Port)));
    MoreFacts(facts);
    SayCounted(stdout, RunObjectLine(facts));
}

int TSendingRun::Run(const std::vector<std::string>& arguments) {
    const TAnsiConverter& codePage = fTexts.CodePage;
    if (Trim(fOptions.Host).empty()) {
        Say(stderr, Ascii(fName) + u": the host is empty; nothing was sent\n", codePage);
        return ExitUsage;
    }
    WarnAboutPort(fName, fOptions.Port, codePage);
    TRunTotals totals(fName, fOptions.Json, fOptions.Rate, fClock);
    fTotals = &totals;
    const TStopOnSignal stopping(totals);
    TInterruptibleLookups layer(SystemSocketLayer());
    TIdUDPClient client(layer);
    if (!Open(client)) return ExitFailed;
    TProgress progress(fName, totals, fClock, fOptions.Interval, fOptions.Json);
    const TSendingLines lines{
        fName,    fOptions.Json,   fOptions.Verbose, Utf16ToUtf8(fOptions.Host),
        codePage, OneSocketPort(), totals,           fOptions.Summary};
    fLines = &lines;
    fProgress = &progress;
    if (fOptions.Count > 0)
        progress.Expect(fOptions.Count);
    else if (fOptions.Duration > 0)
        progress.ExpectSeconds(fOptions.Duration);
    else if (std::find(arguments.begin(), arguments.end(), "-") == arguments.end())
        progress.Expect(static_cast<long long>(arguments.size()) * fOptions.Repeat);
    fClient = &client;
    fStart = fClock.Now();
    try {
        Begin();
        if (fOptions.Json) SayFacts(totals);
        const long long count = EachAddress(arguments);
        const bool kept = Again();
        Flush();
        const bool limited = fOptions.Count > 0 || fOptions.Duration > 0;
        const int code = EndOfRun(count, limited ? 2 : fOptions.Repeat, totals, progress, codePage);
        return kept ? code : ExitFailed;
    } catch (const EWriteFailed& e) {
        // what the kernel took is counted, whether or not its report got out
        return EndOnWriteError(e, totals);
    } catch (const std::bad_alloc&) {
        return EndOnOutOfMemory(totals);
    }
}

bool TSendingRun::TakeTurn() {
    if (Ended()) return false;
    if (fOptions.Count > 0 && fAsked >= fOptions.Count) {
        fTotals->EndedBy = TRunTotals::TLimit::Count;
        return false;
    }
    // the time read at every turn of a paced run, and every 64th of one that goes at full speed
    if (fOptions.Duration > 0 && (fOptions.Rate > 0 || fAsked % 64 == 0) &&
        SecondsBetween(fStart, fClock.Now()) >= fOptions.Duration) {
        fTotals->EndedBy = TRunTotals::TLimit::Duration;
        return false;
    }
    ++fAsked;
    return true;
}

long long TSendingRun::EachAddress(const std::vector<std::string>& arguments) {
    // the first pass ends where the run's limit is reached
    struct EEnough {};
    const bool again = fOptions.Count > 0 || fOptions.Duration > 0;
    long long count = 0;  // a standard input that could not be read is one thing asked
    try {
        ForEachAddress(
            arguments, fTexts,
            [&](const TAddress& a) {
                TStopOnSignal::StopIfRequested();
                ++count;
                Forgive(a.Waited);
                if (a.Readable && !a.Blank) {
                    if (again) fCycle.Keep(a);
                    Send(a);
                    if (Ended()) throw EEnough{};
                    return;
                }
                Flush();  // the reports stay in the order of the addresses
                fLines->Refused(a);
                fProgress->Tick();
            },
            [&](const EInputFailed& e) {
                Flush();
                ++fTotals->Refused;
                ++count;
                SayInputFailed(fName, e, fTexts.CodePage);
            });
    } catch (const EEnough&) {}
    return count;
}

bool TSendingRun::Again() {
    if (!(fOptions.Count > 0 || fOptions.Duration > 0) || Ended()) return true;
    if (fCycle.Overflowed()) {
        Flush();
        Say(stderr,
            Ascii(std::string(fName) + ": the addresses take more than " +
                  std::to_string(MostKeptBytes >> 20) +
                  " MiB to keep; the list was sent once, not again\n"),
            fTexts.CodePage);
        return false;
    }
    // a list with nothing to send is not gone through again
    while (!fCycle.Empty() && !Ended()) {
        fCycle.Replay(fTexts.CodePage.Charset(), [&](const TAddress& a) {
            TStopOnSignal::StopIfRequested();
            Send(a);
            return !Ended();
        });
    }
    return true;
}

}  // namespace vesk::cli
