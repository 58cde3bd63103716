/*
 * Counts and words a sending run's results, from the report on each datagram to the totals and
 * exit code at its end. The counters live in TRunTotals, which TRunReport holds by reference. A
 * datagram is first counted, which also adds any report it is owed to Unlogged, and then reported
 * by Sent or Failed, which hand that counter on with the text for standard output. The functions
 * that end a run have TRunTotals::Say fill two buffers, one for each stream, and write them out
 * themselves.
 */
#include "RunReport.h"

#include <cstdio>
#include <cstring>

#include "ClientDefaults.h"
#include "ExitCodes.h"
#include "FieldTextRules.h"
#include "Output.h"
#include "Utf.h"

namespace vesk::cli {

TRunTotals::TRunTotals(const char* command, bool json, double asked)
    : fCommand(command), fJson(json), fAsked(asked) {}

void TRunTotals::Say(TFixedText& toOutput, TFixedText& toError, bool) const noexcept {
    // Each counter is read once, so that the line and the JSON object give the same figures even
    // if a count moves in between.
    const long long sent = Sent.load(), failed = Failed.load(), refused = Refused.load(),
                    unlogged = Unlogged.load();
    const double seconds = std::chrono::duration<double>(TClock::now() - fStart).count();
    // Refused addresses are left out of the rate, as nothing was sent for them.
    const double rate = seconds > 0 ? double(sent + failed) / seconds : 0;
    // Goes back to the start of the terminal line and erases it, so that the totals take the place
    // of the status line.
    if (StatusShown()) toError << "\r\033[K";
    toError << fCommand << ": " << sent << " sent, " << failed << " failed, " << refused
            << " refused in ";
    toError.Decimal(seconds, 2) << " s (";
    toError.Rate(rate) << " a second)";
    if (fAsked > 0) {
        toError << ", asked ";
        toError.Rate(fAsked) << " a second";
    }
    if (unlogged > 0) toError << ", " << unlogged << " not logged";
    toError << "\n";
    if (!fJson) return;
    toOutput << "{\"kind\":\"totals\",\"sent\":" << sent << ",\"failed\":" << failed
             << ",\"refused\":" << refused << ",\"seconds\":";
    toOutput.Decimal(seconds, 3) << ",\"rate\":";
    toOutput.Decimal(rate, 3);
    if (fAsked > 0) {
        toOutput << ",\"asked\":";
        toOutput.Decimal(fAsked, 3);
    }
    if (unlogged > 0) toOutput << ",\"not_logged\":" << unlogged;
    toOutput << "}\n";
}

void TRunReport::CountSent(long long count) const {
    // A sent datagram owes a report with either option; a failed or refused one owes it only with
    // Json, because its line on standard error is not counted in Unlogged.
    if (Json || Verbose) Totals.Unlogged += count;
    Totals.Sent += count;
}

void TRunReport::CountFailed() const {
    if (Json) ++Totals.Unlogged;
    ++Totals.Failed;
}

void TRunReport::CountRefused() const {
    if (Json) ++Totals.Unlogged;
    ++Totals.Refused;
}

void TRunReport::Sent(const TShownAddress& address, const std::string& digest,
                      const TSockAddrIn& destination, std::uint16_t localPort,
                      std::string* batch) const {
    // Json wins over Verbose when both are set, so a datagram never gets two reports on standard
    // output.
    if (Json) {
        TJsonObject j = SentJson(address, digest, Host, destination, localPort);
        const std::string line =
            JsonLine(OneSocketPort ? OneSocketJson(std::move(j), *OneSocketPort) : j);
        if (batch) {
            *batch += line;
        } else {
            SayReport(stdout, line, &Totals.Unlogged);
        }
    } else if (Verbose) {
        const std::u16string line = SentLine(digest, destination, localPort);
        if (batch) {
            // Narrows each UTF-16 unit to one char, which keeps the text intact only as long as
            // SentLine stays within ASCII.
            batch->append(line.begin(), line.end());  // ASCII
        } else {
            SayReport(stdout, line, CodePage, &Totals.Unlogged);
        }
    }
}

// Batched reports stay counted in Unlogged until they are written here, since Sent leaves the
// counter alone when it adds to a batch. A batch that is dropped without this call therefore shows
// up as not logged in the totals.
void TRunReport::SayBatch(std::string& batch) const {
    SayReports(stdout, batch, &Totals.Unlogged);
    batch.clear();
}

void TRunReport::Failed(const TShownAddress& address, const std::string& digest, std::uint16_t port,
                        const TFailure& failure) const {
    SayReport(stderr, FailedLine(Command, address, failure), CodePage);
    if (!Json) return;
    TJsonObject j = FailedJson(address, digest, Host, port, failure);
    SayReport(stdout, JsonLine(OneSocketPort ? OneSocketJson(std::move(j), *OneSocketPort) : j),
              &Totals.Unlogged);
}

// Only warns; it does not change the port. A number from 0 to 65535 passes without a word. Text
// that is no number is shown through Printable, so that control characters in it do not reach the
// terminal raw.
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

bool RefuseEmptyHost(const char* command, std::u16string_view host,
                     const TAnsiConverter& codePage) {
    if (!Trim(host).empty()) return false;
    Say(stderr, Ascii(command) + u": the host is empty; nothing was sent\n", codePage);
    return true;
}

void Refuse(const TRunReport& say, const TAddress& a) {
    const bool readable = a.Readable;
    const std::string why = WhyRefused(a);
    // Counted before anything is written, so that the totals include the address even if its
    // report cannot be written. It goes into Refused, not Failed.
    say.CountRefused();
    SayReport(stderr,
              Utf8ToUtf16(say.Command) + u": " + Where(a.Origin) + u": " + Utf8ToUtf16(why) +
                  u"; nothing was sent\n",
              say.CodePage);
    if (!say.Json) return;
    SayReport(stdout,
              JsonLine(RefusedJson(a.Shown(), readable ? "blank" : "unreadable", a.Origin.FromInput,
                                   a.Origin.Number, why)),
              &say.Totals.Unlogged);
}

// Only the text for standard error is written; the JSON object in out is built but not sent.
int EndOnWriteError(const EWriteFailed& failure, const TRunTotals& totals) {
    ReportWriteError(failure);
    TFixedText out, err;
    totals.Say(out, err, false);
    try {
        SayUtf8(stderr, std::string_view(err.Data(), err.Size()));
    } catch (const EWriteFailed&) {
        // standard error is gone too: the exit code is all that is left to say it
    }
    return ExitFailed;
}

// Being noexcept, it must let no exception out, so the totals go through fwrite and fflush and not
// through SayUtf8, which can throw EWriteFailed.
int EndOnOutOfMemory(const TRunTotals& totals) noexcept {
    ReportOutOfMemory(totals.Command());
    TFixedText out, err;
    totals.Say(out, err, false);
    std::fwrite(err.Data(), 1, err.Size(), stderr);
    std::fflush(stderr);
    return ExitFailed;
}

void SayInputFailed(const char* command, const EInputFailed& e, const TAnsiConverter& codePage) {
    Say(stderr,
        Utf8ToUtf16(std::string(command) + ": standard input: " + std::strerror(e.Error) + "\n"),
        codePage);
}

// The order matters: a requested stop is handled before the normal ending, and Finish closes the
// progress and interval reports before the totals appear. A run with no addresses is a usage error
// only if nothing failed or was refused either; with a refusal it goes on to ExitFailed.
int EndOfRun(long long count, long long repeat, const TRunTotals& totals, TProgress& progress,
             const TAnsiConverter& codePage) {
    TStopOnSignal::StopIfRequested();
    progress.Finish();
    if (count == 0 && totals.Failed == 0 && totals.Refused == 0) {
        Say(stderr, Ascii(totals.Command()) + u": no mail address given; nothing was sent\n",
            codePage);
        return ExitUsage;
    }
    // one datagram asked for is silent, as the window is
    if (count > 1 || repeat > 1) {
        TFixedText out, err;
        totals.Say(out, err, false);
        SayUtf8(stdout, std::string_view(out.Data(), out.Size()));
        SayUtf8(stderr, std::string_view(err.Data(), err.Size()));
    }
    // One failed or refused address is enough for ExitFailed, however many datagrams were sent;
    // this holds for a single datagram too, where no totals are printed.
    return totals.Failed > 0 || totals.Refused > 0 ? ExitFailed : ExitOk;
}

}  // namespace vesk::cli
