#include "SendRequest.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "FieldTextRules.h"
#include "md5ansi.h"

namespace vesk {

namespace {

// An address is ASCII nearly always, and ASCII is the same in every code page: such a text is
// digested as it is narrowed, with no copy on the heap.
TDigest DigestInCodePage(std::u16string_view text, const TAnsiConverter& codePage) {
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; }))
        return DigestOfAnsiText(codePage.ToAnsi(text));
    TDigestContext context;
    DigestInit(context);
    char chunk[64];
    for (std::size_t at = 0; at < text.size(); at += sizeof chunk) {
        const std::size_t n = std::min(sizeof chunk, text.size() - at);
        std::transform(text.begin() + at, text.begin() + at + n, chunk,
                       [](char16_t c) { return char(c); });
        DigestUpdate(context, chunk, std::uint32_t(n));
    }
    TDigest digest;
    DigestFinal(context, digest);
    return digest;
}

TDigestHexChars MailDigestChars(std::u16string_view mail, const TAnsiConverter& codePage) {
    return DigestToHexChars(DigestInCodePage(Trim(mail), codePage));
}

}  // namespace

std::string MailDigestText(std::u16string_view mail, const TAnsiConverter& codePage) {
    const TDigestHexChars chars = MailDigestChars(mail, codePage);
    return std::string(chars.begin(), chars.end());
}

std::optional<TSendReport> RunSendRequest(const TFieldTexts& fields, TIdUDPClient& client,
                                          const TAnsiConverter& codePage,
                                          const std::function<void()>& alert) {
    if (Trim(fields.MailText()).empty() || Trim(fields.HostText()).empty()) {
        alert();
        return std::nullopt;
    }
    client.SetPort(ReadPort(fields.PortText()));
    client.SetHost(Trim(fields.HostText()));
    client.Connect();  // connected, or a failure

    const TDigestHexChars hexText = MailDigestChars(fields.MailText(), codePage);
    // the payload's UTF-16 form on the stack: a request allocates no more than it must
    std::array<char16_t, std::tuple_size_v<TDigestHexChars>> wide;
    std::copy(hexText.begin(), hexText.end(), wide.begin());
    TSentDatagram sent = client.Send({wide.data(), wide.size()});
    client.Disconnect();
    return TSendReport{std::move(sent.Bytes), sent.To, sent.From.Port};
}

}  // namespace vesk
