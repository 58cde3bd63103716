#include "SendRequest.h"

#include "FieldTextRules.h"
#include "md5ansi.h"

namespace vesk {

std::string MailDigestText(std::u16string_view mail, const TAnsiConverter& codePage) {
    return DigestToHexText(DigestOfAnsiText(codePage.ToAnsi(Trim(mail))));
}

std::optional<TSendReport> RunSendRequest(const TFieldTexts& fields, TIdUDPClient& client,
                                          const TAnsiConverter& codePage,
                                          const std::function<void()>& alert) {
    if (Trim(fields.MailText()).empty() || Trim(fields.HostText()).empty()) {
        alert();
        return std::nullopt;
    }
    client.SetPort(ReadPort(fields.PortText()));
    client.SetHost(std::u16string(Trim(fields.HostText())));
    client.Connect();
    if (!client.Connected()) return std::nullopt;

    const std::string hexText = MailDigestText(fields.MailText(), codePage);
    const TSentDatagram sent = client.Send(std::u16string(hexText.begin(), hexText.end()));
    client.Disconnect();
    return TSendReport{sent.Bytes, sent.To, sent.From.Port};
}

}  // namespace vesk
