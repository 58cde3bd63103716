#include "shapes/Shapes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "display/ErrorText.h"
#include "md5ansi/md5ansi.h"
#include "sending/Failures.h"
#include "shapes/FixedText.h"
#include "shapes/Vocabulary.h"
#include "texts/Utf.h"

namespace vesk::cli {

namespace {

// What hides text or reorders a line on a terminal beyond the control characters: Unicode's
// format characters (general category Cf: the bidirectional controls, the invisible joiners
// and marks, the byte order mark, the tags) and the line and paragraph separators.
struct TCodeRange {
    // Both ends belong to the range; a single code point has First equal to Last.
    char32_t First, Last;
};
constexpr TCodeRange HiddenOrReordering[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}};

bool HidesOrReorders(char32_t c) {
    for (const TCodeRange& r : HiddenOrReordering)
        if (c >= r.First && c <= r.Last) return true;
    return false;
}

// backslash-u{, the code point in lower-case hexadecimal as in the backslash-x escapes, four
// digits at least, and "}"
void AppendCodePoint(std::u16string& out, char32_t c) {
    out += u"\\u{";
    // Digits are added while higher bits remain: U+200B keeps four and gives 200b, U+E0001 needs
    // five and gives e0001.
    int digits = 4;
    while (digits < 8 && (c >> (4 * digits)) != 0) ++digits;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += char16_t(HexAlphabet[(c >> shift) & 0xF]);
    out += u'}';
}

}  // namespace

// Doubling the backslash keeps escapes apart from text that looks like one: a line feed becomes
// \x0a, while those four characters typed out become \\x0a.
std::u16string Printable(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += u"\\x";
            char hex[2];
            // c is at most 0x9F here, so the cast to a byte loses nothing.
            ByteToHex(std::uint8_t(c), hex);
            out += char16_t(hex[0]);
            out += char16_t(hex[1]);
            continue;
        }
        const bool pair = IsSurrogatePairAt(text, i);
        // A surrogate without its partner stands for itself; it is in none of the hidden ranges
        // and is copied as it is.
        const char32_t point = pair ? CodePointOfPair(c, text[i + 1]) : c;
        if (HidesOrReorders(point)) {
            AppendCodePoint(out, point);
            // The escape covers both halves of a pair, so the low one is skipped. A pair that
            // needs no escape is copied one half a round.
            i += pair ? 1 : 0;
            continue;
        }
        if (c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

// Tells whether UTF-8 text would come through Printable unchanged, so its conditions must stay in
// step with the ones there. Malformed UTF-8 gives false, empty text true.
bool PrintsAsIs(std::string_view utf8) noexcept {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = Utf8SequenceLength(utf8.substr(i));
        if (length == 0) return false;
        const char32_t point = Utf8CodePoint(utf8.substr(i), length);
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == '\\' ||
            HidesOrReorders(point))
            return false;
        i += length;
    }
    return true;
}

// Compares exactly these spellings; a mixed-case "Utf-8" gives false.
bool IsUtf8Charset(std::string_view charset) noexcept {
    return charset == "UTF-8" || charset == "utf-8" || charset == "65001";
}

// Puts a space for each line break and drops spaces at the end: "a\r\nb\n" becomes "a b".
std::u16string OneLine(std::u16string text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lineBreak = text[i] == u'\n' || text[i] == u'\r';
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;  // one break
        // kept is never ahead of i, so writing in place overwrites only what has been read.
        // lineBreak was taken before i moved on to the line feed.
        text[kept++] = lineBreak ? u' ' : text[i];
    }
    while (kept > 0 && text[kept - 1] == u' ') --kept;
    text.resize(kept);
    return text;
}

// Takes the display text first, then rethrows the exception to learn its type. failure must hold
// an exception, as rethrow_exception requires.
TFailure FailureOf(std::exception_ptr failure) {
    TFailure f;
    f.Text = ErrorDisplayText(failure).value_or(u"");
    try {
        // The first handler that fits is taken, so the two types that carry an error code stand
        // before the general one.
        std::rethrow_exception(failure);
    } catch (const EIdSocketError& e) {
        f.Kind = e.ClassName();
        f.Error = e.LastError();
    } catch (const EOSError& e) {
        f.Kind = e.ClassName();
        f.Error = e.ErrorCode();
    } catch (const Exception& e) {
        f.Kind = e.ClassName();
    } catch (...) {
        // Anything else gets a fixed kind and no error code.
        f.Kind = "Exception";
    }
    return f;
}

std::u16string SentLine(const std::string& digest, const TSockAddrIn& destination,
                        std::uint16_t localPort) {
    std::string line = digest + " " + ToDottedText(destination.Address) + ":" +
                       std::to_string(destination.Port) + " from port " +
                       std::to_string(localPort) + "\n";
    // Each char becomes one UTF-16 unit, which is right for ASCII only, so digest must be ASCII.
    return std::u16string(line.begin(), line.end());
}

namespace {

// "address", and "length" beside a shortened one
TJsonObject AddressJson(const TShownAddress& address) {
    TJsonObject j;
    j.AddShortened(field::Address.Name(), Utf16ToUtf8(address.Text), address.Length.has_value());
    if (address.Length)
        j.Add(field::Length.Name(), static_cast<unsigned long long>(*address.Length));
    return j;
}

}  // namespace

std::u16string PrintableAddress(const TShownAddress& address) {
    // Without a Length the text is the whole address. With one, "abc" of 5000 bytes shows as abc,
    // an ellipsis and (5000 bytes).
    if (!address.Length) return Printable(address.Text);
    return Printable(address.Text) + u"\u2026 (" + Ascii(std::to_string(*address.Length)) +
           u" bytes)";
}

TJsonObject SentJson(const TShownAddress& address, const std::string& digest,
                     const std::string& host, const TSockAddrIn& destination,
                     std::uint16_t localPort) {
    TJsonObject j = AddressJson(address);
    j.Add(field::Ok.Name(), true);
    j.Add(field::Digest.Name(), digest);
    j.Add(field::Host.Name(), host);
    j.Add(field::Destination.Name(), ToDottedText(destination.Address));
    j.Add(field::Port.Name(), destination.Port);
    j.Add(field::LocalPort.Name(), localPort);
    return j;
}

// The failure's text may hold line breaks; OneLine keeps them from splitting the line.
std::u16string FailedLine(const char* command, const TShownAddress& address, const TFailure& f) {
    return Utf8ToUtf16(command) + u": " + PrintableAddress(address) + u": " + OneLine(f.Text) +
           u"\n";
}

TJsonObject FailedJson(const TShownAddress& address, const std::string& digest,
                       const std::string& host, std::uint16_t port, const TFailure& f) {
    TJsonObject j = AddressJson(address);
    j.Add(field::Ok.Name(), false);
    j.Add(field::Digest.Name(), digest);
    j.Add(field::Host.Name(), host);
    j.Add(field::Port.Name(), port);
    j.Add(field::Kind.Name(), f.Kind);
    if (f.Error) j.Add(field::Error.Name(), *f.Error);
    j.Add(field::Message.Name(), Utf16ToUtf8(f.Text));
    return j;
}

TJsonObject RefusedJson(const TShownAddress& address, const char* kind, bool fromInput,
                        long long number, const std::string& why) {
    TJsonObject j = AddressJson(address);
    j.Add(field::Ok.Name(), false);
    j.Add(field::Kind.Name(), kind);
    j.Add((fromInput ? field::Line : field::Argument).Name(), number);
    j.Add(field::Message.Name(), why);
    return j;
}

TJsonObject OneSocketJson(TJsonObject j, std::uint16_t localPort) {
    j.Add(field::Mode.Name(), "one-socket");
    if (!j.Has(field::LocalPort.Name())) j.Add(field::LocalPort.Name(), localPort);
    return j;
}

namespace {

// Accepts 0x20 to 0x7E, so one tab or one byte of UTF-8 sends the whole payload to hexadecimal. An
// empty payload counts as text.
bool IsPrintableAscii(const char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(data[i]) < 0x20 ||
            static_cast<unsigned char>(data[i]) > 0x7E)
            return false;
    return true;
}

// The line's head is made in a buffer of its own and appended once: a datagram's line is a
// few appends, not one for each field and byte. The longest head, a JSON one, is under 120.
using THead = TFixedTextOf<160>;

void PutDotted(THead& head, const TIPv4& address) {
    char text[DottedTextMost];
    // PutDottedText returns the end of what it wrote, so the difference is the length.
    head.append(text, std::size_t(PutDottedText(address, text) - text));
}

}  // namespace

namespace {

// A datagram line's head: its source, length and kind, up to the payload.
void PutHead(THead& head, const TSockAddrIn& from, std::size_t length, bool json, bool truncated,
             bool text) {
    if (json) {
        char source[DottedTextMost];
        TJsonWriter<THead> fields(head);
        fields
            .Plain(field::Source.Name(),
                   {source, std::size_t(PutDottedText(from.Address, source) - source)})
            .Unsigned(field::Port.Name(), from.Port)
            .Unsigned(field::Length.Name(), length);
        if (truncated) fields.Bool(field::Truncated.Name(), true);
        fields.Plain(field::Encoding.Name(), text ? "text" : "hex").Open(field::Payload.Name());
        head.push_back('"');
    } else {
        PutDotted(head, from.Address);
        head << ":" << static_cast<unsigned long long>(from.Port) << " "
             << static_cast<unsigned long long>(length);
        if (truncated) head << " truncated";
        head << (text ? " text" : " hex");
        if (length > 0) head << " ";
    }
}

// The payload and the line's end.
void PutBody(std::string& into, const char* data, std::size_t length, bool json, bool text,
             bool open) {
    if (!text) {
        const std::size_t at = into.size();
        into.resize(at + 2 * length);
        // Taken after the resize, which may move the string's buffer.
        char* out = into.data() + at;
        for (std::size_t i = 0; i < length; ++i)
            out = ByteToHex(static_cast<unsigned char>(data[i]), out);
    } else if (!json) {
        into.append(data, length);
    } else {
        // JSON's own escapes for the two printable characters that need one
        std::size_t copied = 0;
        // Copies whole runs between escapes. At a quote or backslash the run before it and a
        // backslash go in, and copied stays on the character itself, so it begins the next run:
        // a"b goes in as a, then \, then "b.
        for (std::size_t i = 0; i < length; ++i) {
            if (data[i] != '"' && data[i] != '\\') continue;
            into.append(data + copied, i - copied);
            into += '\\';
            copied = i;
        }
        into.append(data + copied, length - copied);
    }
    if (json) into += '"';
    // With open set, the caller must end the line, and in JSON may add fields after the payload
    // first.
    if (!open) into += json ? "}\n" : "\n";
}

}  // namespace

// Made straight into the listener's buffer: a datagram costs no string of its own. A payload
// of printable ASCII is shown as text, anything else in hexadecimal.
void DatagramLine(std::string& into, const TSockAddrIn& from, const char* data, std::size_t length,
                  bool json, bool truncated, bool open) {
    // Decided once for both steps, so that the encoding named in the head is the one the body
    // uses.
    const bool text = IsPrintableAscii(data, length);
    THead head;
    PutHead(head, from, length, json, truncated, text);
    into += head.View();
    PutBody(into, data, length, json, text, open);
}

// Gives the same line as DatagramLine, but makes the head anew only when it differs from the last
// one.
void TDatagramLines::Add(std::string& into, const TSockAddrIn& from, const char* data,
                         std::size_t length, bool json, bool truncated, bool open) {
    const bool text = IsPrintableAscii(data, length);
    // Every value PutHead depends on must be compared here, or a stale head would be written. open
    // is not among them, as it changes only the body. fKept comes first because before the first
    // head there is nothing to compare with.
    if (!fKept || from.Address != fSource.Address || from.Port != fSource.Port ||
        length != fLength || json != fJson || truncated != fTruncated || text != fText) {
        THead head;
        PutHead(head, from, length, json, truncated, text);
        fHead.assign(head.View());
        fSource = from;
        fLength = length;
        fJson = json;
        fTruncated = truncated;
        fText = text;
        fKept = true;
    }
    into += fHead;
    PutBody(into, data, length, json, text, open);
}

}  // namespace vesk::cli
