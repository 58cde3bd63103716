// The send request: three field texts in, one digest datagram out.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AnsiText.h"
#include "FieldTexts.h"
#include "IdUDPClient.h"

namespace vesk {

struct TSendReport {
    std::string HexText;      // the datagram's payload
    TSockAddrIn Destination;  // where it went
    std::uint16_t LocalPort;  // the port it left from
};

// Empty when the address or host was blank and the alert sounded instead; a failure
// propagates from the step where it arises and the steps after it do not run.
std::optional<TSendReport> RunSendRequest(const TFieldTexts& fields, TIdUDPClient& client,
                                          const TAnsiConverter& codePage,
                                          const std::function<void()>& alert);

// The 32-character text a send of this mail address would carry.
std::string MailDigestText(std::u16string_view mail, const TAnsiConverter& codePage);

}  // namespace vesk
