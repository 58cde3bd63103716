// The three field texts the send request reads, and the two ways to hand them over.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk {

// Read anew at every step that uses one, so that a text is read only when it matters.
class TFieldTexts {
public:
    virtual ~TFieldTexts() = default;
    virtual std::u16string MailText() const = 0;
    virtual std::u16string HostText() const = 0;
    virtual std::u16string PortText() const = 0;
};

// Texts read from wherever a front end keeps them (its fields), at every read.
class TFieldTextsOf final : public TFieldTexts {
public:
    using TRead = std::function<std::u16string()>;
    TFieldTextsOf(TRead mail, TRead host, TRead port)
        : fMail(std::move(mail)), fHost(std::move(host)), fPort(std::move(port)) {}
    std::u16string MailText() const override { return fMail(); }
    std::u16string HostText() const override { return fHost(); }
    std::u16string PortText() const override { return fPort(); }

private:
    TRead fMail, fHost, fPort;
};

// Texts that do not change while a request reads them.
struct TFixedFieldTexts final : TFieldTexts {
    TFixedFieldTexts(std::u16string mail, std::u16string host, std::u16string port)
        : Mail(std::move(mail)), Host(std::move(host)), Port(std::move(port)) {}
    std::u16string MailText() const override { return Mail; }
    std::u16string HostText() const override { return Host; }
    std::u16string PortText() const override { return Port; }

    std::u16string Mail, Host, Port;
};

}  // namespace vesk
