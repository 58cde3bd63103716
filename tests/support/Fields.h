// Field texts for the send request, counting how often each is read.
#pragma once

#include "sending/SendRequest.h"

namespace vesk::support {

struct TFields : TFieldTexts {
    TFields(std::u16string mail, std::u16string host, std::u16string port)
        : Mail(std::move(mail)), Host(std::move(host)), Port(std::move(port)) {}
    std::u16string MailText() const override {
        ++MailReads;
        return Mail;
    }
    std::u16string HostText() const override {
        ++HostReads;
        return Host;
    }
    std::u16string PortText() const override {
        ++PortReads;
        return Port;
    }

    std::u16string Mail, Host, Port;
    mutable int MailReads = 0, HostReads = 0, PortReads = 0;
};

}  // namespace vesk::support
