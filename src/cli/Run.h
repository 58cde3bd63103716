// What a sending run (vesk send, vesk load) keeps: its totals, its progress line on a
// terminal, its pace, and name lookups an interrupt can cut short.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Addresses.h"
#include "AnsiText.h"
#include "Report.h"
#include "SocketLayer.h"
#include "Stop.h"

namespace vesk::cli {

using TClock = std::chrono::steady_clock;

// How many went and how many failed; also the line an interrupt leaves.
class TRunTotals final : public TLastWords {
public:
    explicit TRunTotals(const char* command) : fCommand(command) {}
    std::atomic<long long> Sent{0}, Failed{0};
    const char* Command() const { return fCommand; }
    void Say(TFixedText& toOutput, TFixedText& toError, bool cutShort) const noexcept override;

private:
    const char* fCommand;
};

// The progress line of a long run on a terminal: sent, failed and the rate so far.
class TProgress {
public:
    explicit TProgress(const TRunTotals& totals);
    void Tick();
    void Finish();

private:
    void Draw(TClock::time_point now);
    const TRunTotals& fTotals;
    bool fShown;
    TClock::time_point fStart = TClock::now(), fLast = fStart;
};

// Steady pacing: each turn waits for its time, and a late one moves the turns after it
// rather than letting them come in a burst. rate: turns a second; 0 for no pace.
class TPacer {
public:
    explicit TPacer(double rate);
    void Wait();

private:
    TClock::duration fInterval;
    TClock::time_point fNext = TClock::now();
};

// A socket layer whose one call that may wait without end, the name lookup, is open to an
// interrupt.
class TInterruptibleLookups final : public TSocketLayer {
public:
    explicit TInterruptibleLookups(TSocketLayer& system) : fSystem(system) {}
    void Startup() override { fSystem.Startup(); }
    TSocket Socket() override { return fSystem.Socket(); }
    int Bind(TSocket s, const TSockAddrIn& local) override { return fSystem.Bind(s, local); }
    int GetSockName(TSocket s, TSockAddrIn& local) override {
        return fSystem.GetSockName(s, local);
    }
    int Connect(TSocket s, const TSockAddrIn& peer) override { return fSystem.Connect(s, peer); }
    int GetPeerName(TSocket s, TSockAddrIn& peer) override { return fSystem.GetPeerName(s, peer); }
    int SendTo(TSocket s, const void* data, int length, const TSockAddrIn& to) override {
        return fSystem.SendTo(s, data, length, to);
    }
    int Shutdown(TSocket s) override { return fSystem.Shutdown(s); }
    int CloseSocket(TSocket s) override { return fSystem.CloseSocket(s); }
    TLookupResult GetAddrInfo(const std::u16string& host) override {
        TMayWait lookingUp;
        return fSystem.GetAddrInfo(host);
    }
    int LastError() override { return fSystem.LastError(); }

private:
    TSocketLayer& fSystem;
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

    void Sent(std::u16string_view address, const std::string& digest,
              const TSockAddrIn& destination, std::uint16_t localPort) const;
    void Failed(std::u16string_view address, const std::string& digest, std::uint16_t port,
                const TFailure& failure) const;
};

// The one line on a port text that does not give the port it says.
void WarnAboutPort(const char* command, const std::u16string& port, const TAnsiConverter& codePage);

// A blank or unreadable address, counted as failed and reported where it stood; nothing was
// sent for it.
void Refuse(const char* command, const TAddress& a, bool json, TRunTotals& totals,
            const TAnsiConverter& codePage);
// The end of a run that was not interrupted: its exit code, and the word on an empty one.
int EndOfRun(long long count, const TRunTotals& totals, TProgress& progress,
             const TAnsiConverter& codePage);
// Standard input that could not be read to its end.
void SayInputFailed(const char* command, const EInputFailed& e, const TAnsiConverter& codePage);

}  // namespace vesk::cli
