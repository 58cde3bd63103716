// A service's own log as evidence: the digest a line names, and when, where it says.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::cli {

// How the log's lines are read: plain lines, the digest anywhere in them and the time, where
// given, as the line's first word; or JSON objects, the digest and the time in fields so named.
struct TLogFormat {
    std::string DigestField;  // empty for plain lines
    std::string TimeField;    // JSON lines: the time's field; empty for none
};

struct TLogLine {
    enum class TKind { Digest, NoDigest, NotAnObject } Kind = TKind::NoDigest;
    std::array<char, 32> Digest{};  // lowercase
    // seconds since 1970, where the line says when; below 0 where it does not
    double Seconds = -1;
};

// One line, without its line break (a carriage return before it is no part of the line).
// Plain: the digest is the first run of exactly 32 hexadecimal digits with no letter or digit
// on either side, read in lowercase; the time is the line's first word (after a '[' where one
// opens it) where that is ISO 8601 (2027-01-05T10:00:00.123Z, a space for the T, any number of
// decimals, Z or an offset such as +09:00) or seconds since 1970 (1767607200.123).
// JSON: the line is one object of plain values; the digest field's text is the digest where it
// is 32 hexadecimal digits; the time field is a text as above or a number of seconds.
TLogLine ReadLogLine(std::string_view line, const TLogFormat& format);

// A time as the log's lines may give it, in seconds since 1970; none where it is no such time.
std::optional<double> LogTime(std::string_view text);

}  // namespace vesk::cli
