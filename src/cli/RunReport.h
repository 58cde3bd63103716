// What a sending run (vesk send, vesk load) says: its totals, which an interrupt leaves too;
// each datagram's line or object; an address refused; a port text that does not say what it
// gives; standard input that failed; and the end of the run.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Addresses.h"
#include "Output.h"
#include "AnsiText.h"
#include "Pace.h"
#include "Report.h"
#include "Stop.h"

namespace vesk::cli {

// The run's totals: datagrams the system took (sent) and refused (failed), addresses never
// sent (refused: blank, not valid text, and standard input that could not be read), and how
// many sent or failed have no report on standard output yet. Its line on standard error, at
// the end and when an interrupt cuts the run short: "vesk load: 200000 sent, 0 failed, 1
// refused in 0.91 s (219,780 a second)", with ", asked 250,000 a second" when paced and ", 3
// not logged" where reports could not be written; with --json, the same figures as the last
// object on standard output.
class TRunTotals final : public TLastWords {
public:
    // asked: the pace asked for, a second; 0 for none
    TRunTotals(const char* command, bool json, double asked);
    std::atomic<long long> Sent{0}, Failed{0}, Refused{0}, Unlogged{0};
    const char* Command() const { return fCommand; }
    void Say(TFixedText& toOutput, TFixedText& toError, bool cutShort) const noexcept override;

private:
    const char* fCommand;
    bool fJson;
    double fAsked;
    TClock::time_point fStart = TClock::now();
};

// What a sending run says of each datagram: a failure is one line on standard error; with
// --json each is an object on standard output, with --verbose a sent one is a line there.
struct TRunReport {
    const char* Command;  // "vesk send", "vesk load"
    bool Json, Verbose;
    std::string Host;  // as given, UTF-8
    const TAnsiConverter& CodePage;
    // vesk load's one socket: its objects say so and name its local port
    std::optional<std::uint16_t> OneSocketPort;
    TRunTotals& Totals;

    // Counts datagrams that went, or one that failed, with the reports they are owed on
    // standard output; Sent and Failed then write those reports.
    void CountSent(long long count) const;
    void CountFailed() const;
    void CountRefused() const;

    // batch: where the report is added instead of written, for SayBatch
    void Sent(const TShownAddress& address, const std::string& digest,
              const TSockAddrIn& destination, std::uint16_t localPort,
              std::string* batch = nullptr) const;
    // The reports added to batch, written; batch is then empty.
    void SayBatch(std::string& batch) const;
    void Failed(const TShownAddress& address, const std::string& digest, std::uint16_t port,
                const TFailure& failure) const;
};

// A host that is blank refuses the run: its line said, and true.
bool RefuseEmptyHost(const char* command, std::u16string_view host, const TAnsiConverter& codePage);
// The one line on a port text that does not give the port it says.
void WarnAboutPort(const char* command, const std::u16string& port, const TAnsiConverter& codePage);

// A blank or unreadable address, counted as failed and reported where it stood; nothing was
// sent for it.
void Refuse(const TRunReport& say, const TAddress& a);
// The end of a run that was not interrupted: its totals, where more than one datagram was
// asked for (addresses times repeat), the word on an empty one, and its exit code.
int EndOfRun(long long count, long long repeat, const TRunTotals& totals, TProgress& progress,
             const TAnsiConverter& codePage);
// The end of a run whose words could not all be written: the write error, then the totals, as
// far as standard error still takes them; exit code 1.
int EndOnWriteError(const EWriteFailed& failure, const TRunTotals& totals);
// The end of a run that ran out of memory: the line that says so, then the totals; exit code 1.
int EndOnOutOfMemory(const TRunTotals& totals) noexcept;
// Standard input that could not be read to its end.
void SayInputFailed(const char* command, const EInputFailed& e, const TAnsiConverter& codePage);

}  // namespace vesk::cli
