// What vesk send and vesk load share: the run around their step for each address (the host and
// port checked, the totals, which an interrupt leaves too, the addresses and their refusals, the
// progress, the run's end and its endings on a lost write or memory run out), and what the run
// says of each datagram.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Clock.h"
#include "console/Output.h"
#include "console/Progress.h"
#include "console/Stop.h"
#include "input/Addresses.h"
#include "outbound/Cycle.h"
#include "outbound/SendOptions.h"
#include "sending/IdUDPClient.h"
#include "shapes/CommandNames.h"
#include "shapes/Figures.h"
#include "shapes/Shapes.h"
#include "texts/AnsiText.h"

namespace vesk::cli {

// The run's totals (TRunCounts). Its line on standard error, at the end and when an interrupt
// cuts the run short: "vesk load: 200000 sent, 0 failed, 1 refused in 0.91 s (219,780 a
// second)", with ", asked 250,000 a second" when paced and ", 3 not logged" where reports
// could not be written; with --json, the same figures as the last object on standard output.
class TRunTotals final : public TLastWords, public TRunCounts {
public:
    // asked: the pace asked for, a second; 0 for none
    TRunTotals(const char* command, bool json, double asked, TPaceClock& clock);
    const char* Command() const { return fCommand; }
    // What ended a run that goes through its list again: its --count or its --duration.
    enum class TLimit { None, Count, Duration };
    std::atomic<TLimit> EndedBy{TLimit::None};
    void Say(TFixedText& toOutput, TFixedText& toError, bool cutShort) const noexcept override;
    void SayOutputLost(TFixedText& toError) const noexcept override;
    std::string StartUtc() const;

private:
    const char* fCommand;
    bool fJson;
    double fAsked;
    TPaceClock& fClock;
    TClock::time_point fStart;
    std::chrono::system_clock::time_point fWallStart;
};

// What a sending run says of each datagram: a failure is one line on standard error; with
// --json each is an object on standard output, with --verbose a sent one is a line there.
struct TSendingLines {
    const char* Command;  // "vesk send", "vesk load"
    bool Json, Verbose;
    std::string Host;  // as given, UTF-8
    const TAnsiConverter& CodePage;
    // vesk load's one socket: its objects say so and name its local port
    std::optional<std::uint16_t> OneSocketPort;
    TRunTotals& Totals;
    // --summary: no report of a datagram that went; those of failures and refusals stay
    bool Summary = false;

    // Counts datagrams that went, or one that failed, with the reports they are owed on
    // standard output; Sent and Failed then write those reports.
    void CountSent(long long count) const;
    void CountFailed() const;
    void CountRefused() const;

    // batch: where the report is gathered instead of written (Reports)
    void Sent(const TShownAddress& address, const std::string& digest,
              const TSockAddrIn& destination, std::uint16_t localPort,
              TLineGather* batch = nullptr) const;
    // Where a batch's reports gather, each written once it is out.
    TLineGather Reports() const { return TLineGather(stdout, 0, &Totals.Unlogged); }
    void Failed(const TShownAddress& address, const std::string& digest, std::uint16_t port,
                const TFailure& failure) const;
    // A blank or unreadable address, counted as refused and reported where it stood; nothing was
    // sent for it.
    void Refused(const TAddress& a) const;
};

// The run that send and load each fill with their step for an address.
class TSendingRun {
public:
    TSendingRun(TCommand command, const TSendOptions& options, const TTextSets& texts,
                TPaceClock& clock)
        : fName(Prefix(command)), fOptions(options), fTexts(texts), fClock(clock) {}
    // The run to its end; its exit code.
    int Run(const std::vector<std::string>& arguments);

protected:
    ~TSendingRun() = default;
    // Before the run begins: false ends it with exit code 1, when its line has been said.
    virtual bool Open(TIdUDPClient&) { return true; }
    // The local port of the one socket the run sends on, where it has one.
    virtual std::optional<std::uint16_t> OneSocketPort() const { return std::nullopt; }
    // When the run's lines and progress are there, before the first address.
    virtual void Begin() {}
    // What the run says of itself beyond what every sending run does.
    virtual void MoreFacts(std::vector<TFigure>&) const {}
    // Every datagram asked for an address that is text and not blank.
    virtual void Send(const TAddress& a) = 0;
    // What is held back goes out, before a line that must come after it, and at the end.
    virtual void Flush() {}
    // Time spent waiting for the producer before this address.
    virtual void Forgive(TClock::duration waited) = 0;
    // Before each datagram a step asks for: false once the run's --count or --duration is
    // reached, when no more is to be asked.
    bool TakeTurn();

    const char* const fName;
    const TSendOptions& fOptions;
    const TTextSets& fTexts;
    TPaceClock& fClock;
    // while the run runs
    const TSendingLines* fLines = nullptr;
    TProgress* fProgress = nullptr;
    TIdUDPClient* fClient = nullptr;

private:
    bool Ended() const noexcept { return fTotals->EndedBy != TRunTotals::TLimit::None; }
    // The run's first JSON object: its facts.
    void SayFacts(const TRunTotals& totals) const;
    long long EachAddress(const std::vector<std::string>& arguments);
    // The list again from its start, until the run's limit; false where it could not be kept.
    bool Again();

    TRunTotals* fTotals = nullptr;
    TAddressCycle fCycle;
    TClock::time_point fStart{};
    long long fAsked = 0;  // datagrams asked for so far
};

// The one line on a port text that does not give the port it says.
void WarnAboutPort(const char* command, const std::u16string& port, const TAnsiConverter& codePage);

}  // namespace vesk::cli
