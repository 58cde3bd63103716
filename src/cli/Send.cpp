#include "Send.h"

#include "Addresses.h"
#include "FieldTextRules.h"
#include "Output.h"
#include "Report.h"
#include "Run.h"
#include "SendRequest.h"
#include "Utf.h"

namespace vesk::cli {

int Send(const TSendOptions& options, const std::vector<std::string>& arguments,
         const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    const std::u16string& host = options.Host;
    const std::u16string& port = options.Port;
    if (Trim(host).empty()) {
        Say(stderr, u"vesk send: the host is empty; nothing was sent\n", codePage);
        return ExitUsage;
    }
    WarnAboutPort("vesk send", port, codePage);
    const TRunReport say{"vesk send",       options.Json, options.Verbose,
                         Utf16ToUtf8(host), codePage,     std::nullopt};

    TRunTotals totals("vesk send");
    const TStopOnSignal stopping(totals);
    TInterruptibleLookups layer(SystemSocketLayer());
    TIdUDPClient client(layer);
    TFixedFieldTexts fields({}, host, port);
    TProgress progress(totals);
    TPacer pacer(options.Rate);
    long long count = 0;
    try {
        count = ForEachAddress(arguments, texts, [&](const TAddress& a) {
            TStopOnSignal::StopIfRequested();
            if (!a.Readable || Trim(a.Text).empty()) {
                Refuse("vesk send", a, options.Json, totals, codePage);
                return progress.Tick();
            }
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
                ++(failure ? totals.Failed : totals.Sent);
                progress.Tick();
                if (failure)
                    say.Failed(fields.Mail, MailDigestText(fields.Mail, codePage), ReadPort(port),
                               FailureOf(failure));
                else
                    say.Sent(fields.Mail, report->HexText, report->Destination, report->LocalPort);
            }
        });
    } catch (const EInputFailed& e) {
        ++totals.Failed;
        SayInputFailed("vesk send", e, codePage);
    }
    return EndOfRun(count, totals, progress, codePage);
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
        SayInputFailed("vesk digest", e, codePage);
    }
    if (count == 0 && !anyFailed) {
        Say(stderr, u"vesk digest: no mail address given\n", codePage);
        return ExitUsage;
    }
    return anyFailed ? ExitFailed : ExitOk;
}

}  // namespace vesk::cli
