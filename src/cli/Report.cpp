/*
 * Prepares text, failures and received datagrams for output; it builds strings and writes nothing
 * itself. DatagramLine lets ShownPayload choose between text and hexadecimal, then lays the result
 * out as plain text or passes it to JsonLine.
 */
#include "Report.h"

#include "ErrorText.h"
#include "Failures.h"
#include "Utf.h"

namespace vesk::cli {

// Control characters become \x and two hex digits, and a backslash is doubled so that an escape
// cannot be confused with the same characters in the text: a tab gives \x09, while a literal \x09
// gives \\x09. Two digits are enough, as no escaped value exceeds 0x9F.
std::u16string Printable(std::u16string_view text) {
    static const char16_t digits[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += u"\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            if (c == u'\\') out += u'\\';
            out += c;
        }
    }
    return out;
}

// Works in place, since kept never passes i. "a\r\nb\n" becomes "a b": the break at the end turns
// into a space and is trimmed with any others there.
std::u16string OneLine(std::u16string text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lineBreak = text[i] == u'\n' || text[i] == u'\r';
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;  // one break
        text[kept++] = lineBreak ? u' ' : text[i];
    }
    while (kept > 0 && text[kept - 1] == u' ') --kept;
    text.resize(kept);
    return text;
}

// The pointer must not be null, as it is rethrown to find its type. The handlers that also copy an
// error code stand before the general one for Exception, because the first match wins.
TFailure FailureOf(std::exception_ptr failure) {
    TFailure f;
    f.Text = ErrorDisplayText(failure).value_or(u"");
    try {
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
        f.Kind = "Exception";
    }
    return f;
}

std::string JsonLine(const nlohmann::ordered_json& object) {
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD instead of making
    // dump throw.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// A payload as vesk listen shows it: printable ASCII as text, anything else in hexadecimal.
struct TPayload {
    bool Text;
    std::string Shown;
};

// One byte outside 0x20 to 0x7E turns the whole payload into hexadecimal: "Hi" with a newline is
// shown as 48690a. An empty payload counts as text.
TPayload ShownPayload(const char* data, std::size_t length) {
    bool printable = true;
    for (std::size_t i = 0; i < length && printable; ++i)
        printable = static_cast<unsigned char>(data[i]) >= 0x20 &&
                    static_cast<unsigned char>(data[i]) <= 0x7E;
    if (printable) return {true, std::string(data, length)};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        hex += digits[static_cast<unsigned char>(data[i]) >> 4];
        hex += digits[static_cast<unsigned char>(data[i]) & 0x0f];
    }
    return {false, hex};
}

}  // namespace

std::string DatagramLine(const TSockAddrIn& from, const char* data, std::size_t length, bool json) {
    const TPayload payload = ShownPayload(data, length);
    const std::string source = ToDottedText(from.Address);
    const unsigned port = from.Port;
    if (json)
        return JsonLine({{"source", source},
                         {"port", port},
                         {"length", length},
                         {"encoding", payload.Text ? "text" : "hex"},
                         {"payload", payload.Shown}});
    std::string line = source + ":" + std::to_string(port) + " " + std::to_string(length) +
                       (payload.Text ? " text" : " hex");
    if (length > 0) line += " " + payload.Shown;
    return line + "\n";
}

}  // namespace vesk::cli
