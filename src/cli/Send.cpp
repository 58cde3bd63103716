#include "Send.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string_view>
#include <thread>

#include "FieldTextRules.h"
#include "Lines.h"
#include "Output.h"
#include "Report.h"
#include "SendRequest.h"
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

// Calls each(text, origin) for every address in order, reading standard input (in the code
// page) where "-" stands, once; gives the number of addresses.
long long ForEachAddress(const std::vector<std::u16string>& arguments,
                         const TAnsiConverter& codePage,
                         const std::function<void(const std::u16string&, const TOrigin&)>& each) {
    long long count = 0, argument = 0;
    bool inputRead = false;
    for (const std::u16string& a : arguments) {
        ++argument;
        if (a != u"-") {
            ++count;
            each(a, {false, argument});
            continue;
        }
        if (inputRead) continue;
        inputRead = true;
        TLineReader lines;
        long long line = 0;
        std::u16string address;
        for (std::string_view text; lines.Next(text);) {
            ++count;
            codePage.FromAnsi(text, address);
            each(address, {true, ++line});
        }
    }
    return count;
}

// The progress line of a long run on a terminal: sent, failed and the rate so far.
class TProgress {
public:
    explicit TProgress(const char* command) : fCommand(command), fShown(::isatty(2) == 1) {}
    void Count(bool ok) {
        ++(ok ? fSent : fFailed);
        if (!fShown) return;
        const auto now = TClock::now();
        if (now - fStart < std::chrono::seconds(1) || now - fLast < std::chrono::milliseconds(250))
            return;
        fLast = now;
        Draw(now);
    }
    // Before a line of its own on standard error, so that the two do not run together.
    void Clear() {
        if (fDrawn) std::fputs("\r\033[K", stderr);
    }
    void Finish() {
        if (fDrawn) {
            Draw(TClock::now());
            std::fputc('\n', stderr);
        }
    }

private:
    void Draw(TClock::time_point now) {
        const double seconds = std::chrono::duration<double>(now - fStart).count();
        std::fprintf(stderr, "\r\033[K%s: %lld sent, %lld failed, %.0f/s", fCommand, fSent, fFailed,
                     seconds > 0 ? double(fSent + fFailed) / seconds : 0.0);
        std::fflush(stderr);
        fDrawn = true;
    }
    const char* fCommand;
    bool fShown, fDrawn = false;
    long long fSent = 0, fFailed = 0;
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
        if (fNext > now)
            std::this_thread::sleep_until(fNext);
        else
            fNext = now;
        fNext += fInterval;
    }

private:
    TClock::duration fInterval;
    TClock::time_point fNext = TClock::now();
};

}  // namespace

int Send(const TSendOptions& options, const std::vector<std::u16string>& arguments,
         const TAnsiConverter& codePage) {
    const std::u16string& host = options.Host;
    const std::u16string& port = options.Port;
    if (Trim(host).empty()) {
        Say(stderr, u"vesk send: the host is empty; nothing was sent\n", codePage);
        return ExitUsage;
    }
    if (!TryReadInteger(port))
        Say(stderr,
            u"vesk send: port \"" + port + u"\" is not a number; sending to port " +
                Ascii(std::to_string(DefaultPort)) + u"\n",
            codePage);
    const std::string hostUtf8 = Utf16ToUtf8(host);

    TIdUDPClient client(SystemSocketLayer());
    TFixedFieldTexts fields({}, host, port);
    TProgress progress("vesk send");
    TPacer pacer(options.Rate);
    bool anyFailed = false;
    const auto fail = [&](const std::u16string& line, const nlohmann::ordered_json& json) {
        anyFailed = true;
        progress.Count(false);
        progress.Clear();
        Say(stderr, line, codePage);
        if (options.Json) SayJson(stdout, JsonLine(json));
    };
    const long long count = ForEachAddress(
        arguments, codePage, [&](const std::u16string& given, const TOrigin& origin) {
            fields.Mail = given;
            if (Trim(fields.Mail).empty()) {
                nlohmann::ordered_json j = {
                    {"address", Utf16ToUtf8(fields.Mail)}, {"ok", false}, {"kind", "blank"}};
                j[origin.FromInput ? "line" : "argument"] = origin.Number;
                j["message"] = "empty mail address";
                fail(u"vesk send: " + Where(origin) + u": empty mail address; nothing was sent\n",
                     j);
                return;
            }
            for (long long n = 0; n < options.Repeat; ++n) {
                pacer.Wait();
                try {
                    const auto report = RunSendRequest(fields, client, codePage, [] {});
                    progress.Count(true);
                    if (options.Json)
                        SayJson(
                            stdout,
                            JsonLine({{"address", Utf16ToUtf8(fields.Mail)},
                                      {"ok", true},
                                      {"digest", report->HexText},
                                      {"host", hostUtf8},
                                      {"destination", ToDottedText(report->Destination.Address)},
                                      {"port", report->Destination.Port},
                                      {"local_port", report->LocalPort}}));
                    else if (options.Verbose)
                        Say(stdout,
                            Ascii(report->HexText + " " +
                                  ToDottedText(report->Destination.Address) + ":" +
                                  std::to_string(report->Destination.Port) + " from port " +
                                  std::to_string(report->LocalPort) + "\n"),
                            codePage);
                } catch (...) {
                    const TFailure f = FailureOf(std::current_exception());
                    nlohmann::ordered_json j = {{"address", Utf16ToUtf8(fields.Mail)},
                                                {"ok", false},
                                                {"digest", MailDigestText(fields.Mail, codePage)},
                                                {"host", hostUtf8},
                                                {"port", ReadPort(port)},
                                                {"kind", f.Kind}};
                    if (f.Error) j["error"] = *f.Error;
                    j["message"] = Utf16ToUtf8(f.Text);
                    fail(u"vesk send: " + given + u": " + OneLine(f.Text) + u"\n", j);
                }
            }
        });
    progress.Finish();
    if (count == 0) {
        Say(stderr, u"vesk send: no mail address given; nothing was sent\n", codePage);
        return ExitUsage;
    }
    return anyFailed ? ExitFailed : ExitOk;
}

int Digest(const std::vector<std::u16string>& arguments, const TAnsiConverter& codePage) {
    bool anyBlank = false;
    const long long count =
        ForEachAddress(arguments, codePage, [&](const std::u16string& mail, const TOrigin& origin) {
            if (Trim(mail).empty()) {
                anyBlank = true;
                Say(stderr, u"vesk digest: " + Where(origin) + u": empty mail address\n", codePage);
                return;
            }
            Say(stdout, Ascii(MailDigestText(mail, codePage) + "\n"), codePage);
        });
    if (count == 0) {
        Say(stderr, u"vesk digest: no mail address given\n", codePage);
        return ExitUsage;
    }
    return anyBlank ? ExitFailed : ExitOk;
}

}  // namespace vesk::cli
