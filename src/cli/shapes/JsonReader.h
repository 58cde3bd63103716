// A strict reader of one JSON object of plain values (RFC 8259: strings, numbers, true, false,
// null), the shape of every object vesk writes: vesk report reads saved lines with it. It is
// written apart from the writer, so that the fuzz targets can check what the writer made.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "texts/Utf.h"

namespace vesk::cli {

struct TJsonValue {
    enum class TKind { String, Number, True, False, Null } Kind;
    std::string Text;  // a string's UTF-8, or a number as written
};
using TJsonFields = std::map<std::string, TJsonValue>;

// A field's text, or null where the object has no such string.
inline const std::string* TextField(const TJsonFields& fields, const std::string& name) {
    const auto it = fields.find(name);
    return it != fields.end() && it->second.Kind == TJsonValue::TKind::String ? &it->second.Text
                                                                              : nullptr;
}
// A field's number, or nullopt where the object has no such number or it is out of range.
std::optional<double> NumberField(const TJsonFields& fields, const std::string& name);
// A field's number as a count: 0 where the object has none, cut towards 0 and held within
// 2^53 either way, where a double holds every whole number and a count converts without fault.
long long WholeField(const TJsonFields& fields, const std::string& name);
// The same for a number already read.
long long WholeOf(double value);

class TJsonReader {
public:
    // The object the whole text holds (white space around it allowed), or nullopt where the
    // text is no such object or names a field twice.
    static std::optional<TJsonFields> Object(std::string_view text) {
        TJsonReader r(text);
        TJsonFields fields;
        r.Space();
        if (!r.Take('{')) return std::nullopt;
        r.Space();
        if (!r.Take('}')) {
            for (;;) {
                r.Space();
                std::string name;
                if (!r.String(name)) return std::nullopt;
                r.Space();
                if (!r.Take(':')) return std::nullopt;
                r.Space();
                std::optional<TJsonValue> value = r.Value();
                if (!value || fields.count(name)) return std::nullopt;
                fields.emplace(std::move(name), std::move(*value));
                r.Space();
                if (r.Take('}')) break;
                if (!r.Take(',')) return std::nullopt;
            }
        }
        r.Space();
        if (r.fAt != text.size()) return std::nullopt;
        return fields;
    }

private:
    explicit TJsonReader(std::string_view text) : fText(text) {}

    bool Take(char c) {
        if (fAt < fText.size() && fText[fAt] == c) {
            ++fAt;
            return true;
        }
        return false;
    }
    bool Word(std::string_view w) {
        if (fText.substr(fAt, w.size()) != w) return false;
        fAt += w.size();
        return true;
    }
    void Space() {
        while (fAt < fText.size() && (fText[fAt] == ' ' || fText[fAt] == '\t' ||
                                      fText[fAt] == '\n' || fText[fAt] == '\r'))
            ++fAt;
    }
    std::optional<TJsonValue> Value() {
        using K = TJsonValue::TKind;
        TJsonValue v{K::Null, {}};
        if (fAt >= fText.size()) return std::nullopt;
        if (fText[fAt] == '"') {
            v.Kind = K::String;
            if (!String(v.Text)) return std::nullopt;
            return v;
        }
        if (Word("true")) return TJsonValue{K::True, {}};
        if (Word("false")) return TJsonValue{K::False, {}};
        if (Word("null")) return TJsonValue{K::Null, {}};
        const std::size_t start = fAt;
        Take('-');
        if (Take('0')) {
        } else if (Digits() == 0) {
            return std::nullopt;
        }
        if (Take('.') && Digits() == 0) return std::nullopt;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (Digits() == 0) return std::nullopt;
        }
        return TJsonValue{K::Number, std::string(fText.substr(start, fAt - start))};
    }
    std::size_t Digits() {
        const std::size_t start = fAt;
        while (fAt < fText.size() && fText[fAt] >= '0' && fText[fAt] <= '9') ++fAt;
        return fAt - start;
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool Unit(std::uint32_t& unit) {
        if (fAt + 4 > fText.size()) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = Hex(fText[fAt++]);
            if (h < 0) return false;
            unit = unit << 4 | std::uint32_t(h);
        }
        return true;
    }
    // One well-formed UTF-8 sequence at fAt, copied to out.
    bool Utf8(std::string& out) {
        const auto at = [&](std::size_t i) { return static_cast<unsigned char>(fText[i]); };
        const unsigned char lead = at(fAt);
        std::size_t n = 0;
        std::uint32_t c = 0, least = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            n = 2, c = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            n = 3, c = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            n = 4, c = lead & 0x07, least = 0x10000;
        else
            return false;
        if (fAt + n > fText.size()) return false;
        for (std::size_t i = 1; i < n; ++i) {
            if ((at(fAt + i) & 0xC0) != 0x80) return false;
            c = c << 6 | (at(fAt + i) & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.append(fText.substr(fAt, n));
        fAt += n;
        return true;
    }
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (fAt < fText.size()) {
            const unsigned char c = static_cast<unsigned char>(fText[fAt]);
            if (c == '"') {
                ++fAt;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!Utf8(out)) return false;
                continue;
            }
            ++fAt;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (fAt >= fText.size()) return false;
            const char e = fText[fAt++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!Unit(unit)) return false;
                    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!Take('\\') || !Take('u') || !Unit(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    out += unit < 0x10000 ? Utf16ToUtf8(std::u16string(1, char16_t(unit)))
                                          : Utf16ToUtf8(std::u16string{
                                                char16_t(0xD800 + ((unit - 0x10000) >> 10)),
                                                char16_t(0xDC00 + ((unit - 0x10000) & 0x3FF))});
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view fText;
    std::size_t fAt = 0;
};

}  // namespace vesk::cli
