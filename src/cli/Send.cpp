#include "Send.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>

#include "FieldTextRules.h"
#include "Lines.h"
#include "Output.h"
#include "Report.h"
#include "SendRequest.h"
#include "Stop.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

using TClock = std::chrono::steady_clock;

// Where an address came from, for the line that reports it.
struct TOrigin {
    bool FromInput;  // a line of standard input, else an argument
    long long Number;
};

std::u16string Where(const TOrigin& o) {
    return Ascii((o.FromInput ? "line " : "argument ") + std::to_string(o.Number));
}

// One address as it came: its text, and whether all of it was text in its character set.
struct TAddress {
    const std::u16string& Text;
    bool Readable;
    const std::string& Charset;
    TOrigin Origin;
};

std::string Unreadable(const std::string& charset) {
    return "not valid text in the locale's character set (" + charset + ")";
}

// Standard input could not be read to its end.
struct EInputFailed {
    int Error;
};

bool IsUtf8(const std::string& charset) {
    return charset == "UTF-8" || charset == "utf-8" || charset == "65001";
}

// Calls each(address) for every address in order, reading standard input (in the code page)
// where "-" stands, once; gives the number of addresses.
long long ForEachAddress(const std::vector<std::string>& arguments, const TTextSets& texts,
                         const std::function<void(const TAddress&)>& each) {
    long long count = 0, argument = 0;
    bool inputRead = false;
    std::u16string address;
    for (const std::string& a : arguments) {
        ++argument;
        if (a != "-") {
            ++count;
            const bool readable = texts.Arguments.FromAnsi(a, address);
            each({address, readable, texts.Arguments.Charset(), {false, argument}});
            continue;
        }
        if (inputRead) continue;
        inputRead = true;
        TLineReader lines;
        long long line = 0;
        for (std::string_view text;;) {
            {
                TMayWait reading;
                if (!lines.Next(text)) break;
            }
            ++count;
            // a file saved with a byte order mark: the mark is no part of the first address
            if (++line == 1 && IsUtf8(texts.CodePage.Charset()) && text.starts_with("\xEF\xBB\xBF"))
                text.remove_prefix(3);
            const bool readable = texts.CodePage.FromAnsi(text, address);
            each({address, readable, texts.CodePage.Charset(), {true, line}});
        }
        if (lines.Error() != 0) throw EInputFailed{lines.Error()};
    }
    return count;
}

// What a send run has done so far, also for the line an interrupt leaves.
class TSendTotals final : public TLastWords {
public:
    std::atomic<long long> Sent{0}, Failed{0};

    void Say(TFixedText&, TFixedText& toError) const noexcept override {
        if (StatusShown()) toError << "\r\033[K";
        toError << "vesk send: " << Sent.load() << " sent, " << Failed.load() << " failed\n";
    }
};

// The progress line of a long run on a terminal: sent, failed and the rate so far.
class TProgress {
public:
    explicit TProgress(const TSendTotals& totals)
        : fTotals(totals), fShown(platform::IsTerminal(stderr)) {}
    void Tick() {
        if (!fShown) return;
        const auto now = TClock::now();
        if (now - fStart < std::chrono::seconds(1) || now - fLast < std::chrono::milliseconds(250))
            return;
        fLast = now;
        Draw(now);
    }
    void Finish() {
        if (!StatusShown()) return;
        Draw(TClock::now());
        EndStatus();
    }

private:
    void Draw(TClock::time_point now) {
        const double seconds = std::chrono::duration<double>(now - fStart).count();
        const long long sent = fTotals.Sent, failed = fTotals.Failed;
        char line[128];
        std::snprintf(line, sizeof line, "vesk send: %lld sent, %lld failed, %.0f/s", sent, failed,
                      seconds > 0 ? double(sent + failed) / seconds : 0.0);
        ShowStatus(line);
    }
    const TSendTotals& fTotals;
    bool fShown;
    TClock::time_point fStart = TClock::now(), fLast = fStart;
};

// Steady pacing: each datagram waits for its turn, and a late one moves the turns after it
// rather than letting them come in a burst.
class TPacer {
public:
    explicit TPacer(double rate)
        : fInterval(rate > 0 ? std::chrono::duration_cast<TClock::duration>(
                                   std::chrono::duration<double>(1 / rate))
                             : TClock::duration::zero()) {}
    void Wait() {
        if (fInterval == TClock::duration::zero()) return;
        const auto now = TClock::now();
        if (fNext > now) {
            TMayWait pausing;
            std::this_thread::sleep_until(fNext);
        } else {
            fNext = now;
        }
        fNext += fInterval;
    }

private:
    TClock::duration fInterval;
    TClock::time_point fNext = TClock::now();
};

// The system's socket layer with its one call that may wait without end, the name lookup,
// open to an interrupt.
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

// The two words on a port text that does not give the port it says.
void WarnAboutPort(const std::u16string& port, const TAnsiConverter& codePage) {
    const auto value = TryReadInteger(port);
    if (!value) {
        Say(stderr,
            u"vesk send: port \"" + Printable(port) + u"\" is not a number; sending to port " +
                Ascii(std::to_string(DefaultPort)) + u"\n",
            codePage);
    } else if (*value < 0 || *value > 65535) {
        Say(stderr,
            Ascii("vesk send: port " + std::to_string(*value) +
                  " is outside 0 to 65535; sending to " + std::to_string(ReadPort(port)) +
                  ", as the window does\n"),
            codePage);
    }
}

}  // namespace

int Send(const TSendOptions& options, const std::vector<std::string>& arguments,
         const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    const std::u16string& host = options.Host;
    const std::u16string& port = options.Port;
    if (Trim(host).empty()) {
        Say(stderr, u"vesk send: the host is empty; nothing was sent\n", codePage);
        return ExitUsage;
    }
    WarnAboutPort(port, codePage);
    const std::string hostUtf8 = Utf16ToUtf8(host);

    TSendTotals totals;
    const TStopOnSignal stopping(totals);
    TInterruptibleLookups layer(SystemSocketLayer());
    TIdUDPClient client(layer);
    TFixedFieldTexts fields({}, host, port);
    TProgress progress(totals);
    TPacer pacer(options.Rate);
    const auto fail = [&](const std::u16string& line, const nlohmann::ordered_json& json) {
        ++totals.Failed;
        progress.Tick();
        Say(stderr, line, codePage);
        if (options.Json) SayJson(stdout, JsonLine(json));
    };
    // a blank or unreadable address, reported where it stood
    const auto refuse = [&](const TAddress& a, const char* kind, const std::string& why) {
        nlohmann::ordered_json j = {
            {"address", Utf16ToUtf8(a.Text)}, {"ok", false}, {"kind", kind}};
        j[a.Origin.FromInput ? "line" : "argument"] = a.Origin.Number;
        j["message"] = why;
        fail(u"vesk send: " + Where(a.Origin) + u": " + Utf8ToUtf16(why) + u"; nothing was sent\n",
             j);
    };
    long long count = 0;
    try {
        count = ForEachAddress(arguments, texts, [&](const TAddress& a) {
            TStopOnSignal::StopIfRequested();
            if (!a.Readable) return refuse(a, "unreadable", Unreadable(a.Charset));
            if (Trim(a.Text).empty()) return refuse(a, "blank", "empty mail address");
            fields.Mail = a.Text;
            for (long long n = 0; n < options.Repeat; ++n) {
                TStopOnSignal::StopIfRequested();
                pacer.Wait();
                std::optional<TSendReport> report;
                std::exception_ptr failure;
                try {
                    report = RunSendRequest(fields, client, codePage, [] {});
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) {
                    const TFailure f = FailureOf(failure);
                    nlohmann::ordered_json j = {{"address", Utf16ToUtf8(fields.Mail)},
                                                {"ok", false},
                                                {"digest", MailDigestText(fields.Mail, codePage)},
                                                {"host", hostUtf8},
                                                {"port", ReadPort(port)},
                                                {"kind", f.Kind}};
                    if (f.Error) j["error"] = *f.Error;
                    j["message"] = Utf16ToUtf8(f.Text);
                    fail(u"vesk send: " + Printable(fields.Mail) + u": " + OneLine(f.Text) + u"\n",
                         j);
                    continue;
                }
                ++totals.Sent;
                progress.Tick();
                if (options.Json)
                    SayJson(stdout,
                            JsonLine({{"address", Utf16ToUtf8(fields.Mail)},
                                      {"ok", true},
                                      {"digest", report->HexText},
                                      {"host", hostUtf8},
                                      {"destination", ToDottedText(report->Destination.Address)},
                                      {"port", report->Destination.Port},
                                      {"local_port", report->LocalPort}}));
                else if (options.Verbose)
                    Say(stdout,
                        Ascii(report->HexText + " " + ToDottedText(report->Destination.Address) +
                              ":" + std::to_string(report->Destination.Port) + " from port " +
                              std::to_string(report->LocalPort) + "\n"),
                        codePage);
            }
        });
    } catch (const EInputFailed& e) {
        ++totals.Failed;
        Say(stderr,
            Utf8ToUtf16(std::string("vesk send: standard input: ") + std::strerror(e.Error) + "\n"),
            codePage);
    }
    TStopOnSignal::StopIfRequested();
    progress.Finish();
    if (count == 0 && totals.Failed == 0) {
        Say(stderr, u"vesk send: no mail address given; nothing was sent\n", codePage);
        return ExitUsage;
    }
    return totals.Failed > 0 ? ExitFailed : ExitOk;
}

int Digest(const std::vector<std::string>& arguments, const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    bool anyFailed = false;
    long long count = 0;
    try {
        count = ForEachAddress(arguments, texts, [&](const TAddress& a) {
            const auto refuse = [&](const std::string& why) {
                anyFailed = true;
                Say(stderr, u"vesk digest: " + Where(a.Origin) + u": " + Utf8ToUtf16(why) + u"\n",
                    codePage);
            };
            if (!a.Readable) return refuse(Unreadable(a.Charset));
            if (Trim(a.Text).empty()) return refuse("empty mail address");
            Say(stdout, Ascii(MailDigestText(a.Text, codePage) + "\n"), codePage);
        });
    } catch (const EInputFailed& e) {
        anyFailed = true;
        Say(stderr,
            Utf8ToUtf16(std::string("vesk digest: standard input: ") + std::strerror(e.Error) +
                        "\n"),
            codePage);
    }
    if (count == 0 && !anyFailed) {
        Say(stderr, u"vesk digest: no mail address given\n", codePage);
        return ExitUsage;
    }
    return anyFailed ? ExitFailed : ExitOk;
}

}  // namespace vesk::cli
