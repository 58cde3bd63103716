#include "Listen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <new>

#include "CommandNames.h"
#include "Expect.h"
#include "FieldTextRules.h"
#include "ListenSocket.h"
#include "Output.h"
#include "Pace.h"
#include "Report.h"
#include "Stop.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Listen);
constexpr auto UnreadCap = std::chrono::milliseconds(250);  // for counting what is left
constexpr std::size_t LargePiece = 1 << 20;                 // lines written out at once, at most
constexpr double SettlingSeconds = 0.5;  // quiet after the last expected one, for late doubles

// What the run took in, what the system dropped for want of room on the socket, and what
// still waited unread at the end; made without allocating, as an interrupt may ask for it.
class TListenTotals final : public TLastWords {
public:
    TListenTotals(TListenSocket& socket, bool json, const TExpectedList* list)
        : fSocket(socket), fJson(json), fList(list) {}
    std::atomic<long long> Received{0};
    // while a receive waits: what it takes is counted from the socket's own marks
    std::atomic<bool> Receiving{false};

    void Say(TFixedText& toOutput, TFixedText& toError, bool cutShort) const noexcept override {
        const long long received = Received + (cutShort && Receiving ? fSocket.TakenSoFar() : 0);
        const long long unread = TakeUnread();
        const std::optional<long long> dropped = fSocket.Dropped();
        const long long droppedBuffers = fSocket.DroppedBuffers();
        TFixedText verdict, fields;
        if (fList) fList->SayCounts(received, verdict, fields);
        if (fJson) {
            toOutput << "{\"kind\":\"totals\",\"received\":" << received << ",\"dropped\":";
            if (dropped)
                toOutput << *dropped;
            else
                toOutput << "null";
            if (droppedBuffers > 0) toOutput << ",\"dropped_buffers\":" << droppedBuffers;
            toOutput << ",\"unread\":" << unread;
            toOutput.Append(fields) << "}\n";
        }
        toError << Name << ": " << received;
        if (dropped)
            toError << " received, " << *dropped << " dropped by the system, ";
        else if (droppedBuffers > 0)
            toError << " received, " << droppedBuffers
                    << " coalesced buffers dropped by the system (of one datagram or more each), ";
        else
            toError << " received, the system's drops unknown, ";
        toError << unread << " left unread\n";
        if (fList) {
            toError << Name << ": ";
            toError.Append(verdict) << "\n";
        }
    }

private:
    // Counted by taking them off the queue, for a quarter of a second at most.
    long long TakeUnread() const noexcept {
        using TClock = std::chrono::steady_clock;
        const auto start = TClock::now();
        long long unread = 0;
        for (long long takes = 1;; ++takes) {
            const long long n = fSocket.TakeUnread();
            if (n == 0) break;
            unread += n;
            if (takes % 1024 == 0 && TClock::now() - start > UnreadCap) break;
        }
        return unread;
    }
    TListenSocket& fSocket;
    bool fJson;
    const TExpectedList* fList;
};

// The address a datagram is the digest of, after its line: its text as the list has it, trimmed;
// or that it is on no list (null in JSON).
void NameAddress(std::string& out, std::string_view address, bool known, bool json,
                 const TAnsiConverter& codePage) {
    while (!address.empty() && static_cast<unsigned char>(address.front()) <= ' ')
        address.remove_prefix(1);
    while (!address.empty() && static_cast<unsigned char>(address.back()) <= ' ')
        address.remove_suffix(1);
    // the line's end, put back after
    if (const std::size_t end = json ? 2 : 1; out.size() >= end) out.erase(out.size() - end);
    const bool plain = std::all_of(address.begin(), address.end(), [](char c) {
        return c > ' ' && c < 0x7F && c != '\\' && c != '"';
    });
    if (json) {
        if (!known) {
            out += ",\"address\":null}\n";
        } else if (plain) {
            out += ",\"address\":\"";
            out += address;
            out += "\"}\n";
        } else {
            const std::string field =
                TJsonObject().Add("address", Utf16ToUtf8(codePage.FromAnsi(address))).Line();
            out += ',';
            out += std::string_view(field).substr(1);  // "address":"...", and the end
        }
        return;
    }
    if (!known) {
        out += " (not on the list)\n";
        return;
    }
    out += ' ';
    if (plain)
        out += address;
    else
        out += codePage.ToAnsi(Printable(codePage.FromAnsi(address)));
    out += '\n';
}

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

// Takes datagrams and writes their lines until the count, the quiet time or a failure of the
// socket; gives the exit code. Raises EWriteFailed.
int Receive(const TListenOptions& options, TListenSocket& socket, TListenTotals& totals,
            TExpectedList* list, TIntervals& intervals, const TAnsiConverter& codePage) {
    using TSteady = std::chrono::steady_clock;
    const auto start = TSteady::now();
    const auto since = [](TSteady::time_point t) {
        return std::chrono::duration<double>(TSteady::now() - t).count();
    };
    bool settling = false;  // every expected one is in: a moment's quiet for late doubles
    // the quiet time that ends the run (0 for never), kept here where the reports over time
    // need the socket's own wait to end sooner
    double quiet = options.TimeoutSeconds;
    auto lastArrival = start;
    const auto droppedSoFar = [&] { return socket.Dropped().value_or(-1); };
    const bool terminal = platform::IsTerminal(stdout);
    std::string out;
    out.reserve(2 * LargePiece);
    const auto flush = [&] {
        if (!out.empty()) SayLines(stdout, out);
        out.clear();
    };
    while (options.Count == 0 || totals.Received < options.Count) {
        TStopOnSignal::StopIfRequested();
        const int wanted =
            options.Count == 0
                ? LargestReceive
                : int(std::min<long long>(LargestReceive, options.Count - totals.Received));
        // A receive waits for the first datagram and takes what else is there; with lines still
        // unwritten it does not wait, so that none is held back while all is quiet. An
        // interrupt during it ends the run from there, and what it took by then is counted.
        std::u16string why;
        int n;
        if (intervals.On()) {
            double wait = intervals.SecondsLeft();
            if (quiet > 0) wait = std::min(wait, quiet - since(lastArrival));
            socket.SetQuietTime(std::max(wait, 0.001));
        }
        totals.Receiving = true;
        {
            TMayWait receiving;
            n = socket.Receive(wanted, out.empty(), why);
        }
        totals.Receiving = false;
        if (n == 0) {
            if (!out.empty()) {
                flush();
                continue;
            }
            if (intervals.On()) {
                intervals.Check(totals.Received, droppedSoFar());
                if (quiet == 0 || since(lastArrival) < quiet) continue;
            }
            // the quiet time came, before the count when one was asked for
            if (settling) return ExitOk;
            return options.Count != 0 ? ExitFailed : ExitOk;
        }
        if (n < 0) {
            flush();
            Say(stderr, Ascii(Name) + u": " + why + u"\n", codePage);
            return ExitFailed;
        }
        lastArrival = TSteady::now();
        const double seconds = list ? since(start) : 0;
        for (int i = 0; i < n; ++i) {
            const TDatagram d = socket.At(i);
            DatagramLine(out, d.Source, d.Data, d.Length, options.Json, d.Truncated);
            if (!list) continue;
            const TExpectEntry* e = list->Count(d.Data, d.Length, seconds);
            NameAddress(out, e ? list->AddressOf(*e) : std::string_view(), e != nullptr,
                        options.Json, codePage);
        }
        totals.Received += n;
        // counted: an interrupt at the next receive's start must not count them again
        socket.Forget();
        if (list && !settling && list->AllArrived()) {
            settling = true;
            quiet = SettlingSeconds;
            if (!intervals.On()) socket.SetQuietTime(quiet);
        }
        if (intervals.On()) intervals.Check(totals.Received, droppedSoFar());
        // written when the socket had no more, on a terminal at once, and in large pieces
        if (socket.Drained() || terminal || out.size() >= LargePiece) flush();
    }
    flush();
    return ExitOk;
}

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

}  // namespace

int Listen(const TListenOptions& options, const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    std::unique_ptr<TExpectedList> list;
    if (!options.Expect.empty()) {
        std::string why;
        list = TExpectedList::Read(options.Expect, options.Repeat, texts, why);
        if (!list) {
            Say(stderr, Utf8ToUtf16(std::string(Name) + ": " + options.Expect + ": " + why + "\n"),
                codePage);
            return ExitUsage;
        }
    }
    TOpenFailure failure{};
    const std::unique_ptr<TListenSocket> socket =
        OpenListenSocket(options.Address, options.Port, options.TimeoutSeconds, failure);
    if (!socket) {
        Say(stderr, OpenFailureLine(options, failure), codePage);
        return ExitFailed;
    }
    TListenTotals totals(*socket, options.Json, list.get());
    const TStopOnSignal stopping(totals);
    int status = ExitOk;
    bool outputLost = false;
    try {
        Say(stderr,
            Ascii(std::string(Name) + ": listening on " + ToDottedText(options.Address) + ":" +
                  std::to_string(socket->BoundPort()) + "\n"),
            codePage);
        TIntervals intervals(Name, TIntervals::TKind::Listening, options.Interval, options.Json);
        status = Receive(options, *socket, totals, list.get(), intervals, codePage);
        if (intervals.On()) intervals.Finish(totals.Received, socket->Dropped().value_or(-1));
        if (list) {
            // what never came, in the order of the list, before the totals
            std::string objects;
            list->ForEachMissing([&](const TExpectEntry& e) {
                std::string address(list->AddressOf(e));
                if (options.Json) {
                    objects += TJsonObject()
                                   .Add("kind", "missing")
                                   .Add("line", static_cast<long long>(e.Line))
                                   .Add("address", Utf16ToUtf8(codePage.FromAnsi(address)))
                                   .Line();
                }
                Say(stderr,
                    Ascii(std::string(Name) + ": missing: line " + std::to_string(e.Line) + ": ") +
                        Printable(Trim(codePage.FromAnsi(address))) + u"\n",
                    codePage);
            });
            if (!objects.empty()) SayLines(stdout, objects);
            if (status == ExitOk && !list->Holds()) status = ExitFailed;
        }
    } catch (const EWriteFailed& e) {
        ReportWriteError(e);
        outputLost = true;
        status = ExitFailed;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(Name);
        status = ExitFailed;
    }
    TStopOnSignal::StopIfRequested();
    return SayTotals(totals, outputLost, status);
}

}  // namespace vesk::cli
