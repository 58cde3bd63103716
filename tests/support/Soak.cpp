#include "Soak.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <random>

#include "Receiver.h"
#include "sending/SendRequest.h"

namespace vesk::support {
namespace {

// The system's layer, with a failure now and then where the real call would have been.
class TChaosSocketLayer : public TSocketLayer {
public:
    // Shares the generator with RunSoak: one seed drives both the choice of requests and the
    // failures, so an added draw shifts the later ones.
    TChaosSocketLayer(TSocketLayer& real, std::mt19937& random) : fReal(real), fRandom(random) {}
    long Injected = 0;

    TSocket Socket() override { return Chaos() ? Fail(InvalidSocket) : fReal.Socket(); }
    int Bind(TSocket s, const TSockAddrIn& a) override {
        return Chaos() ? Fail(SocketError) : Pass(fReal.Bind(s, a));
    }
    int GetSockName(TSocket s, TSockAddrIn& a) override {
        return Chaos() ? Fail(SocketError) : Pass(fReal.GetSockName(s, a));
    }
    int Connect(TSocket s, const TSockAddrIn& a) override {
        return Chaos() ? Fail(SocketError) : Pass(fReal.Connect(s, a));
    }
    int GetPeerName(TSocket s, TSockAddrIn& a) override {
        return Chaos() ? Fail(SocketError) : Pass(fReal.GetPeerName(s, a));
    }
    int SendTo(TSocket s, const void* d, int n, const TSockAddrIn& a) override {
        return Chaos() ? Fail(SocketError) : Pass(fReal.SendTo(s, d, n, a));
    }
    // these still close for real: a failing close releases the socket all the same
    int Shutdown(TSocket s) override {
        const int rc = fReal.Shutdown(s);
        return Chaos() ? Fail(SocketError) : Pass(rc);
    }
    int CloseSocket(TSocket s) override {
        const int rc = fReal.CloseSocket(s);
        return Chaos() ? Fail(SocketError) : Pass(rc);
    }
    // Lookups go straight through: no failure is injected and no number drawn.
    TLookupResult GetAddrInfo(const std::u16string& host) override {
        return fReal.GetAddrInfo(host);
    }
    // Answers from fLastError, since the real layer knows nothing of an injected failure.
    int LastError() override { return fLastError; }

private:
    // Draws 0 to 99 and fails on 0 to 3: four calls in a hundred.
    bool Chaos() { return std::uniform_int_distribution<int>(0, 99)(fRandom) < 4; }
    template <typename T>
    T Fail(T value) {
        static const int errors[] = {10004, 10013, 10022, 10038, 10040, 10048,
                                     10050, 10051, 10055, 10061, 10065};
        fLastError =
            errors[std::uniform_int_distribution<std::size_t>(0, std::size(errors) - 1)(fRandom)];
        ++Injected;
        return value;
    }
    int Pass(int rc) {
        // The real error is fetched right after the failing call, before another call can change
        // it.
        if (rc == SocketError) fLastError = fReal.LastError();
        return rc;
    }

    TSocketLayer& fReal;
    std::mt19937& fRandom;
    int fLastError = 0;
};

long RssKiB() {
    std::ifstream status("/proc/self/status");
    // The value follows the six characters of the label; stol skips the blanks before the number
    // and stops at the unit after it.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Widens char by char, which is right for ASCII only; here it gets port numbers.
std::u16string Text(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

TSoakReport RunSoak(long requests, std::uint32_t seed) {
    TSoakReport report;
    std::mt19937 random(seed);
    TReceiver receiver;
    std::uint16_t closedPort;
    {
        // The receiver is still open, so the system gives this one a different port.
        TReceiver gone;  // a port that nobody listens on once this is closed
        closedPort = gone.Port();
    }
    TChaosSocketLayer layer(SystemSocketLayer(), random);
    TIdUDPClient client(layer);
    const TAnsiConverter codePage("UTF-8");
    const std::u16string mails[] = {u"you@example.com", u" a ", u"message digest", u"受信@例え.jp",
                                    u"x"};
    // Payloads of the requests that succeeded since the last drain, in the order sent.
    std::deque<std::string> expected;
    const auto drain = [&] {
        const auto got = receiver.DrainUpToMarker();
        if (!got) {
            report.Violations.emplace_back("marker never arrived");
            return;
        }
        for (const TDatagram& d : *got) {
            ++report.DatagramsReceived;
            if (expected.empty()) {
                report.Violations.push_back("a datagram for a request that failed: " + d.Payload);
            } else {
                // A datagram from a failed request shows here as a wrong payload, or above as one
                // too many when the queue has run out.
                if (d.Payload != expected.front())
                    report.Violations.push_back("wrong payload " + d.Payload);
                expected.pop_front();
            }
        }
        if (!expected.empty())
            report.Violations.push_back(std::to_string(expected.size()) + " datagrams missing");
        // Emptied even after a mismatch, so that one lost datagram does not spoil the next batch.
        expected.clear();
    };

    // Taken with the receiver already open, so its socket is not counted as extra.
    const int baseline = OpenDescriptorCount();
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < requests; ++i) {
        // Memory is first read after a tenth of the run, past the growth of warming up: at request
        // 100 of 1000. Below ten requests it is read at the first.
        if (i == requests / 10) report.RssStartKiB = RssKiB();
        TFixedFieldTexts fields({}, {}, {});
        fields.Mail = mails[std::uniform_int_distribution<int>(0, 4)(random)];
        fields.Host = u"127.0.0.1";
        // Of 100 values, 0 to 74 go to the receiver, 75 to 84 to port 0, 85 to 94 to the closed
        // port, and 95 to 99 have a mail of blanks and no port set.
        const int scenario = std::uniform_int_distribution<int>(0, 99)(random);
        bool toReceiver = false;
        if (scenario < 75) {
            fields.Port = Text(std::to_string(receiver.Port()));
            toReceiver = true;
        } else if (scenario < 85) {
            fields.Port = u"0";  // the system refuses it
        } else if (scenario < 95) {
            fields.Port = Text(std::to_string(closedPort));
        } else {
            fields.Mail = u"  ";
        }
        bool beeped = false;
        try {
            const auto sent = RunSendRequest(fields, client, codePage, [&] { beeped = true; });
            // Tested first, so a request that beeped is counted once and no datagram is expected
            // of it.
            if (beeped) {
                ++report.Beeped;
            } else if (sent && toReceiver) {
                ++report.Completed;
                expected.push_back(sent->HexText);
            } else if (sent) {
                ++report.CompletedElsewhere;
            }
        } catch (const std::exception&) {
            ++report.Failed;
        }
        const int extra = OpenDescriptorCount() - baseline;
        report.MostExtraDescriptors = std::max(report.MostExtraDescriptors, extra);
        // One descriptor above the baseline is allowed; a second is a violation.
        if (extra > 1)
            report.Violations.push_back("request " + std::to_string(i) + " left " +
                                        std::to_string(extra) + " sockets");
        // With 250 requests this drains after the 100th, the 200th and the last.
        if (i % 100 == 99 || i + 1 == requests) drain();
        if (report.Violations.size() > 20) break;
        ++report.Requests;
    }
    report.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.RssEndKiB = RssKiB();
    report.InjectedFailures = layer.Injected;
    return report;
}

}  // namespace vesk::support
