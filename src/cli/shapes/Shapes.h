// What vesk says about each address and each datagram: one line of text for a person, one
// JSON object for a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sending/SocketAddress.h"
#include "shapes/Json.h"

namespace vesk::cli {

// Text a user gave, made safe to repeat on a terminal: each control character (C0, DEL, C1)
// as \xHH, each character that hides text or reorders the line (Unicode's format characters,
// the line and paragraph separators) as backslash-u{XXXX}, and a backslash as \\, so that the
// line stays one line, shows what it holds, and reads back as it was.
std::u16string Printable(std::u16string_view userText);
// Whether Printable leaves a text of well-formed UTF-8 as it is (nothing to escape in it), so
// that where lines are written in UTF-8 its bytes are its printable form.
bool PrintsAsIs(std::string_view utf8) noexcept;
// Whether a charset's name is UTF-8's (Windows: code page 65001).
bool IsUtf8Charset(std::string_view charset) noexcept;

// How much of a user's address a report repeats: a mail address is at most 254 bytes, so
// every real one is shown whole, and a line a terminal can still show names any other.
inline constexpr std::size_t ShownCharacters = 4096;

// An address as the reports repeat it: all of it, or its first ShownCharacters characters and
// the whole address's length in bytes, which a line shows after "…" and JSON as "length".
struct TShownAddress {
    TShownAddress(std::u16string_view text, std::optional<std::uint64_t> length = std::nullopt)
        : Text(text), Length(length) {}
    std::u16string_view Text;
    std::optional<std::uint64_t> Length;  // only where Text is not all of it
};
// The line's form: Printable, and "… (N bytes)" after a shortened one.
std::u16string PrintableAddress(const TShownAddress& address);

// The error box's text on one line: each line break a single space, none left at the end.
std::u16string OneLine(std::u16string boxText);

// What a failure is, for the JSON report: its kind, its error number where it has one, and
// the text the window's error box shows for it.
struct TFailure {
    std::string Kind;
    std::optional<int> Error;
    std::u16string Text;
};
TFailure FailureOf(std::exception_ptr failure);

// What a send run says of each datagram: the --verbose line and the JSON object of one that
// went, the line and the object of one that failed, and the object of an address refused
// (blank or no text) before anything was sent.
std::u16string SentLine(const std::string& digest, const TSockAddrIn& destination,
                        std::uint16_t localPort);
TJsonObject SentJson(const TShownAddress& address, const std::string& digest,
                     const std::string& host, const TSockAddrIn& destination,
                     std::uint16_t localPort);
std::u16string FailedLine(const char* command, const TShownAddress& address, const TFailure& f);
TJsonObject FailedJson(const TShownAddress& address, const std::string& digest,
                       const std::string& host, std::uint16_t port, const TFailure& f);
TJsonObject RefusedJson(const TShownAddress& address, const char* kind, bool fromInput,
                        long long number, const std::string& why);

// vesk load's object of a datagram: also "mode":"one-socket", and the one socket's local port
// where the object has none.
TJsonObject OneSocketJson(TJsonObject object, std::uint16_t localPort);

// One JSON object on one line.
inline std::string JsonLine(const TJsonObject& object) { return object.Line(); }

// The line vesk listen prints for one datagram, as text or as JSON, added to into; truncated
// when what came was cut short. open: left without its end (the object's "}" and the line
// break), for more to follow on it.
void DatagramLine(std::string& into, const TSockAddrIn& source, const char* data,
                  std::size_t length, bool json, bool truncated = false, bool open = false);

// The same for a stream of datagrams: the head of the line before (its source, length and kind)
// kept, since one sender's datagrams share it, and made again only where it changes.
class TDatagramLines {
public:
    void Add(std::string& into, const TSockAddrIn& source, const char* data, std::size_t length,
             bool json, bool truncated = false, bool open = false);

private:
    TSockAddrIn fSource{};
    std::size_t fLength = 0;
    bool fJson = false, fTruncated = false, fText = false, fKept = false;
    std::string fHead;
};

}  // namespace vesk::cli
