// The one writer of vesk's JSON: an object's fields written into a text, a std::string or, where
// a signal handler writes, a TFixedTextOf. Text is UTF-8 and written as JSON escapes it (the
// quote, the backslash, the control characters); bytes that are not UTF-8 become U+FFFD.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shapes/FixedText.h"

namespace vesk::cli {

// The length of the well-formed UTF-8 sequence the text begins with, 1 for ASCII; 0 for none.
std::size_t Utf8SequenceLength(std::string_view text) noexcept;
// The code point of the well-formed sequence of length bytes the text begins with.
char32_t Utf8CodePoint(std::string_view text, std::size_t length) noexcept;

template <class TText>
void AppendJsonString(TText& into, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    into.push_back('"');
    // UTF-8 as it is, a sequence at a time; a byte that begins none becomes U+FFFD. A run of
    // ASCII that needs no escape goes in at once.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t plain = i;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F &&
               text[plain] != '"' && text[plain] != '\\')
            ++plain;
        if (plain > i) {
            into.append(text.data() + i, plain - i);
            i = plain;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (length > 1) {
            into.append(text.data() + i, length);
            i += length;
            continue;
        }
        ++i;
        if (length == 0) {
            into.append("\xEF\xBF\xBD", 3);
        } else if (byte == '"' || byte == '\\') {
            const char escaped[] = {'\\', char(byte)};
            into.append(escaped, 2);
        } else if (byte >= 0x20) {
            into.push_back(char(byte));
        } else if (byte >= 0x08 && byte <= 0x0D && byte != 0x0B) {
            static constexpr char named[] = "btn\0fr";  // \b \t \n, \f \r
            const char escaped[] = {'\\', named[byte - 0x08]};
            into.append(escaped, 2);
        } else {
            const char escaped[] = {'\\', 'u', '0', '0', Hex[byte >> 4], Hex[byte & 0x0F]};
            into.append(escaped, 6);
        }
    }
    into.push_back('"');
}

// One object, written as its fields are given, into a text that may hold more before it.
template <class TText>
class TJsonWriter {
public:
    explicit TJsonWriter(TText& into) : fInto(into) { fInto.push_back('{'); }
    // An object begun before, with fields in it already or not.
    static TJsonWriter Continuing(TText& into, bool anyField) { return {into, anyField}; }

    TJsonWriter& Text(std::string_view name, std::string_view utf8) {
        Name(name);
        AppendJsonString(fInto, utf8);
        return *this;
    }
    // Text of which only the first part is shown: "…" after it where it is cut short.
    TJsonWriter& Shortened(std::string_view name, std::string_view utf8, bool shortened) {
        if (!shortened) return Text(name, utf8);
        Name(name);
        AppendJsonString(fInto, utf8);
        fInto.pop_back();
        fInto.append("\u2026\"", 4);
        return *this;
    }
    // Text the caller knows needs no escape (ASCII letters, digits, dots), as it is.
    TJsonWriter& Plain(std::string_view name, std::string_view ascii) {
        Name(name);
        fInto.push_back('"');
        fInto.append(ascii.data(), ascii.size());
        fInto.push_back('"');
        return *this;
    }
    TJsonWriter& Number(std::string_view name, long long number) {
        Name(name);
        AppendNumber(fInto, number);
        return *this;
    }
    TJsonWriter& Unsigned(std::string_view name, unsigned long long number) {
        Name(name);
        AppendNumber(fInto, number);
        return *this;
    }
    // A count the system may not keep: null where it is not known (below zero).
    TJsonWriter& Count(std::string_view name, long long number) {
        if (number >= 0) return Number(name, number);
        Name(name);
        fInto.append("null", 4);
        return *this;
    }
    TJsonWriter& Bool(std::string_view name, bool value) {
        Name(name);
        if (value)
            fInto.append("true", 4);
        else
            fInto.append("false", 5);
        return *this;
    }
    // A number with that many decimals, as 1.250.
    TJsonWriter& Decimal(std::string_view name, double number, int decimals) {
        Name(name);
        AppendDecimal(fInto, number, decimals);
        return *this;
    }
    // A moment in UTC, as ISO 8601 writes it.
    TJsonWriter& Utc(std::string_view name, std::chrono::system_clock::time_point when) {
        Name(name);
        fInto.push_back('"');
        AppendUtc(fInto, when);
        fInto.push_back('"');
        return *this;
    }
    // A field whose value follows, written by the caller.
    TJsonWriter& Open(std::string_view name) {
        Name(name);
        return *this;
    }
    // Where the value of a field opened is written.
    TText& Into() { return fInto; }
    // The object's end and its line break.
    void End() { fInto.append("}\n", 2); }

private:
    TJsonWriter(TText& into, bool anyField) : fInto(into), fAny(anyField) {}
    void Name(std::string_view name) {
        if (fAny) fInto.push_back(',');
        fAny = true;
        fInto.push_back('"');
        fInto.append(name.data(), name.size());
        fInto.append("\":", 2);
    }
    TText& fInto;
    bool fAny = false;
};

// One object for a line of JSON Lines, kept until it is written; its fields in the order they
// were added. Nothing here ends the program if memory runs out: bad_alloc climbs as from any
// other step.
class TJsonObject {
public:
    // name: a literal, which the object keeps
    TJsonObject& Add(std::string_view name, std::string_view text);
    TJsonObject& Add(std::string_view name, const char* text) {
        return Add(name, std::string_view(text));
    }
    TJsonObject& Add(std::string_view name, const std::string& text) {
        return Add(name, std::string_view(text));
    }
    TJsonObject& Add(std::string_view name, bool value);
    TJsonObject& Add(std::string_view name, long long number);
    TJsonObject& Add(std::string_view name, unsigned long long number);
    TJsonObject& Add(std::string_view name, int number) {
        return Add(name, static_cast<long long>(number));
    }
    TJsonObject& Add(std::string_view name, std::uint16_t number) {
        return Add(name, static_cast<unsigned long long>(number));
    }
    TJsonObject& AddDecimal(std::string_view name, double number, int decimals);
    TJsonObject& AddShortened(std::string_view name, std::string_view text, bool shortened);
    bool Has(std::string_view name) const;
    // The object and its line break.
    std::string Line() const;

private:
    TJsonWriter<std::string> Next(std::string_view name);
    std::string fText = "{";
    std::vector<std::string_view> fNames;
};

}  // namespace vesk::cli
