#include "SendRequest.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "FieldTextRules.h"
#include "md5ansi.h"

namespace vesk {

namespace {

TDigest MailDigest(std::u16string_view mail, const TAnsiConverter& codePage) {
    return DigestOfAnsiText(codePage.ToAnsi(Trim(mail)));
}

}  // namespace

std::string MailDigestText(std::u16string_view mail, const TAnsiConverter& codePage) {
    return DigestToHexText(MailDigest(mail, codePage));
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

    const TDigestHexChars hexText = DigestToHexChars(MailDigest(fields.MailText(), codePage));
    // the payload's UTF-16 form on the stack: a request allocates no more than it must
    std::array<char16_t, std::tuple_size_v<TDigestHexChars>> wide;
    std::copy(hexText.begin(), hexText.end(), wide.begin());
    TSentDatagram sent = client.Send({wide.data(), wide.size()});
    client.Disconnect();
    return TSendReport{std::move(sent.Bytes), sent.To, sent.From.Port};
}

}  // namespace vesk
