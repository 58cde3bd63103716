#include "sending/SendRequest.h"

#include <type_traits>

#include <algorithm>
#include <array>
#include <tuple>

#include "md5ansi/md5ansi.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"

namespace vesk {

namespace {

TDigest MailDigest(std::u16string_view mail, const TAnsiConverter& codePage) {
    return DigestOfAnsiText(codePage.ToAnsi(Trim(mail)));
}

}  // namespace

std::string MailDigestText(std::u16string_view mail, const TAnsiConverter& codePage) {
    return DigestToHexText(MailDigest(mail, codePage));
}

namespace {

// The request's steps, each reading what it needs when it comes to it.
template <typename TMailBlank, typename THost, typename TPort, typename TMailDigest>
std::optional<TSendReport> RunSteps(TMailBlank mailBlank, THost hostText, TPort portText,
                                    TMailDigest mailDigest, TIdUDPClient& client,
                                    const std::function<void()>& alert) {
    if (mailBlank() || Trim(hostText()).empty()) {
        alert();
        return std::nullopt;
    }
    client.SetPort(ReadPort(portText()));
    client.SetHost(Trim(hostText()));
    client.Connect();  // connected, or a failure

    const TDigestHexChars hexText = DigestToHexChars(mailDigest());
    // the payload's UTF-16 form on the stack: a request allocates no more than it must
    std::array<char16_t, std::tuple_size_v<TDigestHexChars>> wide;
    std::copy(hexText.begin(), hexText.end(), wide.begin());
    TSentDatagram sent = client.Send({wide.data(), wide.size()});
    client.Disconnect();
    return TSendReport{std::move(sent.Bytes), sent.To, sent.From.Port};
}

}  // namespace

std::optional<TSendReport> RunSendRequest(const TFieldTexts& fields, TIdUDPClient& client,
                                          const TAnsiConverter& codePage,
                                          const std::function<void()>& alert) {
    return RunSteps([&] { return Trim(fields.MailText()).empty(); },
                    [&] { return fields.HostText(); }, [&] { return fields.PortText(); },
                    [&] { return MailDigest(fields.MailText(), codePage); }, client, alert);
}

std::optional<TSendReport> RunSendRequest(const TDigestedMail& mail, std::u16string_view host,
                                          std::u16string_view port, TIdUDPClient& client,
                                          const std::function<void()>& alert) {
    return RunSteps([&] { return mail.Blank; }, [&] { return host; }, [&] { return port; },
                    [&] { return mail.Digest; }, client, alert);
}

TMailDigester::TMailDigester(const TAnsiConverter& codePage)
    : fCodePage(codePage), fEncoder(codePage) {
    Start();
}

void TMailDigester::Start() {
    DigestInit(fContext);
    fAny = fInBlanks = false;
    fHigh = 0;
}

void TMailDigester::Encode(std::u16string_view units) {
    // ASCII, the usual address, is its own bytes where the code page reads and writes it so,
    // and goes to the digest without a conversion, after what the converter held back
    char narrow[256];
    if (fCodePage.AsciiIsItself() && units.size() <= sizeof narrow) {
        std::size_t i = 0;
        for (; i < units.size() && units[i] < 0x80; ++i) narrow[i] = char(units[i]);
        if (i == units.size()) {
            EndHeld();
            DigestUpdate(fContext, narrow, std::uint32_t(i));
            return;
        }
    }
    fBytes.clear();
    fEncoder.Add(units, fBytes);
    DigestUpdate(fContext, fBytes.data(), std::uint32_t(fBytes.size()));
}

void TMailDigester::EndHeld() {
    if (!fEncoder.Holding()) return;
    fBytes.clear();
    fEncoder.Flush(fBytes);
    DigestUpdate(fContext, fBytes.data(), std::uint32_t(fBytes.size()));
}

void TMailDigester::EndHigh() {
    if (fHigh == 0) return;
    const char16_t lone = fHigh;
    fHigh = 0;
    Encode({&lone, 1});
}

void TMailDigester::Encode(std::string_view ascii) {
    EndHeld();
    DigestUpdate(fContext, ascii.data(), std::uint32_t(ascii.size()));
}

void TMailDigester::Add(std::u16string_view units) { AddRuns(units); }

void TMailDigester::AddAscii(std::string_view piece) { AddRuns(piece); }

template <typename TUnit>
void TMailDigester::AddRuns(std::basic_string_view<TUnit> units) {
    const auto blank = [](TUnit c) { return static_cast<char16_t>(c) <= u' '; };
    for (std::size_t i = 0; i < units.size();) {
        std::size_t j = i;
        if (blank(units[i])) {
            while (j < units.size() && blank(units[j])) ++j;
            if (fAny) {
                EndHigh();
                // a blank joins with nothing before it: what the converter held is written now
                EndHeld();
                // blanks at the end are no part of the address: the digest before them is kept
                // until something else comes after them
                if (!fInBlanks) fBeforeBlanks = fContext;
                fInBlanks = true;
                Encode(units.substr(i, j - i));
            }
            i = j;
            continue;
        }
        while (j < units.size() && !blank(units[j])) ++j;
        std::basic_string_view<TUnit> run = units.substr(i, j - i);
        fAny = true;
        fInBlanks = false;
        if constexpr (std::is_same_v<TUnit, char16_t>) {
            if (fHigh != 0) {
                if (IsLowSurrogate(run[0])) {
                    const char16_t pair[2] = {fHigh, run[0]};
                    fHigh = 0;
                    Encode(std::u16string_view(pair, 2));
                    run.remove_prefix(1);
                } else {
                    EndHigh();
                }
            }
            // a high surrogate at the piece's end may be half of a pair the next piece ends
            if (j == units.size() && !run.empty() && IsHighSurrogate(run.back())) {
                fHigh = run.back();
                run.remove_suffix(1);
            }
        } else {
            EndHigh();  // an ASCII character is no half of a pair
        }
        Encode(run);
        i = j;
    }
}

TDigest TMailDigester::Finish() {
    EndHigh();
    EndHeld();
    if (fInBlanks) fContext = fBeforeBlanks;
    TDigest digest;
    DigestFinal(fContext, digest);
    Start();
    return digest;
}

}  // namespace vesk
