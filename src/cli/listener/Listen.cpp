#include "Listen.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "CommandNames.h"
#include "Verdict.h"
#include "ListFile.h"
#include "FieldTextRules.h"
#include "JsonReader.h"
#include "Kept.h"
#include "ListenSocket.h"
#include "Output.h"
#include "Clock.h"
#include "ListenPage.h"
#include "Machine.h"
#include "Progress.h"
#include "Shapes.h"
#include "Spread.h"
#include "Stop.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Listen);
constexpr auto UnreadCap = std::chrono::milliseconds(250);  // for counting what is left
constexpr std::size_t LargePiece = 1 << 20;                 // lines written out at once, at most
constexpr double SettlingSeconds = 0.5;  // quiet after the last expected one, for late doubles
// the longest a receive waits before the run looks again at a stop, its quiet time and its
// intervals: a signal that comes just before a receive begins is seen this late at most
constexpr double LongestWait = 0.25;
// how many datagrams ahead of the one counted the list's memory is asked for: a bucket twice as
// far ahead as its entries, whose place in the list it holds
constexpr std::size_t EntriesAhead = 8, BucketAhead = 16;
// how many of the datagrams kept while the list was read are judged between two receives
constexpr std::size_t KeptATurn = 16384;

// What the run took in, what the system dropped for want of room on the socket, and what
// still waited unread at the end; made without allocating, as an interrupt may ask for it.
class TListenTotals final : public TLastWords {
public:
    // summary: no datagram is owed a line, so none is ever not logged
    TListenTotals(TListenSocket& socket, bool json, bool summary, TPaceClock& clock)
        : fSocket(socket),
          fJson(json),
          fSummary(summary),
          fClock(clock),
          fWallStart(clock.WallNow()) {}
    std::atomic<long long> Received{0};
    // while a receive waits: what it takes is counted from the socket's own marks
    std::atomic<bool> Receiving{false};
    std::atomic<long long> Logged{0};  // of them, those whose lines are out
    std::atomic<const TExpectedList*> List{nullptr};
    // The list, once read, held here: what the last words read lives as long as they may.
    TExpectedList* Keep(std::unique_ptr<TExpectedList> list) {
        fOwned = std::move(list);
        List = fOwned.get();
        return fOwned.get();
    }
    TExpectedList* Judged() noexcept { return fOwned.get(); }
    std::atomic<bool> ListUnread{false};  // a list was asked for and is not read yet
    // when the first datagram came, in seconds after the start; below 0 before it has: the
    // zero of every time the run gives in seconds
    std::atomic<double> FirstAfterStart{-1};
    // The first datagram's time on the clock.
    std::chrono::system_clock::time_point FirstUtc() const {
        return fWallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                std::chrono::duration<double>(FirstAfterStart.load()));
    }
    // The run's end, as the totals say it.
    TListenFigures Figures() const {
        TListenFigures f;
        f.Received = Received;
        f.Unread = TakeUnread();
        f.Dropped = fSocket.Dropped();
        f.DroppedBuffers = fSocket.DroppedBuffers();
        return f;
    }
    std::string StartUtc() const {
        std::string text;
        AppendUtc(text, fWallStart);
        return text;
    }

    void SayOutputLost(TFixedText& toError) const noexcept override {
        toError << Name << ": " << OutputLostWords << "\n";
    }

    void Say(TFixedText& toOutput, TFixedText& toError, bool) const noexcept override {
        const long long received = Received + (Receiving ? fSocket.TakenSoFar() : 0);
        const long long notLogged = fSummary ? 0 : received - Logged;
        const long long unread = TakeUnread();
        const std::optional<long long> dropped = fSocket.Dropped();
        const long long droppedBuffers = fSocket.DroppedBuffers();
        const TExpectedList* list = List;
        if (fJson) {
            TJsonWriter<TFixedText> fields(toOutput);
            fields.Text("kind", "totals").Number("received", received);
            fields.Count("dropped", dropped.value_or(-1));
            if (droppedBuffers > 0) fields.Number("dropped_buffers", droppedBuffers);
            fields.Number("unread", unread);
            if (notLogged > 0) fields.Number("not_logged", notLogged);
            if (list) list->CountFields(received, fields);
            if (FirstAfterStart >= 0) fields.Utc("first_utc", FirstUtc());
            fields.Utc("start_utc", fWallStart).End();
        }
        if (StatusShown()) toError << "\r\033[K";
        toError << Name << ": " << received;
        if (dropped)
            toError << " received, " << *dropped << " dropped by the system, ";
        else if (droppedBuffers > 0)
            toError << " received, " << droppedBuffers
                    << " coalesced buffers dropped by the system (of one datagram or more each), ";
        else
            toError << " received, the system's drops unknown, ";
        toError << unread << " left unread";
        if (notLogged > 0) toError << ", " << notLogged << " not logged";
        toError << "\n";
        if (list) {
            toError << Name << ": ";
            list->SayCounts(received, toError);
            toError << "\n";
        } else if (ListUnread) {
            toError << Name << ": no verdict: the list was not read to its end\n";
        }
    }

private:
    // Counted by taking them off the queue, for a quarter of a second at most; once, and
    // the same count after that.
    long long TakeUnread() const noexcept {
        if (const long long counted = fUnread; counted >= 0) return counted;
        fUnread = CountUnread();
        return fUnread;
    }
    long long CountUnread() const noexcept {
        const auto start = fClock.Now();
        long long unread = 0;
        for (long long takes = 1;; ++takes) {
            const long long n = fSocket.TakeUnread();
            if (n == 0) break;
            unread += n;
            if (takes % 1024 == 0 && fClock.Now() - start > UnreadCap) break;
        }
        return unread;
    }
    TListenSocket& fSocket;
    bool fJson, fSummary;
    TPaceClock& fClock;
    mutable std::atomic<long long> fUnread{-1};
    const std::chrono::system_clock::time_point fWallStart;
    std::unique_ptr<TExpectedList> fOwned;
};

bool Plain(std::string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c > ' ' && c < 0x7F && c != '\\' && c != '"'; });
}

// An address in a line for a person: made printable, and shortened as vesk send shortens it.
std::u16string NameForPerson(const TShownName& name) {
    return PrintableAddress({Utf8ToUtf16(name.Text), name.Length});
}

// Whether a name's bytes are its printable form in a datagram's line already: plain ASCII, or
// where lines are written in UTF-8 a name with nothing to escape; whole, not shortened.
bool AsIs(const TShownName& name, bool utf8) {
    return !name.Length && (Plain(name.Text) || (utf8 && PrintsAsIs(name.Text)));
}

// The same as NameForPerson in a datagram's line, in the code page: converted only where its
// bytes are not its printable form.
void AppendNameInLine(std::string& out, const TShownName& name, const TAnsiConverter& codePage,
                      bool utf8) {
    if (AsIs(name, utf8))
        out += name.Text;
    else
        out += codePage.ToAnsi(NameForPerson(name));
}

// The address a datagram is the digest of, to end its line: its name as the list has it; or
// that it is on no list (null in JSON).
void NameAddress(std::string& out, const TShownName* name, bool json,
                 const TAnsiConverter& codePage, bool utf8) {
    if (!json) {
        if (!name) {
            out += " (not on the list)\n";
            return;
        }
        out += ' ';
        AppendNameInLine(out, *name, codePage, utf8);
        out += '\n';
        return;
    }
    TJsonWriter<std::string> fields = TJsonWriter<std::string>::Continuing(out, true);
    if (!name) {
        fields.Open("address");
        out += "null";
    } else {
        fields.Shortened("address", name->Text, name->Length.has_value());
        if (name->Length) fields.Unsigned("length", *name->Length);
    }
    fields.End();
}

// The list's memory for the look-ups of the datagrams ahead of the one at i of n, asked for
// before they need it: at(k) is the datagram at k.
template <class TAt>
void AskAhead(const TExpectedList& list, std::size_t i, std::size_t n, TAt at) noexcept {
    if (i + EntriesAhead < n) {
        const TDatagram d = at(i + EntriesAhead);
        list.Prefetch(d.Data, d.Length);
    }
    if (i + BucketAhead < n) {
        const TDatagram d = at(i + BucketAhead);
        list.PrefetchBucket(d.Data, d.Length);
    }
}

// A datagram's line made on the thread of the socket that received it, and its look-up in the
// list: all of it but a name that must be converted to the code page, which only the run's
// thread does (its converter is its own).
class TLineMaker final : public TDatagramMaker {
public:
    TLineMaker(const TListenOptions& options, const TAnsiConverter& codePage, bool utf8)
        : fOptions(options), fCodePage(codePage), fUtf8(utf8) {}
    // The list the datagrams are judged by, once it is read; before a maker is handed out.
    void Judging(const TExpectedList* list) noexcept { fList = list; }

    void Make(const TDatagram* datagrams, std::size_t n, TMade& made) const override {
        TDatagramLines lines;
        for (std::size_t i = 0; i < n; ++i) {
            const TDatagram& d = datagrams[i];
            if (fList) AskAhead(*fList, i, n, [&](std::size_t k) { return datagrams[k]; });
            const TLookup look = fList ? fList->Look(d.Data, d.Length) : TLookup{nullptr, false};
            const TShownName name = look.Entry ? fList->NameOf(*look.Entry) : TShownName{};
            const bool asIs = fOptions.Summary || !look.Entry || fOptions.Json || AsIs(name, fUtf8);
            if (asIs && !fOptions.Summary) {
                lines.Add(made.Text, d.Source, d.Data, d.Length, fOptions.Json, d.Truncated,
                          fList != nullptr);
                if (fList)
                    NameAddress(made.Text, look.Entry ? &name : nullptr, fOptions.Json, fCodePage,
                                fUtf8);
            }
            made.Each.push_back(asIs ? 1 : 0);
            made.Ends.push_back(std::uint32_t(made.Text.size()));
            made.Marks.push_back({look.Entry, look.Digest});
        }
    }

private:
    const TListenOptions& fOptions;
    const TAnsiConverter& fCodePage;
    const bool fUtf8;
    const TExpectedList* fList = nullptr;
};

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

// The list, read on a thread of its own while the socket already takes what comes.
class TListReading {
public:
    TListReading(const TListenOptions& options, const TTextSets& texts,
                 std::unique_ptr<TListFile> file)
        : fFile(std::move(file)), fThread([this, &options, &texts] {
              try {
                  fList = TExpectedList::Read(*fFile, options.Expect, options.Repeat, texts, fWhy,
                                              fGiveUp, options.SentCount);
                  if (fList && (options.Rounds || !options.Senders.empty()) &&
                      !fList->JudgeRounds(fWhy))
                      fList.reset();
              } catch (const std::bad_alloc&) {
                  fOutOfMemory = true;
              }
              fDone = true;
          }) {}
    ~TListReading() {
        fGiveUp = true;
        if (fThread.joinable()) fThread.join();
    }
    bool Done() const noexcept { return fDone; }
    // Once done: the list, or null with why; bad_alloc where memory ran out.
    std::unique_ptr<TExpectedList> Take(std::string& why) {
        fThread.join();
        if (fOutOfMemory) throw std::bad_alloc();
        why = fWhy;
        return std::move(fList);
    }

private:
    std::unique_ptr<TListFile> fFile;  // opened once, before the socket
    std::unique_ptr<TExpectedList> fList;
    std::string fWhy;
    std::atomic<bool> fGiveUp{false}, fDone{false};
    bool fOutOfMemory = false;
    std::thread fThread;
};

// The ready file could not be written: the run ends, since a script waits on it in vain.
struct EReadyFailed {
    int Error;
};

// Says the listener is ready: a file at the path asked for, holding its address and port,
// written whole under another name and then given its own. Raises EReadyFailed.
void SayReady(const TListenOptions& options, std::uint16_t port) {
    if (options.Ready.empty()) return;
    const std::string text = ToDottedText(options.Address) + ":" + std::to_string(port) + "\n";
    if (const int error = WriteWhole(options.Ready, text)) throw EReadyFailed{error};
}

// The socket's threads let go of the maker, and with it of the list, whatever ends the run.
struct TMakerLetGo {
    TListenSocket& Socket;
    ~TMakerLetGo() { Socket.MakeWith(nullptr); }
};

// The receiving and the lines of a run: until the count, the quiet time, a stop, or a failure
// of the socket.
class TListenRun {
public:
    TListenRun(const TListenOptions& options, TListenSocket& socket, TListenTotals& totals,
               TIntervals& intervals, TPaceClock& clock, const TAnsiConverter& codePage)
        : fOptions(options),
          fSocket(socket),
          fTotals(totals),
          fIntervals(intervals),
          fClock(clock),
          fCodePage(codePage),
          fTerminal(platform::IsTerminal(stdout)) {}

    // Gives the exit code; raises EWriteFailed.
    int Receive(TListReading* reading, std::string& why);

private:
    bool Wanted() const { return fOptions.Count == 0 || fTotals.Received < fOptions.Count; }
    double QuietTime() const;
    void SetWait();
    void Take(const TDatagram& d, double seconds);
    // A datagram counted, by what its look-up in the list found, and kept for the page.
    const TExpectEntry* Counted(const TLookup& look, const TSockAddrIn& source, double seconds) {
        const TExpectEntry* e = fList ? fList->Count(look, seconds, source) : nullptr;
        if (fPaged) fPage.From(source);
        return e;
    }
    // One that the socket's own thread made: counted by its mark, its line as made.
    void TakeMade(const TSockAddrIn& source, std::string_view made, const TMark& mark,
                  double seconds) {
        Counted({static_cast<const TExpectEntry*>(mark.Of), mark.Flag}, source, seconds);
        if (!fOptions.Summary) fOut.Text() += made;
    }
    // The n datagrams a receive took; the list's memory for each asked for ahead of it.
    void TakeAll(int n, double seconds);
    void Arrived(int n);
    void Line(const TSockAddrIn& source, const char* data, std::size_t length, bool truncated,
              double seconds);
    // Each line out is counted as it goes, so that the totals of a run a signal ends
    // mid-write say what was logged exactly.
    void Flush() { fOut.Write(); }
    bool ListArrives(TListReading* reading, std::string& why);
    std::optional<int> Quiet();
    // The status line on a terminal: what came, its rate, and what of the list is still to come.
    void ShowProgress() {
        const auto now = fClock.Now();
        if (!fStatusShown || !StatusDue(fStart, fStatusLast, now)) return;
        const double seconds = SecondsBetween(fFirstArrival, now);
        const long long received = fTotals.Received;
        TFixedTextOf<160> line;
        line << Name << ": " << received << " received, ";
        line.Decimal(seconds > 0 ? double(received) / seconds : 0, 0) << "/s";
        if (fList) line << ", " << fList->StillToCome() << " still to come";
        ShowStatus(line.View());
    }
    // The page's arrivals, and the system's drops read each tenth of a second at most.
    void Paged(int n) {
        const double seconds = SecondsBetween(fFirstArrival, fLastArrival);
        fPage.Arrived(seconds, n);
        if (SecondsBetween(fDropsRead, fLastArrival) < 0.1) return;
        fDropsRead = fLastArrival;
        if (const std::optional<long long> dropped = fSocket.Dropped())
            fPage.DroppedSoFar(seconds, *dropped);
    }
    void CheckIntervals() {
        if (fIntervals.On())
            fIntervals.Check(fTotals.Received, fSocket.Dropped().value_or(-1),
                             fSocket.DroppedBuffers());
    }

    const TListenOptions& fOptions;
    TListenSocket& fSocket;
    TListenTotals& fTotals;
    TIntervals& fIntervals;
    TPaceClock& fClock;
    const TAnsiConverter& fCodePage;
    const bool fUtf8Lines = IsUtf8Charset(fCodePage.Charset());
    TLineMaker fMaker{fOptions, fCodePage, fUtf8Lines};
    TDatagramLines fLines;
    const bool fTerminal;
    TExpectedList* fList = nullptr;
    bool fAwaitingList = false;
    bool fSettling = false;  // every expected one is in: a moment's quiet for late doubles
    bool fArrived = false;   // a datagram has come
    TClock::time_point fStart = fClock.Now(), fLastArrival = fStart, fFirstArrival = fStart,
                       fStatusLast = fStart;
    const bool fStatusShown = platform::IsTerminal(stderr);
    const bool fPaged = !fOptions.Report.empty();
    TListenPage fPage;
    TClock::time_point fDropsRead = fStart;

public:
    TListenPage& Page() noexcept { return fPage; }

private:
    TLineGather fOut{stdout, LargePiece, nullptr, &fTotals.Logged};
    // what came before the list was read, and what came after it until those are judged, so
    // that each source's datagrams are judged in the order they came
    TKeptDatagrams fKept;
    void JudgeKept(std::size_t most);
};

double TListenRun::QuietTime() const {
    if (fSettling) return SettlingSeconds;
    if (fOptions.TimeoutSeconds > 0) return fOptions.TimeoutSeconds;
    // with a list, the senders are done once it has been quiet a while after them
    if (fList && fArrived) return ExpectQuietSeconds;
    return 0;
}

void TListenRun::SetWait() {
    double wait = LongestWait;
    if (fIntervals.On()) wait = std::min(wait, fIntervals.SecondsLeft());
    if (const double quiet = QuietTime(); quiet > 0)
        wait = std::min(wait, quiet - SecondsBetween(fLastArrival, fClock.Now()));
    fSocket.SetQuietTime(std::max(wait, 0.001));
}

void TListenRun::Line(const TSockAddrIn& source, const char* data, std::size_t length,
                      bool truncated, double seconds) {
    const TExpectEntry* e =
        Counted(fList ? fList->Look(data, length) : TLookup{nullptr, false}, source, seconds);
    if (fOptions.Summary) return;  // nothing is owed a line
    fLines.Add(fOut.Text(), source, data, length, fOptions.Json, truncated, fList != nullptr);
    if (!fList) return;
    const TShownName name = e ? fList->NameOf(*e) : TShownName{};
    NameAddress(fOut.Text(), e ? &name : nullptr, fOptions.Json, fCodePage, fUtf8Lines);
}

void TListenRun::TakeAll(int n, double seconds) {
    // nothing to write, count or keep of each: the totals have them already
    if (fOptions.Summary && !fList && !fPaged && !fAwaitingList) return;
    std::string_view made;
    TMark mark;
    for (int i = 0; i < n; ++i) {
        if (!fAwaitingList && fKept.Empty() && fSocket.MadeAt(i, made, mark)) {
            // the entry it counts was looked up on another processor, and is asked for here
            // ahead of its count, as a look-up is
            std::string_view aheadMade;
            TMark ahead;
            if (i + int(EntriesAhead) < n &&
                fSocket.MadeAt(i + int(EntriesAhead), aheadMade, ahead) && ahead.Of)
                __builtin_prefetch(ahead.Of, 1);
            TakeMade(fSocket.At(i).Source, made, mark, seconds);
            continue;
        }
        if (fList)
            AskAhead(*fList, std::size_t(i), std::size_t(n),
                     [&](std::size_t k) { return fSocket.At(int(k)); });
        Take(fSocket.At(i), seconds);
    }
}

void TListenRun::Take(const TDatagram& d, double seconds) {
    if (!fAwaitingList && fKept.Empty())
        return Line(d.Source, d.Data, d.Length, d.Truncated, seconds);
    fKept.Keep(d, seconds);
}

// The kept ones judged and named, in the order they came, most of them at a time: between two
// receives, so that the socket is read meanwhile and never overflows.
void TListenRun::JudgeKept(std::size_t most) {
    fKept.Take(most, [&](const TDatagram* kept, const double* arrivals, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            // the list's memory for those ahead asked for first, as for a receive's batch
            AskAhead(*fList, i, n, [&](std::size_t k) { return kept[k]; });
            Line(kept[i].Source, kept[i].Data, kept[i].Length, kept[i].Truncated, arrivals[i]);
        }
        if (fOut.Full()) Flush();
    });
    if (fKept.Empty() && fList && fList->AllArrived()) fSettling = true;
}

// Once the list is read: what came meanwhile, counted and named in the order it came.
bool TListenRun::ListArrives(TListReading* reading, std::string& why) {
    auto read = reading->Take(why);
    fAwaitingList = false;
    if (!read) return false;
    fList = fTotals.Keep(std::move(read));
    fTotals.ListUnread = false;
    fMaker.Judging(fList);
    fSocket.MakeWith(&fMaker);
    // what came meanwhile is judged a piece at a time between receives (JudgeKept)
    fSettling = fKept.Empty() && fList->AllArrived();
    // the quiet time counts from when the listener could judge
    fLastArrival = std::max(fLastArrival, fClock.Now());
    // the file first: a script that sees the line may look for it at once
    SayReady(fOptions, fSocket.BoundPort());
    Say(stderr,
        Ascii(std::string(Name) + ": ready: expecting " + std::to_string(fList->Expected()) +
              " datagrams\n"),
        fCodePage);
    return true;
}

// Nothing came: the lines held back are written first; then, once the quiet time has come,
// the run's end (before the count when one was asked for: a failure).
std::optional<int> TListenRun::Quiet() {
    if (!fOut.Empty()) {
        Flush();
        return std::nullopt;
    }
    CheckIntervals();
    const double quiet = QuietTime();
    if (quiet == 0 || SecondsBetween(fLastArrival, fClock.Now()) < quiet || fAwaitingList ||
        !fKept.Empty())
        return std::nullopt;
    return fSettling || fOptions.Count == 0 ? ExitOk : ExitFailed;
}

// The n datagrams a receive took: timed, taken in, and their lines written where it is time.
void TListenRun::Arrived(int n) {
    fLastArrival = fClock.Now();
    if (!fArrived) {
        fIntervals.Start();
        fFirstArrival = fLastArrival;
        fTotals.FirstAfterStart = SecondsBetween(fStart, fFirstArrival);
    }
    fArrived = true;
    // the verdict's times count from the first datagram, as the intervals and the page do
    TakeAll(n, SecondsBetween(fFirstArrival, fClock.Now()));
    if (fPaged) Paged(n);
    ShowProgress();
    if (fList && !fSettling && fList->AllArrived()) fSettling = true;
    CheckIntervals();
    // written when the socket had no more, on a terminal at once, and in large pieces
    if (fSocket.Drained() || fTerminal || fOut.Full()) Flush();
}

int TListenRun::Receive(TListReading* reading, std::string& why) {
    const TMakerLetGo letGo{fSocket};
    fAwaitingList = reading != nullptr;
    if (!reading) fSocket.MakeWith(&fMaker);
    if (!reading) SayReady(fOptions, fSocket.BoundPort());
    while (Wanted()) {
        if (TStopOnSignal::Requested() != 0) break;
        if (fAwaitingList && reading->Done() && !ListArrives(reading, why)) return ExitUsage;
        if (!fAwaitingList && !fKept.Empty()) JudgeKept(KeptATurn);
        const int wanted =
            fOptions.Count == 0
                ? LargestReceive
                : int(std::min<long long>(LargestReceive, fOptions.Count - fTotals.Received));
        // A receive waits for the first datagram and takes what else is there; with lines still
        // unwritten it does not wait, so that none is held back while all is quiet.
        std::u16string failure;
        SetWait();
        fTotals.Receiving = true;
        // nor while kept ones wait to be judged
        const int n =
            fSocket.Receive(wanted, fOut.Empty() && (fAwaitingList || fKept.Empty()), failure);
        {
            const TCountingStep counting;
            fTotals.Receiving = false;
            if (n > 0) {
                fTotals.Received += n;
                // counted: a second signal's totals must not count them again
                fSocket.Forget();
            }
        }
        if (n == 0) {
            if (const std::optional<int> end = Quiet()) return *end;
            continue;
        }
        if (n < 0) {
            Flush();
            Say(stderr, Ascii(Name) + u": " + failure + u"\n", fCodePage);
            return ExitFailed;
        }
        Arrived(n);
    }
    // a list still being read when the run ended is waited for, unless a stop cuts it short
    while (fAwaitingList && !reading->Done() && TStopOnSignal::Requested() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fAwaitingList && TStopOnSignal::Requested() == 0 && !ListArrives(reading, why))
        return ExitUsage;
    if (!fAwaitingList) JudgeKept(SIZE_MAX);
    Flush();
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

// "after line 9 at 1.23 s": the arrival of a line on either side of a run; "after line 9" where
// that line did not come in the run's round either.
std::u16string ArrivalText(const char* where, const TExpectEntry* e, float at, bool after) {
    if (!e) return Ascii(std::string(where) + (after ? " the list's end" : " the list's start"));
    TFixedText t;
    t << where << " line " << static_cast<long long>(e->Line);
    if (at >= 0) {
        t << " at ";
        t.Decimal(at, 2) << " s";
    }
    return Ascii(std::string(t.Data(), t.Size()));
}

// The names of a verdict, made and written a piece at a time: each missing run and duplicate
// as a line for a person and, with --json, an object.
class TVerdictNames {
public:
    TVerdictNames(const TExpectedList& list, bool json, const TAnsiConverter& codePage)
        : fList(list), fJson(json), fCodePage(codePage) {}

    void Missing(const TMissingRun& run) {
        WriteOut(LargePiece);
        // in a list gone through again, the round it is missing from, and where it fell there
        const std::u16string round =
            run.Round > 0 ? u"round " + Number(run.Round) + u", " : std::u16string();
        const std::u16string around = u"; " +
                                      ArrivalText("after", run.Before, run.BeforeAt, false) +
                                      u", " + ArrivalText("before", run.After, run.AfterAt, true);
        if (run.Lines == 1) {
            fLines += fHead + u": missing: " + round + u"line " + Number(run.First->Line) + u": " +
                      Person(*run.First);
            if (run.Missing > 1) fLines += u" (" + Number(run.Missing) + u" times)";
            fLines += around + u"\n";
        } else {
            fLines += fHead + u": missing: " + round + u"lines " + Number(run.First->Line) + u"-" +
                      Number(run.Last->Line) + u" (" + Number(run.Missing) + u" datagrams): " +
                      Person(*run.First) + u" to " + Person(*run.Last) + around + u"\n";
        }
        if (fJson) MissingObject(run);
    }

    void Duplicate(const TExpectEntry& e) {
        WriteOut(LargePiece);
        fLines += fHead + u": duplicate: line " + Number(e.Line) + u": " + Person(e) +
                  u" (received " + Number(e.Received) + u" times, expected " + Number(e.Expected) +
                  u")\n";
        if (!fJson) return;
        TJsonObject j;
        j.Add("kind", "duplicate").Add("line", static_cast<long long>(e.Line));
        Field(j, "address", e);
        j.Add("received", static_cast<unsigned long long>(e.Received));
        j.Add("expected", static_cast<unsigned long long>(e.Expected));
        fObjects += j.Line();
    }

    // The lines of the last round after the last datagram, which the listener cannot judge.
    void NotKnown(const TExpectedList::TNotKnown& tail) {
        if (tail.Lines == 0) return;
        fLines += fHead + u": not known: round " + Number(tail.Round) + u", lines " +
                  Number(tail.FirstLine) + u"-" + Number(tail.LastLine) + u" (" +
                  Number(tail.Lines) +
                  u" datagrams): after the last datagram; lost, or never sent\n";
        if (!fJson) return;
        TJsonObject j;
        j.Add("kind", "not_known").Add("round", static_cast<long long>(tail.Round));
        j.Add("first_line", static_cast<long long>(tail.FirstLine));
        j.Add("last_line", static_cast<long long>(tail.LastLine));
        j.Add("count", static_cast<unsigned long long>(tail.Lines));
        fObjects += j.Line();
    }

    // What is held, out, where it is at least so much.
    void WriteOut(std::size_t atLeast) {
        if (fLines.size() >= atLeast / 2) {
            if (!fLines.empty()) Say(stderr, fLines, fCodePage);
            fLines.clear();
        }
        if (fObjects.size() >= atLeast) {
            if (!fObjects.empty()) SayLines(stdout, fObjects);
            fObjects.clear();
        }
    }

private:
    void MissingObject(const TMissingRun& run) {
        TJsonObject j;
        j.Add("kind", "missing");
        if (run.Round > 0) j.Add("round", static_cast<long long>(run.Round));
        if (run.Lines == 1) {
            j.Add("line", static_cast<long long>(run.First->Line));
            Field(j, "address", *run.First);
        } else {
            j.Add("first_line", static_cast<long long>(run.First->Line));
            j.Add("last_line", static_cast<long long>(run.Last->Line));
            Field(j, "first_address", *run.First);
            Field(j, "last_address", *run.Last);
        }
        j.Add("count", static_cast<unsigned long long>(run.Missing));
        // where it fell, for a page made later of the saved lines
        if (run.BeforeAt >= 0) j.AddDecimal("after", run.BeforeAt, 3);
        if (run.AfterAt >= 0) j.AddDecimal("before", run.AfterAt, 3);
        fObjects += j.Line();
    }
    std::u16string Person(const TExpectEntry& e) const { return NameForPerson(fList.NameOf(e)); }
    static std::u16string Number(unsigned long long n) { return Ascii(std::to_string(n)); }
    void Field(TJsonObject& j, const char* name, const TExpectEntry& e) const {
        const TShownName n = fList.NameOf(e);
        j.AddShortened(name, n.Text, n.Length.has_value());
    }

    const TExpectedList& fList;
    const bool fJson;
    const TAnsiConverter& fCodePage;
    const std::u16string fHead = Ascii(Name);
    std::string fObjects;
    std::u16string fLines;
};

// What never came, in runs of lines, and what came too often, in the order of the list: written
// as they are found, a piece at a time, so that millions of them take no more memory than one.
void SayVerdictNames(const TExpectedList& list, bool json, const TAnsiConverter& codePage) {
    TVerdictNames names(list, json, codePage);
    list.ForEachMissingRun([&](const TMissingRun& run) { names.Missing(run); });
    list.ForEachDuplicate([&](const TExpectEntry& e) { names.Duplicate(e); });
    names.NotKnown(list.NotKnown());
    names.WriteOut(0);
}

// What the senders' totals in their saved --json lines say they sent in all; none, with why,
// where the file cannot be read or holds no sender's totals. Read a line at a time, holding no
// more of one than a totals object takes: a sender without --summary saves an object a datagram.
std::optional<std::uint64_t> SendersSent(const std::string& path, std::string& why) {
    const std::unique_ptr<TListFile> file = OpenListFile(path, why);
    if (!file) return std::nullopt;
    constexpr std::size_t LongestTotals = 4096;
    std::uint64_t sent = 0, senders = 0;
    std::string piece(1 << 16, '\0'), line;
    bool tooLong = false;
    const auto endLine = [&] {
        if (!tooLong && line.starts_with(R"({"kind":"totals",)"))
            if (const auto fields = TJsonReader::Object(line);
                fields && NumberField(*fields, "sent")) {
                sent += std::uint64_t(std::max(WholeField(*fields, "sent"), 0ll));
                ++senders;
            }
        line.clear();
        tooLong = false;
    };
    const auto keep = [&](std::string_view part) {
        tooLong = tooLong || line.size() + part.size() > LongestTotals;
        if (!tooLong) line += part;
    };
    for (long long n; (n = file->Read(piece.data(), piece.size(), why)) != 0;) {
        if (n < 0) return std::nullopt;
        std::string_view rest(piece.data(), std::size_t(n));
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
            keep(rest.substr(0, end));
            endLine();
            rest.remove_prefix(end + 1);
        }
        keep(rest);
    }
    endLine();
    if (senders == 0) why = "no sender's totals in it (has every sender ended?)";
    return senders > 0 ? std::optional<std::uint64_t>(sent) : std::nullopt;
}

// What each address was expected to be, where that is known only at the run's end: from the
// senders' totals, or from the rounds the datagrams came in.
void Settle(const TListenOptions& options, TExpectedList& list, const TAnsiConverter& codePage) {
    if (options.Senders.empty()) return list.SettleRounds();
    std::string why;
    if (const std::optional<std::uint64_t> sent = SendersSent(options.Senders, why))
        return list.SettleSent(*sent);
    Say(stderr,
        Utf8ToUtf16(std::string(Name) + ": --senders " + options.Senders + ": " + why +
                    "; judged from the rounds alone\n"),
        codePage);
    list.SettleRounds();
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

// The run on its open socket, to the names of its verdict; gives the exit code. Raises
// EWriteFailed and bad_alloc.
// What the run says of itself: its first JSON object, and its page's facts.
std::vector<TFigure> ListenFacts(const TListenOptions& options, const TListenSocket& socket,
                                 const TListenTotals& totals, const TAnsiConverter& codePage) {
    std::vector<TFigure> facts =
        RunFigures(options.CommandLine, totals.StartUtc(), codePage.Charset());
    facts.push_back({"listening", "listening on",
                     ToDottedText(options.Address) + ":" + std::to_string(socket.BoundPort())});
    facts.push_back({"sockets", "receiving sockets", std::to_string(socket.Sockets()), true});
    facts.push_back(
        {"receive_buffer", "receive buffer granted", std::to_string(socket.ReceiveBuffer()), true});
    facts.push_back({"coalescing", "coalescing", socket.Coalescing() ? "on" : "off"});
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
    if (TExpectedList* judged = totals.Judged()) Settle(options, *judged, codePage);
    SayZero(options, totals, codePage);
    if (const TExpectedList* list = totals.List) {
        SayVerdictNames(*list, options.Json, codePage);
        if (status == ExitOk && !list->Passed()) status = ExitFailed;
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
