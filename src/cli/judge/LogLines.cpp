#include "judge/LogLines.h"

#include <cmath>
#include <cstdint>

#include "shapes/JsonReader.h"
#include "shapes/Records.h"

namespace vesk::cli {
namespace {

// Each byte's kind: no letter or digit, a hexadecimal digit, or another letter; a table, so
// that a line is scanned without a branch a kind.
enum : std::uint8_t { Apart = 0, Hex = 1, Letter = 2 };
struct TKinds {
    std::uint8_t Kind[256];
    constexpr TKinds() : Kind() {
        for (int c = '0'; c <= '9'; ++c) Kind[c] = Hex;
        for (int c = 'a'; c <= 'z'; ++c) Kind[c] = c <= 'f' ? Hex : Letter;
        for (int c = 'A'; c <= 'Z'; ++c) Kind[c] = c <= 'F' ? Hex : Letter;
    }
};
constexpr TKinds Kinds;

std::uint8_t KindOf(char c) { return Kinds.Kind[static_cast<unsigned char>(c)]; }

// The digest a text of 32 hexadecimal digits is, in lowercase.
void Lowercase(std::string_view text, std::array<char, 32>& digest) {
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = text[i] >= 'A' && text[i] <= 'F' ? char(text[i] - 'A' + 'a') : text[i];
}

// The digest a text is, whole: 32 hexadecimal digits, in lowercase.
bool WholeDigest(std::string_view text, std::array<char, 32>& digest) {
    if (text.size() != digest.size()) return false;
    for (const char c : text)
        if (KindOf(c) != Hex) return false;
    Lowercase(text, digest);
    return true;
}

// The first run of exactly 32 hexadecimal digits that no letter or digit touches.
bool FindDigest(std::string_view line, std::array<char, 32>& digest) {
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n;) {
        if (KindOf(line[i]) == Apart) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::uint8_t kinds = 0;
        for (; end < n; ++end) {
            const std::uint8_t kind = KindOf(line[end]);
            if (kind == Apart) break;
            kinds |= kind;
        }
        if (end - i == digest.size() && kinds == Hex) {
            Lowercase(line.substr(i, end - i), digest);
            return true;
        }
        i = end;
    }
    return false;
}

long long Number(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    long long v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// The decimals after a point at at, as a fraction; where they end in next.
double Fraction(std::string_view text, std::size_t at, std::size_t& next) {
    double fraction = 0, scale = 0.1;
    next = at;
    if (at >= text.size() || text[at] != '.') return 0;
    for (next = at + 1; next < text.size() && text[next] >= '0' && text[next] <= '9'; ++next) {
        fraction += (text[next] - '0') * scale;
        scale /= 10;
    }
    return next == at + 1 ? -1 : fraction;
}

// YYYY-MM-DD[T ]HH:MM:SS[.decimals][Z|+HH:MM|-HH:MM|+HHMM|-HHMM], the whole text; no zone is UTC.
std::optional<double> IsoTime(std::string_view t) {
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') ||
        t[13] != ':' || t[16] != ':')
        return std::nullopt;
    const long long seconds = Number(t, 17, 2);
    std::size_t at = 19;
    const double fraction = Fraction(t, at, at);
    if (seconds < 0 || fraction < 0) return std::nullopt;
    long long offset = 0;  // the zone's, in seconds east of UTC
    if (at < t.size() && t[at] == 'Z') {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        const bool colon = at + 3 < t.size() && t[at + 3] == ':';
        const long long hours = Number(t, at + 1, 2), minutes = Number(t, at + (colon ? 4 : 3), 2);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
        offset = (t[at] == '+' ? 1 : -1) * (hours * 3600 + minutes * 60);
        at += colon ? 6 : 5;
    }
    if (at != t.size()) return std::nullopt;
    const std::optional<double> utc =
        CivilSeconds(Number(t, 0, 4), Number(t, 5, 2), Number(t, 8, 2), Number(t, 11, 2),
                     Number(t, 14, 2), double(seconds) + fraction);
    if (!utc) return std::nullopt;
    return *utc - double(offset);
}

// Seconds since 1970 with ten digits before any point: from 2001 to 2286.
std::optional<double> EpochTime(std::string_view t) {
    const long long whole = Number(t, 0, 10);
    std::size_t at = 10;
    const double fraction = Fraction(t, at, at);
    if (whole < 0 || fraction < 0 || at != t.size()) return std::nullopt;
    return double(whole) + fraction;
}

// The line's first word, after a '[' that opens it and before a ']' that closes it; a date and
// its time apart by a space are one word.
std::string_view FirstWord(std::string_view line) {
    if (!line.empty() && line[0] == '[') line.remove_prefix(1);
    std::size_t end = line.find_first_of(" \t]");
    // "2027-01-05 10:00:00": the date, a space, and the time
    if (end == 10 && line.size() > 19 && line[end] == ' ' && line[13] == ':')
        end = line.find_first_of(" \t]", end + 1);
    return line.substr(0, end == std::string_view::npos ? line.size() : end);
}

TLogLine PlainLine(std::string_view line) {
    TLogLine read;
    if (FindDigest(line, read.Digest)) read.Kind = TLogLine::TKind::Digest;
    if (const std::optional<double> when = LogTime(FirstWord(line))) read.Seconds = *when;
    return read;
}

TLogLine JsonLine(std::string_view line, const TLogFormat& format) {
    TLogLine read;
    const std::optional<TJsonFields> fields = TJsonReader::Object(line);
    if (!fields) {
        read.Kind = TLogLine::TKind::NotAnObject;
        return read;
    }
    if (const std::string* digest = TextField(*fields, format.DigestField);
        digest && WholeDigest(*digest, read.Digest))
        read.Kind = TLogLine::TKind::Digest;
    if (format.TimeField.empty()) return read;
    if (const std::string* text = TextField(*fields, format.TimeField)) {
        if (const std::optional<double> when = LogTime(*text)) read.Seconds = *when;
    } else if (const std::optional<double> number = NumberField(*fields, format.TimeField);
               number && *number >= 0 && std::isfinite(*number)) {
        read.Seconds = *number;
    }
    return read;
}

}  // namespace

std::optional<double> LogTime(std::string_view text) {
    if (std::optional<double> iso = IsoTime(text)) return iso;
    return EpochTime(text);
}

TLogLine ReadLogLine(std::string_view line, const TLogFormat& format) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return format.DigestField.empty() ? PlainLine(line) : JsonLine(line, format);
}

}  // namespace vesk::cli
