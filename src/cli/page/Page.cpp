#include "page/Page.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shapes/FixedText.h"

namespace vesk::cli {

namespace {

constexpr int ChartWidth = 960, ChartHeight = 260, ChartTop = 12;
// the senders' lines, one colour each, and their sum
const char* const SenderColours[] = {"#e69f00", "#009e73", "#cc79a7", "#56b4e9", "#d55e00"};
// the stages' bands: not sent, on the way, in the host or the service
const char* const StageColours[] = {"#6a1b9a", "#1565c0", "#2e7d32"};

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
            Escaped(f.Name) + "\">" + Escaped(f.Value) + "</td></tr>\n";
}

void Head(std::string& page, const TPageModel& m) {
    page +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        Escaped(m.Title) + ": " + Escaped(m.Verdict) +
        "</title>\n<style>\n"
        "body{font-family:sans-serif;margin:2em;color:#222}"
        "h1[data-verdict=passed]{color:#1a7f37}h1[data-verdict=failed]{color:#c62828}"
        "table{border-collapse:collapse;margin:1em 0}th,td{border:1px solid #ccc;padding:2px 8px;"
        "text-align:left}.frame{fill:#fafafa;stroke:#999}.slice{fill:#3b6ea5}"
        ".missing{fill:#c62828;opacity:.35}.dropped{fill:#ff6f00}.sent{fill:none;stroke-width:2}"
        ".sum{stroke:#222;stroke-dasharray:6 3}.axis{font-size:11px;fill:#555}"
        "#series{font-size:small}.key span{display:inline-block;width:1em;height:.8em;"
        "margin:0 .3em 0 1em}\n"
        "</style>\n</head>\n<body>\n";
}

void Verdict(std::string& page, const TPageModel& m) {
    page += "<h1 id=\"verdict\" data-verdict=\"" + Escaped(m.Verdict) + "\">" + Escaped(m.Title) +
            ": " + Escaped(m.Verdict) + "</h1>\n<table id=\"totals\">\n";
    for (const TFigure& f : m.Totals) FigureRow(page, f);
    page += "</table>\n";
    if (!m.Criteria.empty()) page += "<ul id=\"criteria\">\n";
    for (const TCriterionRecord& r : m.Criteria) {
        std::string measured;
        AppendCriterion(measured, r);
        page += std::string("<li data-criterion=\"") + NameOf(r.Criterion) + "\" data-passed=\"" +
                (r.Passed ? "true\">\u2713 " : "false\">\u2717 ") + Escaped(measured) + "</li>\n";
    }
    if (!m.Criteria.empty()) page += "</ul>\n";
    for (const std::string& note : m.Notes) page += "<p class=\"note\">" + Escaped(note) + "</p>\n";
}

void Facts(std::string& page, const TPageModel& m) {
    for (std::size_t i = 0; i < m.Runs.size(); ++i) {
        page += "<h2>" + Escaped(m.Runs[i].Title) + "</h2>\n<table class=\"facts\"" +
                (i == 0 ? std::string(" id=\"facts\"") : std::string()) + ">\n";
        for (const TFigure& f : m.Runs[i].Figures) FigureRow(page, f);
        page += "</table>\n";
    }
}

// The chart's scale: the highest figure a second of any slice, received or sent in sum.
double HighestRate(const TPageModel& m) {
    const TSeriesSet& s = m.Series;
    double most = 0;
    for (std::size_t i = 0; i < s.Slices(); ++i) {
        double sent = 0;
        for (std::size_t r = 0; r < m.Senders.size(); ++r) sent += s.At(FirstSenderRow + r, i);
        most = std::max({most, s.At(ReceivedRow, i), sent});
    }
    return most / s.SliceSeconds();
}

// How high a rate stands on the chart.
double HeightOf(double rate, double most) {
    return most > 0 ? double(ChartHeight - ChartTop) * rate / most : 0;
}

std::string Y(double rate, double most) { return Decimal(ChartHeight - HeightOf(rate, most), 2); }

void Bars(std::string& page, const TPageModel& m, double most) {
    const TSeriesSet& s = m.Series;
    const double width = s.Slices() ? double(ChartWidth) / double(s.Slices()) : 0;
    for (std::size_t i = 0; i < s.Slices(); ++i) {
        const double count = s.At(ReceivedRow, i), rate = count / s.SliceSeconds();
        const double height = HeightOf(rate, most);
        page += "<rect class=\"slice\" data-start=\"" + Decimal(double(i) * s.SliceSeconds(), 3) +
                "\" data-count=\"" + Whole(count) + "\" x=\"" + Decimal(double(i) * width, 2) +
                "\" y=\"" + Decimal(ChartHeight - height, 2) + "\" width=\"" +
                Decimal(std::max(width, 0.5), 2) + "\" height=\"" + Decimal(height, 2) + "\"/>\n";
        if (const double dropped = s.At(DroppedRow, i); dropped > 0)
            page += "<rect class=\"dropped\" data-start=\"" +
                    Decimal(double(i) * s.SliceSeconds(), 3) + "\" data-count=\"" + Whole(dropped) +
                    "\" x=\"" + Decimal(double(i) * width, 2) + "\" y=\"0\" width=\"" +
                    Decimal(std::max(width, 2.0), 2) +
                    "\" height=\"8\"><title>dropped by the system</title></rect>\n";
    }
}

// Where lines went missing: each stretch of slices with missing lines in it, one mark.
void MissingMarks(std::string& page, const TSeriesSet& s) {
    const double width = s.Slices() ? double(ChartWidth) / double(s.Slices()) : 0;
    for (std::size_t i = 0; i < s.Slices();) {
        if (s.At(MissingRow, i) <= 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        double count = 0;
        for (; end < s.Slices() && s.At(MissingRow, end) > 0; ++end) count += s.At(MissingRow, end);
        page += "<rect class=\"missing\" data-from=\"" + Decimal(double(i) * s.SliceSeconds(), 3) +
                "\" data-to=\"" + Decimal(double(end) * s.SliceSeconds(), 3) + "\" data-count=\"" +
                Whole(count) + "\" x=\"" + Decimal(double(i) * width, 2) + "\" y=\"0\" width=\"" +
                Decimal(std::max(double(end - i) * width, 1.0), 2) + "\" height=\"" +
                Number(ChartHeight) + "\"><title>missing</title></rect>\n";
        i = end;
    }
}

// Where each stage lost its datagrams: a band of marks a stage along the chart's foot.
void StageMarks(std::string& page, const TPageModel& m) {
    const TSeriesSet& s = m.Series;
    const double width = s.Slices() ? double(ChartWidth) / double(s.Slices()) : 0;
    for (std::size_t k = 0; k < m.Stages.size(); ++k) {
        const TPageModel::TStageRow& stage = m.Stages[k];
        const std::string y = Number(ChartHeight - 10 * int(k + 1));
        for (std::size_t i = 0; i < s.Slices(); ++i) {
            const double lost = s.At(stage.Row, i);
            if (lost <= 0) continue;
            page +=
                "<rect class=\"lost\" data-stage=\"" + Escaped(stage.Name) + "\" data-start=\"" +
                Decimal(double(i) * s.SliceSeconds(), 3) + "\" data-count=\"" + Decimal(lost, 3) +
                "\" x=\"" + Decimal(double(i) * width, 2) + "\" y=\"" + y + "\" width=\"" +
                Decimal(std::max(width, 1.0), 2) + "\" height=\"8\" fill=\"" + StageColours[k % 3] +
                "\"><title>lost " + Escaped(stage.Words) + "</title></rect>\n";
        }
    }
}

// A line a sender (or the senders' sum) draws: its rate at the middle of each slice.
void SenderLine(std::string& page, const TPageModel& m, double most, std::size_t sender) {
    const TSeriesSet& s = m.Series;
    const bool sum = sender == m.Senders.size();
    const double width = double(ChartWidth) / double(std::max<std::size_t>(s.Slices(), 1));
    page += std::string("<polyline class=\"sent") + (sum ? " sum" : "") + "\" data-sender=\"" +
            (sum ? std::string("sum") : Escaped(m.Senders[sender])) + "\"" +
            (sum ? std::string() : std::string(" stroke=\"") + SenderColours[sender % 5] + "\"") +
            " points=\"";
    for (std::size_t i = 0; i < s.Slices(); ++i) {
        double count = 0;
        for (std::size_t r = 0; r < m.Senders.size(); ++r)
            if (sum || r == sender) count += s.At(FirstSenderRow + r, i);
        page += Decimal((double(i) + 0.5) * width, 2) + "," + Y(count / s.SliceSeconds(), most) +
                (i + 1 < s.Slices() ? " " : "");
    }
    page += "\"/>\n";
}

void Key(std::string& page, const TPageModel& m) {
    page += "<p class=\"key\"><span style=\"background:#3b6ea5\"></span>received";
    for (std::size_t i = 0; i < m.Senders.size(); ++i)
        page += std::string("<span style=\"background:") + SenderColours[i % 5] + "\"></span>" +
                Escaped(m.Senders[i]);
    if (m.Senders.size() > 1) page += "<span style=\"background:#222\"></span>sent in sum";
    page +=
        "<span style=\"background:#ff6f00\"></span>dropped by the system"
        "<span style=\"background:#c62828;opacity:.35\"></span>missing lines";
    for (std::size_t k = 0; k < m.Stages.size(); ++k)
        page += std::string("<span style=\"background:") + StageColours[k % 3] + "\"></span>lost " +
                Escaped(m.Stages[k].Words);
    page += "</p>\n";
}

void Chart(std::string& page, const TPageModel& m) {
    const double most = HighestRate(m);
    const double seconds = double(m.Series.Slices()) * m.Series.SliceSeconds();
    page += "<h2>Datagrams a second</h2>\n";
    if (!m.Axis.empty()) page += "<p id=\"axis\">0 s is " + Escaped(m.Axis) + "</p>\n";
    page += "<svg id=\"chart\" role=\"img\" viewBox=\"0 -14 " + Number(ChartWidth) + " " +
            Number(ChartHeight + 28) + "\" width=\"" + Number(ChartWidth) + "\" height=\"" +
            Number(ChartHeight + 28) +
            "\" aria-label=\"datagrams a second over the run; the table below has each figure\">\n"
            "<rect class=\"frame\" x=\"0\" y=\"0\" width=\"" +
            Number(ChartWidth) + "\" height=\"" + Number(ChartHeight) + "\"/>\n";
    Bars(page, m, most);
    MissingMarks(page, m.Series);
    StageMarks(page, m);
    if (m.Series.Slices() > 0) {
        for (std::size_t i = 0; i < m.Senders.size(); ++i) SenderLine(page, m, most, i);
        if (m.Senders.size() > 1) SenderLine(page, m, most, m.Senders.size());
    }
    page += "<text class=\"axis\" x=\"2\" y=\"-3\">" + Whole(most) +
            " a second</text>\n<text class=\"axis\" x=\"0\" y=\"" + Number(ChartHeight + 12) +
            "\">0 s</text>\n<text class=\"axis\" x=\"" + Number(ChartWidth) + "\" y=\"" +
            Number(ChartHeight + 12) + "\" text-anchor=\"end\">" + Decimal(seconds, 1) +
            " s</text>\n</svg>\n";
    Key(page, m);
}

void SeriesTable(std::string& page, const TPageModel& m) {
    const TSeriesSet& s = m.Series;
    page +=
        "<table id=\"series\">\n<tr><th>from (s)</th><th>to (s)</th><th>received</th>"
        "<th>received a second</th><th>dropped by the system</th><th>missing</th>";
    for (const std::string& sender : m.Senders) page += "<th>sent: " + Escaped(sender) + "</th>";
    if (m.Senders.size() > 1) page += "<th>sent in sum</th>";
    page += "</tr>\n";
    for (std::size_t i = 0; i < s.Slices(); ++i) {
        page += "<tr><td>" + Decimal(double(i) * s.SliceSeconds(), 3) + "</td><td>" +
                Decimal(double(i + 1) * s.SliceSeconds(), 3) + "</td><td>" +
                Whole(s.At(ReceivedRow, i)) + "</td><td>" +
                Whole(s.At(ReceivedRow, i) / s.SliceSeconds()) + "</td><td>" +
                Whole(s.At(DroppedRow, i)) + "</td><td>" + Whole(s.At(MissingRow, i)) + "</td>";
        double sum = 0;
        for (std::size_t r = 0; r < m.Senders.size(); ++r) {
            sum += s.At(FirstSenderRow + r, i);
            page += "<td>" + Whole(s.At(FirstSenderRow + r, i)) + "</td>";
        }
        if (m.Senders.size() > 1) page += "<td>" + Whole(sum) + "</td>";
        page += "</tr>\n";
    }
    page += "</table>\n";
}

std::string MoreLine(long long more, const char* what) {
    return more > 0 ? "<p>and " + Number(more) + " " + what + " more</p>\n" : std::string();
}

void Names(std::string& page, const TPageModel& m) {
    page += "<h2>Missing</h2>\n<ol id=\"missing\">\n";
    for (const TMissingRow& r : m.Missing.Rows)
        page += "<li data-first-line=\"" + Number(r.FirstLine) + "\" data-last-line=\"" +
                Number(r.LastLine) + "\" data-count=\"" + Number(r.Count) + "\">" +
                (r.LastLine != r.FirstLine
                     ? "lines " + Number(r.FirstLine) + "\u2013" + Number(r.LastLine)
                     : "line " + Number(r.FirstLine)) +
                " (" + Number(r.Count) + "): " + Escaped(r.FirstName) +
                (r.LastLine != r.FirstLine ? " to " + Escaped(r.LastName) : std::string()) +
                "</li>\n";
    page += "</ol>\n" + MoreLine(m.Missing.More, "runs");
    page += "<h2>Duplicates</h2>\n<ol id=\"duplicates\">\n";
    for (const TDuplicateRow& r : m.Duplicates.Rows)
        page += "<li data-line=\"" + Number(r.Line) + "\">line " + Number(r.Line) + ": " +
                Escaped(r.Name) + " (received " + Number(r.Received) + " times, expected " +
                Number(r.Expected) + ")</li>\n";
    page += "</ol>\n" + MoreLine(m.Duplicates.More, "addresses");
}

void Sources(std::string& page, const TPageModel& m) {
    const TSourceTally& s = m.Sources;
    if (s.Rows().empty()) return;
    page +=
        "<h2>Sources</h2>\n<table id=\"sources\">\n<tr><th>source</th><th>datagrams</th></tr>\n";
    for (const TSourceTally::TRow& r : s.Rows())
        page += "<tr><td>" + Escaped(r.Source) + "</td><td data-source=\"" + Escaped(r.Source) +
                "\">" + Number(r.Datagrams) + "</td></tr>\n";
    if (s.Others() > 0)
        page += "<tr><td>the sources beyond the first " + Number(long(TSourceTally::Most)) +
                "</td><td data-source=\"others\">" + Number(s.Others()) + "</td></tr>\n";
    page += "</table>\n";
}

}  // namespace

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

void TSourceTally::Add(const std::string& source, long long datagrams) {
    const auto it = fNames.find(source);
    if (it != fNames.end()) return void(fRows[it->second].Datagrams += datagrams);
    if (fRows.size() >= Most) return void(fOthers += datagrams);
    fNames.emplace(source, fRows.size());
    fRows.push_back({source, datagrams});
}

std::string RunPage(const TPageModel& model) {
    std::string page;
    Head(page, model);
    // what a reader looks for first, first; every figure of the chart last
    Verdict(page, model);
    Chart(page, model);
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
