#include "page/Page.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "page/Chart.h"
#include "shapes/FixedText.h"
#include "shapes/Shapes.h"
#include "texts/Utf.h"

namespace vesk::cli {

namespace {

std::string Number(long long n) {
    std::string text;
    AppendNumber(text, n);
    return text;
}

std::string Decimal(double value, int decimals) {
    std::string text;
    AppendDecimal(text, value, decimals);
    return text;
}

std::string Whole(double value) { return Decimal(value, 0); }

// A row of a table of figures: its label and its value, named for a script.
void FigureRow(std::string& page, const TFigure& f) {
    page += "<tr><th scope=\"row\">" + Escaped(f.Label) + "</th><td data-figure=\"" +
            Escaped(f.Name) + "\">" + Shown(f.Value) + "</td></tr>\n";
}

// The style: the chart scaled to the window's width, a dark style where the reader asks for
// one, a print style; every line on the chart at least 3:1 against the bars and the ground.
const char* const Style =
    ":root{color-scheme:light dark;--fg:#222;--bg:#fff;--ground:#fafafa;--rule:#ccc;"
    "--grid:#e0e0e0;--bar:#a9cbe8;--missing:#b71c1c;--dropped:#e65100;--pass:#1a7f37;"
    "--fail:#c62828;--s0:#8a4b00;--s1:#00614a;--s2:#8c2d6b;--s3:#1f3f8f;--s4:#a12b00;"
    "--sum:#000;--stage0:#6a1b9a;--stage1:#1565c0;--stage2:#2e7d32}"
    "@media (prefers-color-scheme:dark){:root{--fg:#e6e6e6;--bg:#121212;--ground:#1b1b1b;"
    "--rule:#444;--grid:#333;--bar:#2c4f73;--missing:#ef9a9a;--dropped:#ffcc80;--pass:#7ee787;"
    "--fail:#ff7b72;--s0:#ffb74d;--s1:#69f0ae;--s2:#f48fb1;--s3:#b3e5fc;--s4:#ff8a65;"
    "--sum:#fff;--stage0:#ce93d8;--stage1:#90caf9;--stage2:#a5d6a7}}"
    "body{font-family:sans-serif;margin:2em;color:var(--fg);background:var(--bg);"
    "max-width:100%;overflow-wrap:anywhere}"
    "h1[data-verdict=passed],.pass{color:var(--pass)}h1[data-verdict=failed],.fail{color:"
    "var(--fail)}table{border-collapse:collapse;margin:1em 0;max-width:100%}"
    "caption{text-align:left;font-weight:bold;padding:2px 0}"
    "th,td{border:1px solid var(--rule);padding:2px 8px;text-align:left;vertical-align:top}"
    "#chart{width:100%;height:auto;display:block}.frame{fill:var(--ground);stroke:var(--rule)}"
    ".grid{stroke:var(--grid);stroke-width:1}.tick,.unit{font-size:11px;fill:var(--fg)}"
    ".slice{fill:var(--bar)}.missing{fill:var(--missing)}.dropped{fill:var(--dropped)}"
    ".sent{fill:none;stroke-width:2}.sum{stroke:var(--sum);stroke-dasharray:6 3}"
    ".s0{stroke:var(--s0)}.s1{stroke:var(--s1)}.s2{stroke:var(--s2)}.s3{stroke:var(--s3)}"
    ".s4{stroke:var(--s4)}.stage0{fill:var(--stage0)}.stage1{fill:var(--stage1)}"
    ".stage2{fill:var(--stage2)}#series{font-size:small}"
    ".key .swatch{display:inline-block;width:1em;height:.8em;margin:0 .3em 0 1em}"
    ".swatch.slice{background:var(--bar)}.swatch.missing{background:var(--missing)}"
    ".swatch.dropped{background:var(--dropped)}.swatch.s0{background:var(--s0)}"
    ".swatch.s1{background:var(--s1)}.swatch.s2{background:var(--s2)}"
    ".swatch.s3{background:var(--s3)}.swatch.s4{background:var(--s4)}"
    ".swatch.sum{background:var(--sum)}.swatch.stage0{background:var(--stage0)}"
    ".swatch.stage1{background:var(--stage1)}.swatch.stage2{background:var(--stage2)}"
    "#headline td{font-size:1.2em}.none{font-style:italic}"
    "@media print{:root{color-scheme:light}body{margin:0;color:#000;background:#fff}"
    "#series{font-size:8pt}h2{break-after:avoid}svg,table{break-inside:avoid}}";

void Head(std::string& page, const TPageModel& m) {
    page +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        Escaped(m.Title) + ": " + Escaped(m.Verdict) + "</title>\n<style>\n" + Style +
        "\n</style>\n</head>\n<body>\n";
}

// A row of the headline: its words, and its figure named for a script.
void HeadlineRow(std::string& page, const char* name, const std::string& label,
                 const std::string& value) {
    page += "<tr><th scope=\"row\">" + label + "</th><td data-headline=\"" + name + "\">" + value +
            "</td></tr>\n";
}

// What a reader looks for first: what arrived of what was expected, the loss, the rate, the
// time it took and each criterion.
void Headline(std::string& page, const TPageModel& m) {
    const TPageModel::THeadline& h = m.Headline;
    if (!h.Shown) return;
    page += "<table id=\"headline\">\n<caption>At a glance</caption>\n";
    std::string arrived;
    AppendRate(arrived, double(h.Arrived));
    std::string expected;
    AppendRate(expected, double(h.Expected));
    HeadlineRow(page, "arrived", "arrived", arrived + " of " + expected + " expected");
    HeadlineRow(page, "loss", "lost",
                Decimal(h.Expected > 0 ? 100.0 * double(h.Missing) / double(h.Expected) : 0, 3) +
                    "% (" + Number(h.Missing) + ")");
    std::string rate;
    AppendRate(rate, h.Rate);
    HeadlineRow(page, "rate", "rate achieved", rate + " a second");
    HeadlineRow(page, "duration", "first to last arrival", Decimal(h.Seconds, 3) + " s");
    if (!h.First.empty()) HeadlineRow(page, "first", "first arrival (UTC)", Escaped(h.First));
    if (!h.Last.empty()) HeadlineRow(page, "last", "last arrival (UTC)", Escaped(h.Last));
    page += "</table>\n";
}

void Verdict(std::string& page, const TPageModel& m) {
    page += "<h1 id=\"verdict\" data-verdict=\"" + Escaped(m.Verdict) + "\">" + Escaped(m.Title) +
            ": " + Escaped(m.Verdict) + "</h1>\n";
    Headline(page, m);
    if (!m.Criteria.empty()) page += "<ul id=\"criteria\">\n";
    for (const TCriterionRecord& r : m.Criteria) {
        std::string measured;
        AppendCriterion(measured, r);
        page += std::string("<li data-criterion=\"") + NameOf(r.Criterion) + "\" data-passed=\"" +
                (r.Passed ? "true\" class=\"pass\">\u2713 " : "false\" class=\"fail\">\u2717 ") +
                Escaped(measured) + "</li>\n";
    }
    if (!m.Criteria.empty()) page += "</ul>\n";
    for (const std::string& note : m.Notes) page += "<p class=\"note\">" + Shown(note) + "</p>\n";
    page += "<table id=\"totals\">\n<caption>Totals</caption>\n";
    for (const TFigure& f : m.Totals) FigureRow(page, f);
    page += "</table>\n";
}

void Facts(std::string& page, const TPageModel& m) {
    for (std::size_t i = 0; i < m.Runs.size(); ++i) {
        page += "<h2>" + Shown(m.Runs[i].Title) + "</h2>\n<table class=\"facts\"" +
                (i == 0 ? std::string(" id=\"facts\"") : std::string()) + ">\n<caption>" +
                Shown(m.Runs[i].Title) + ": its facts</caption>\n";
        for (const TFigure& f : m.Runs[i].Figures) FigureRow(page, f);
        page += "</table>\n";
    }
}

void SeriesTable(std::string& page, const TPageModel& m) {
    const TSeriesSet& s = m.Series;
    page +=
        "<table id=\"series\">\n<caption>Every slice of the chart</caption>\n<tr><th "
        "scope=\"col\">from (s)</th><th scope=\"col\">to (s)</th><th scope=\"col\">received</th>"
        "<th scope=\"col\">received a second</th><th scope=\"col\">dropped by the system</th>"
        "<th scope=\"col\">missing</th>";
    for (const std::string& sender : m.Senders)
        page += "<th scope=\"col\">sent: " + Shown(sender) + "</th>";
    if (m.Senders.size() > 1) page += "<th scope=\"col\">sent in sum</th>";
    page += "</tr>\n";
    // whole counts that add up to the totals, each row's rounded as one
    std::vector<std::vector<long long>> rows;
    for (std::size_t r = 0; r < FirstSenderRow + m.Senders.size(); ++r)
        rows.push_back(WholeCounts(s, r));
    for (std::size_t i = 0; i < s.Slices(); ++i) {
        page += "<tr><td>" + Decimal(double(i) * s.SliceSeconds(), 3) + "</td><td>" +
                Decimal(double(i + 1) * s.SliceSeconds(), 3) + "</td><td>" +
                Number(rows[ReceivedRow][i]) + "</td><td>" +
                Whole(double(rows[ReceivedRow][i]) / s.SliceSeconds()) + "</td><td>" +
                Number(rows[DroppedRow][i]) + "</td><td>" + Number(rows[MissingRow][i]) + "</td>";
        long long sum = 0;
        for (std::size_t r = 0; r < m.Senders.size(); ++r) {
            sum += rows[FirstSenderRow + r][i];
            page += "<td>" + Number(rows[FirstSenderRow + r][i]) + "</td>";
        }
        if (m.Senders.size() > 1) page += "<td>" + Number(sum) + "</td>";
        page += "</tr>\n";
    }
    page += "</table>\n";
}

// Gives nothing for a count of 0, so callers can append the result without a test.
std::string MoreLine(long long more, const char* what) {
    return more > 0 ? "<p>and " + Number(more) + " " + what + " more</p>\n" : std::string();
}

void Names(std::string& page, const TPageModel& m) {
    page += "<h2>Missing</h2>\n";
    if (m.Missing.Rows.empty()) page += "<p class=\"none\">none</p>\n";
    page += "<ol id=\"missing\">\n";
    for (const TMissingRow& r : m.Missing.Rows)
        page += "<li data-first-line=\"" + Number(r.FirstLine) + "\" data-last-line=\"" +
                Number(r.LastLine) + "\" data-count=\"" + Number(r.Count) + "\">" +
                (r.LastLine != r.FirstLine
                     ? "lines " + Number(r.FirstLine) + "\u2013" + Number(r.LastLine)
                     : "line " + Number(r.FirstLine)) +
                " (" + Number(r.Count) + "): " + Shown(r.FirstName) +
                (r.LastLine != r.FirstLine ? " to " + Shown(r.LastName) : std::string()) +
                "</li>\n";
    page += "</ol>\n" + MoreLine(m.Missing.More, "runs");
    page += "<h2>Duplicates</h2>\n";
    if (m.Duplicates.Rows.empty()) page += "<p class=\"none\">none</p>\n";
    page += "<ol id=\"duplicates\">\n";
    for (const TDuplicateRow& r : m.Duplicates.Rows)
        page += "<li data-line=\"" + Number(r.Line) + "\">line " + Number(r.Line) + ": " +
                Shown(r.Name) + " (received " + Number(r.Received) + " times, expected " +
                Number(r.Expected) + ")</li>\n";
    page += "</ol>\n" + MoreLine(m.Duplicates.More, "addresses");
}

void Sources(std::string& page, const TPageModel& m) {
    const TSourceTally& s = m.Sources;
    if (s.Rows().empty()) return;
    page +=
        "<h2>Sources</h2>\n<table id=\"sources\">\n<caption>Datagrams by source</caption>\n<tr><th "
        "scope=\"col\">source</th><th scope=\"col\">datagrams</th></tr>\n";
    for (const TSourceTally::TRow& r : s.Rows())
        page += "<tr><td>" + Shown(r.Source) + "</td><td data-source=\"" + Escaped(r.Source) +
                "\">" + Number(r.Datagrams) + "</td></tr>\n";
    if (s.Others() > 0)
        page += "<tr><td>the sources beyond the first " + Number(long(TSourceTally::Most)) +
                "</td><td data-source=\"others\">" + Number(s.Others()) + "</td></tr>\n";
    page += "</table>\n";
}

}  // namespace

// Replaces the five characters that have a meaning in markup, both quotes included, so the result
// fits in an attribute as well as in text. Each character is looked at once, so the ampersands
// written here are not escaped again. Other bytes pass unchanged, among them those of UTF-8
// sequences. Text that is already escaped must not be passed in, or it is escaped twice.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Shown(std::string_view utf8) {
    if (PrintsAsIs(utf8)) return Escaped(utf8);
    return Escaped(Utf16ToUtf8(Printable(Utf8ToUtf16(std::string(utf8)))));
}

// Known sources are looked up before the limit is tested, so a source that has a row goes on
// counting after the table is full; only new ones then go to fOthers.
void TSourceTally::Add(const std::string& source, long long datagrams) {
    const auto it = fNames.find(source);
    if (it != fNames.end()) return void(fRows[it->second].Datagrams += datagrams);
    if (fRows.size() >= Most) return void(fOthers += datagrams);
    // The name maps to an index, which stays valid when the vector moves its rows as it grows. It
    // must be taken before push_back: with two rows present, the new one gets index 2.
    fNames.emplace(source, fRows.size());
    fRows.push_back({source, datagrams});
}

void FillHeadline(TPageModel& m, const TVerdictCounts& c,
                  std::optional<std::chrono::system_clock::time_point> firstUtc) {
    TPageModel::THeadline& h = m.Headline;
    h.Shown = true;
    h.Expected = c.Expected;
    h.Missing = c.Missing;
    h.Arrived = std::max(c.Expected - c.Missing, 0LL);
    h.Rate = c.Timed ? c.Rate : 0;
    h.Seconds = c.Timed ? std::max(c.Last - c.First, 0.0) : 0;
    if (!firstUtc || !c.Timed) return;
    const auto at = [&](double seconds) {
        std::string text;
        AppendUtc(text, *firstUtc + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        std::chrono::duration<double>(seconds)));
        return text;
    };
    h.First = at(c.First);
    h.Last = at(c.Last);
}

std::string RunPage(const TPageModel& model) {
    std::string page;
    Head(page, model);
    // what a reader looks for first, first; every figure of the chart last
    Verdict(page, model);
    Chart(page, model);
    // Without a list the sections for missing lines and duplicates are left out whole, headings
    // included.
    if (model.HasList) Names(page, model);
    Facts(page, model);
    Sources(page, model);
    page += "<h2>Every slice of the chart</h2>\n";
    SeriesTable(page, model);
    page += "</body>\n</html>\n";
    return page;
}

std::string WhyNotWritten(int error) {
    if (error == ENXIO) return "a pipe that no one reads";
    if (error == ETIMEDOUT)
        return "its reader took nothing for " + std::to_string(platform::StalledReaderMs / 1000) +
               " s";
    return std::strerror(error);
}

bool WritePage(const std::string& path, const std::string& page, std::string& why) {
    const int error = WriteWhole(path, page);
    if (error != 0) why = WhyNotWritten(error);
    return error == 0;
}

}  // namespace vesk::cli
