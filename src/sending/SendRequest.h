// The send request: three field texts in, one digest datagram out.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "md5ansi/md5ansi.h"
#include "sending/FieldTexts.h"
#include "sending/IdUDPClient.h"
#include "texts/AnsiText.h"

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

// The digest MailDigestText gives, of a mail address that comes in pieces, holding none of
// it: blanks at the start are passed over as they come, and a run of them is taken back when
// the address ends there.
class TMailDigester {
public:
    explicit TMailDigester(const TAnsiConverter& codePage);
    void Add(std::u16string_view piece);
    // The same for a piece of ASCII alone, as its bytes, where they are its characters in the
    // code page (AsciiIsItself).
    void AddAscii(std::string_view piece);
    // The same for a piece whose bytes are what ToAnsi would make of its characters, where a
    // blank (U+0000 to U+0020) is the one byte of its value and no byte of another character:
    // well-formed UTF-8 where the code page is UTF-8, or what TCharacterTable reads.
    void AddOwnBytes(std::string_view piece) { AddAscii(piece); }
    // Whether the address so far is blank (Trim would leave nothing).
    bool Blank() const noexcept { return !fAny; }
    // The whole address's digest; the digester is then ready for the next.
    TDigest Finish();

private:
    void Start();
    template <typename TUnit>
    void AddRuns(std::basic_string_view<TUnit> units);
    void Encode(std::u16string_view units);
    void Encode(std::string_view ascii);
    void EndHigh();  // a high surrogate no low one follows, as a character of its own
    void EndHeld();  // what the converter held back, written out

    const TAnsiConverter& fCodePage;
    TAnsiEncoder fEncoder;  // one address's pieces, converted as the whole address would be
    std::string fBytes;
    TDigestContext fContext, fBeforeBlanks;
    bool fAny = false, fInBlanks = false;
    char16_t fHigh = 0;
};

// A mail address digested as it came in, standing for its text in the request.
struct TDigestedMail {
    bool Blank;
    TDigest Digest;
};
// The same request for such an address, with host and port texts that do not change.
std::optional<TSendReport> RunSendRequest(const TDigestedMail& mail, std::u16string_view host,
                                          std::u16string_view port, TIdUDPClient& client,
                                          const std::function<void()>& alert);

}  // namespace vesk
