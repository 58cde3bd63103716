/*
 * Builds a listener's run report as one HTML string and writes text to disk through a temporary
 * file. TArrivalSeries gathers arrival counts while the run goes on. RunPage then passes one
 * growing string through Verdict, Facts, Chart and, when there is a list, Names, so the order of
 * those calls is the order on the page. A null list means a run without a verdict: the totals
 * shrink to the socket's own figures and no missing runs or duplicates are shown. WritePage hands
 * the finished text to WriteWhole and turns its errno into words.
 */
#include "Page.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Text.h"

namespace vesk::cli {

namespace {

// How many of the missing runs and of the duplicates the page names; the rest it counts.
constexpr std::size_t MostNamed = 500;
constexpr int ChartWidth = 960, ChartHeight = 240;

// Text as HTML holds it, in an element or an attribute.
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

// The ellipsis is added after escaping, and only when the shown name's Length is not zero.
std::string Name(const TExpectedList& list, const TExpectEntry& e) {
    const TShownName name = list.NameOf(e);
    return Escaped(name.Text) + (name.Length ? "\u2026" : "");
}

// A row of the totals' table: its figure's name, what it says, its value.
void Figure(std::string& page, const char* name, const char* label, const std::string& value) {
    page += "<tr><th scope=\"row\">";
    page += label;
    page += "</th><td data-figure=\"";
    page += name;
    page += "\">" + value + "</td></tr>\n";
}

// The verdict word is both shown and put in data-verdict, where the style rules in RunPage match
// "passed" and "failed" for their colours; changing a word here means changing it there. A drop
// count that is absent reads "unknown" and not 0, so that it is not taken for a run without drops.
void Verdict(std::string& page, const TListenFigures& f, const TExpectedList* list) {
    const char* verdict = !list ? "no verdict" : list->Passed() ? "passed" : "failed";
    page += std::string("<h1 id=\"verdict\" data-verdict=\"") + verdict +
            "\">vesk listen: " + verdict + "</h1>\n<table id=\"totals\">\n";
    Figure(page, "received", "received", Number(f.Received));
    Figure(page, "dropped", "dropped by the system", f.Dropped ? Number(*f.Dropped) : "unknown");
    if (f.DroppedBuffers > 0)
        Figure(page, "dropped_buffers", "coalesced buffers dropped", Number(f.DroppedBuffers));
    Figure(page, "unread", "left unread", Number(f.Unread));
    if (list) {
        Figure(page, "expected", "expected", Number(list->Expected()));
        Figure(page, "missing", "missing", Number(list->StillToCome()));
        Figure(page, "duplicates", "duplicates", Number(list->Duplicates()));
        Figure(page, "unknown", "unknown", Number(list->Unknown()));
        Figure(page, "reordered", "reordered", Number(list->Reordered()));
        Figure(page, "sources", "sources", Number(list->Sources()));
    }
    page += "</table>\n";
}

void Facts(std::string& page, const TRunFacts& facts, const TListenFigures& f) {
    page += "<h2>The run</h2>\n<table id=\"facts\">\n";
    Figure(page, "command", "command", Escaped(facts.Command));
    Figure(page, "start_utc", "began (UTC)", Escaped(f.StartUtc));
    Figure(page, "listening", "listening on", Escaped(facts.Listening));
    Figure(page, "receive_buffer", "receive buffer granted", Number(facts.ReceiveBuffer));
    Figure(page, "coalescing", "coalescing", facts.Coalescing ? "on" : "off");
    Figure(page, "charset", "character set", Escaped(facts.Charset));
    page += "</table>\n";
}

void Chart(std::string& page, const TArrivalSeries& series, const TExpectedList* list) {
    const std::vector<long long>& counts = series.Counts();
    const double slice = series.SliceSeconds();
    // The largest slice sets the scale of the bars. An empty series gives 0, as max_element would
    // return end(), which must not be dereferenced.
    const long long most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    page += "<h2>Datagrams a second</h2>\n<svg id=\"chart\" role=\"img\" viewBox=\"0 0 " +
            Number(ChartWidth) + " " + Number(ChartHeight) + "\" width=\"" + Number(ChartWidth) +
            "\" height=\"" + Number(ChartHeight) +
            "\" aria-label=\"datagrams a second over the run; the table below has each figure\">\n"
            "<rect class=\"frame\" x=\"0\" y=\"0\" width=\"" +
            Number(ChartWidth) + "\" height=\"" + Number(ChartHeight) + "\"/>\n";
    const double width = counts.empty() ? 0 : double(ChartWidth) / double(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // The tallest bar is 230 units, which leaves 10 free at the top. With a peak of 100, a
        // slice of 50 is 115 high and starts at y 125, because SVG counts y downwards. With a peak
        // of 0 all bars are flat and nothing is divided by it.
        const double height =
            most > 0 ? double(ChartHeight - 10) * double(counts[i]) / double(most) : 0;
        // A full series of 2048 slices gives each about 0.47 units; the floor of 0.5 keeps bars
        // from getting thinner, at the price of a slight overlap.
        page += "<rect class=\"slice\" data-start=\"" + Decimal(double(i) * slice, 3) +
                "\" data-count=\"" + Number(counts[i]) + "\" x=\"" + Decimal(double(i) * width, 2) +
                "\" y=\"" + Decimal(ChartHeight - height, 2) + "\" width=\"" +
                Decimal(std::max(width, 0.5), 2) + "\" height=\"" + Decimal(height, 2) + "\"/>\n";
    }
    // where the runs of missing lines fell: between the arrivals on either side of them
    const double seconds = double(counts.size()) * slice;
    std::size_t marks = 0;
    // An empty series has no length in time, and the positions below divide by it.
    if (list && seconds > 0)
        list->ForEachMissingRun([&](const TMissingRun& run) {
            // The count goes up before the other checks, so the marks are drawn from the same
            // first 500 runs that Names lists. A run without an arrival on one side has no place
            // in time and gets no mark.
            if (++marks > MostNamed || !run.Before || !run.After) return;
            // the chart counts from the first datagram, the list's arrivals from the start
            const double first = std::max(list->FirstArrival(), 0.0);
            const double from = double(run.Before->LastArrival) - first,
                         to = double(run.After->FirstArrival) - first;
            // In a series 10 seconds long, a gap from 2 to 3 seconds starts at x 192 and is 96
            // wide. The width is at least 1, which keeps a very short gap visible and also covers
            // arrivals out of order, where to lies before from.
            page += "<rect class=\"missing\" data-first-line=\"" + Number(run.First->Line) +
                    "\" x=\"" + Decimal(from / seconds * ChartWidth, 2) + "\" y=\"0\" width=\"" +
                    Decimal(std::max((to - from) / seconds * ChartWidth, 1.0), 2) + "\" height=\"" +
                    Number(ChartHeight) + "\"/>\n";
        });
    page +=
        "</svg>\n<table id=\"series\">\n<tr><th>from (s)</th><th>to (s)</th>"
        "<th>datagrams</th><th>a second</th></tr>\n";
    // The last column divides by the slice's width, which may have grown during the run: 30
    // datagrams in a slice of 0.2 seconds are 150 a second.
    for (std::size_t i = 0; i < counts.size(); ++i)
        page += "<tr><td>" + Decimal(double(i) * slice, 3) + "</td><td>" +
                Decimal(double(i + 1) * slice, 3) + "</td><td>" + Number(counts[i]) + "</td><td>" +
                Decimal(double(counts[i]) / slice, 0) + "</td></tr>\n";
    page += "</table>\n";
}

void Names(std::string& page, const TExpectedList& list) {
    page += "<h2>Missing</h2>\n<ol id=\"missing\">\n";
    std::size_t runs = 0;
    list.ForEachMissingRun([&](const TMissingRun& run) {
        // Runs past the limit are still counted, as the line after the list needs the total: 503
        // runs give 500 entries and "and 3 runs more". The duplicates below work the same way.
        if (++runs > MostNamed) return;
        page += "<li data-first-line=\"" + Number(run.First->Line) + "\" data-last-line=\"" +
                Number(run.Last->Line) + "\" data-count=\"" +
                Number(static_cast<long long>(run.Missing)) + "\">lines " +
                Number(run.First->Line) + "\u2013" + Number(run.Last->Line) + " (" +
                Number(static_cast<long long>(run.Missing)) + "): " + Name(list, *run.First) +
                (run.Lines > 1 ? " to " + Name(list, *run.Last) : "") + "</li>\n";
    });
    page += "</ol>\n";
    if (runs > MostNamed) page += "<p>and " + Number(long(runs - MostNamed)) + " runs more</p>\n";
    page += "<h2>Duplicates</h2>\n<ol id=\"duplicates\">\n";
    std::size_t doubled = 0;
    list.ForEachDuplicate([&](const TExpectEntry& e) {
        if (++doubled > MostNamed) return;
        page += "<li data-line=\"" + Number(e.Line) + "\">line " + Number(e.Line) + ": " +
                Name(list, e) + " (received " + Number(static_cast<long long>(e.Received)) +
                " times, expected " + Number(static_cast<long long>(e.Expected)) + ")</li>\n";
    });
    page += "</ol>\n";
    if (doubled > MostNamed)
        page += "<p>and " + Number(long(doubled - MostNamed)) + " addresses more</p>\n";
}

}  // namespace

// Calls may come in any order of time, since a count is added to whichever slice its time falls
// in. Negative times go to the first slice.
void TArrivalSeries::Add(double seconds, long long count) {
    auto slice = static_cast<std::size_t>(std::max(seconds, 0.0) / fSlice);
    // Slices double in width until the time fits. At 0.1 seconds a slice, 300 seconds would be
    // index 3000; one doubling makes it 1500, within the 2048 allowed.
    while (slice >= MostSlices) {
        // twice as wide: each pair of slices one
        for (std::size_t i = 0; i < fCounts.size(); ++i)
            fCounts[i / 2] = (i % 2 == 0 ? 0 : fCounts[i / 2]) + fCounts[i];
        fCounts.resize((fCounts.size() + 1) / 2);
        fSlice *= 2;
        slice = static_cast<std::size_t>(std::max(seconds, 0.0) / fSlice);
    }
    // Slices skipped since the last arrival are filled with 0, so a pause shows as a gap in the
    // chart and the index stays equal to time divided by width.
    if (fCounts.size() <= slice) fCounts.resize(slice + 1, 0);
    fCounts[slice] += count;
}

std::string RunPage(const TRunFacts& facts, const TListenFigures& figures,
                    const TArrivalSeries& series, const TExpectedList* list) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>vesk listen</title>\n<style>\n"
        "body{font-family:sans-serif;margin:2em;color:#222}"
        "h1[data-verdict=passed]{color:#1a7f37}h1[data-verdict=failed]{color:#c62828}"
        "table{border-collapse:collapse;margin:1em 0}th,td{border:1px solid #ccc;padding:2px 8px;"
        "text-align:left}.frame{fill:#fafafa;stroke:#999}.slice{fill:#3b6ea5}"
        ".missing{fill:#c62828;opacity:.35}#series{font-size:small}\n"
        "</style>\n</head>\n<body>\n";
    Verdict(page, figures, list);
    Facts(page, facts, figures);
    Chart(page, series, list);
    if (list) Names(page, *list);
    page += "</body>\n</html>\n";
    return page;
}

// Until the rename, path itself is untouched, so a failed write leaves an earlier file there as it
// was. The part file has a fixed name, so two writers to the same path at once would share it.
int WriteWhole(const std::string& path, std::string_view text) {
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closed even after a short write, to release the handle. Its result counts too, because
    // buffered bytes may reach the disk only now and fail there.
    const bool closed = file && std::fclose(file) == 0;
    if (written && closed && std::rename(part.c_str(), path.c_str()) == 0) return 0;
    // Kept before the part file is removed, as remove may change errno.
    const int error = errno;
    std::remove(part.c_str());
    return error;
}

// Sets why only on failure; on success it keeps what it held.
bool WritePage(const std::string& path, const std::string& page, std::string& why) {
    const int error = WriteWhole(path, page);
    if (error != 0) why = std::strerror(error);
    return error == 0;
}

}  // namespace vesk::cli
