// The totals a sending run ends with, read back: the line on standard error and, with --json,
// the last object on standard output, each taken off the text so that the rest can be compared
// as it stands.
#pragma once

#include <regex>
#include <string>

namespace vesk::support {

// The text without the clock times its objects name (",\"start_utc\":\"…\"", and a
// listener's ",\"first_utc\":\"…\""), for the tests that compare the rest as it stands.
inline std::string WithoutStartUtc(const std::string& text) {
    static const std::regex utc(",\"(start|first)_utc\":\"[^\"]*\"");
    return std::regex_replace(text, utc, "");
}

// The output without the run's first object ({"kind":"run",...}, its facts), which every run
// with --json begins with; a text that does not begin with one is given back as it is.
inline std::string WithoutRunObject(const std::string& text) {
    if (text.rfind("{\"kind\":\"run\",", 0) != 0) return text;
    const auto end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

// Whether the output begins with the run's first object, which is taken off it.
inline bool TakeRunObject(std::string& text) {
    const std::string rest = WithoutRunObject(text);
    const bool found = rest.size() != text.size();
    text = rest;
    return found;
}

// The clock time a totals or interval object says its run or interval began at, in UTC.
inline const std::string UtcPattern =
    "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z";

struct TTotals {
    bool Found = false;
    long long Sent = -1, Failed = -1, Refused = -1, Unlogged = 0;
    bool Asked = false;  // ", asked N a second"
};

// The totals pattern's match at the text's end, taken off it; its groups: 3 sent, 4 failed, 5
// refused, 6 the pace asked, 8 not logged.
inline TTotals TakeMatch(std::string& text, const std::regex& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, pattern)) return {};
    TTotals t{true,
              std::stoll(m[3]),
              std::stoll(m[4]),
              std::stoll(m[5]),
              m[8].matched ? std::stoll(m[8]) : 0,
              m[6].matched};
    text.erase(std::size_t(m.position(2)));
    return t;
}

// command: "vesk send" or "vesk load". The line must be the text's last, but for the one that
// says the totals' object could not follow on standard output, which goes with it.
inline TTotals TakeTotals(std::string& err, const std::string& command) {
    return TakeMatch(err,
                     std::regex("(^|\n)(" + command +
                                ": ([0-9]+) sent, ([0-9]+) failed, ([0-9]+) refused in "
                                "[0-9]+\\.[0-9]{2} s \\([0-9.,]+ a second\\)(, asked "
                                "[0-9.,]+ a second)?(, ([0-9]+) not logged)?(?:, ended by "
                                "--(?:count|duration))?; [0-9.]+ [KMGT]?bit/s on the wire, [0-9.]+ "
                                "[KMGT]?bit/s of payload\n(?:" +
                                command +
                                ": the totals' object is not on standard output, which "
                                "took no more\n)?)$"));
}

// The --json totals object, when it is the text's last line.
inline TTotals TakeTotalsObject(std::string& out) {
    return TakeMatch(
        out,
        std::regex(std::string("(^|\n)(\\{\"kind\":\"totals\",\"sent\":([0-9]+),\"failed\":"
                               "([0-9]+),\"refused\":([0-9]+),\"seconds\":[0-9]+\\.[0-9]{3},"
                               "\"rate\":[0-9]+\\.[0-9]{3}(,\"asked\":[0-9]+\\.[0-9]{3})?(,"
                               "\"not_logged\":([0-9]+))?(?:,\"ended\":\"(?:count|duration)\")?"
                               ",\"start_utc\":\"") +
                   UtcPattern + "\"\\}\n)$"));
}

}  // namespace vesk::support
