#include "page/Chart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "shapes/FixedText.h"

namespace vesk::cli {

namespace {

// the plot's place in the drawing's own units; the drawing is scaled to the window's width
constexpr double Left = 76, PlotTop = 10, Width = 870, Height = 250, Foot = 40;
constexpr int Stages = 3, Senders = 5;

std::string Num(double value, int decimals) {
    std::string text;
    AppendDecimal(text, value, decimals);
    return text;
}

std::string Count(long long n) {
    std::string text;
    AppendRate(text, double(n));  // grouped in threes, as every rate and count a person reads
    return text;
}

// A step of 1, 2 or 5 times a power of ten that cuts span in about `parts`.
double NiceStep(double span, double parts) {
    if (!(span > 0)) return 1;
    const double rough = span / parts, power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) return m * power;
    return 10 * power;
}

struct TScale {
    double Most = 1, Step = 1;        // datagrams a second at the plot's top, and between ticks
    double Seconds = 1, Every = 1;    // the axis's length, and between its ticks
    double Slice = 0, SliceWide = 0;  // a slice's seconds, and its width
    // where a rate stands in the drawing, from the plot's top
    double Y(double rate) const { return PlotTop + Height - HeightOf(rate); }
    double HeightOf(double rate) const { return Height * std::min(rate, Most) / Most; }
};

TScale ScaleOf(const TPageModel& m) {
    const TSeriesSet& s = m.Series;
    double most = 0;
    for (std::size_t i = 0; i < s.Slices(); ++i) {
        double sent = 0;
        for (std::size_t r = 0; r < m.Senders.size(); ++r) sent += s.At(FirstSenderRow + r, i);
        most = std::max({most, s.At(ReceivedRow, i) + s.At(MissingRow, i), sent});
    }
    TScale scale;
    scale.Slice = s.SliceSeconds();
    most /= scale.Slice;
    scale.Step = NiceStep(most, 5);
    scale.Most = std::max(scale.Step, std::ceil(most / scale.Step) * scale.Step);
    scale.Seconds = std::max(double(s.Slices()) * scale.Slice, scale.Slice);
    scale.Every = NiceStep(scale.Seconds, 8);
    scale.SliceWide = s.Slices() ? Width / double(s.Slices()) : 0;
    return scale;
}

// "10:04:05" of a moment in seconds since 1970.
std::string ClockTime(double seconds) {
    std::string utc;
    AppendUtc(utc, std::chrono::system_clock::time_point(
                       std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::duration<double>(seconds))));
    return utc.substr(11, 8);
}

void Axes(std::string& page, const TPageModel& m, const TScale& k) {
    for (double rate = 0; rate <= k.Most * 1.000001; rate += k.Step) {
        const std::string y = Num(k.Y(rate), 2);
        page += "<line class=\"grid\" data-axis=\"y\" x1=\"" + Num(Left, 0) + "\" x2=\"" +
                Num(Left + Width, 0) + "\" y1=\"" + y + "\" y2=\"" + y +
                "\"/><text class=\"tick\" data-axis=\"y\" x=\"" + Num(Left - 6, 0) + "\" y=\"" +
                Num(k.Y(rate) + 4, 2) + "\" text-anchor=\"end\">" +
                Count(static_cast<long long>(std::llround(rate))) + "</text>\n";
    }
    for (double t = 0; t <= k.Seconds * 1.000001; t += k.Every) {
        const std::string x = Num(Left + Width * t / k.Seconds, 2);
        page += "<line class=\"grid\" data-axis=\"x\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" +
                Num(PlotTop, 0) + "\" y2=\"" + Num(PlotTop + Height, 0) +
                "\"/><text class=\"tick\" data-axis=\"x\" x=\"" + x + "\" y=\"" +
                Num(PlotTop + Height + 14, 0) + "\" text-anchor=\"middle\">" +
                Num(t, k.Every < 1 ? 1 : 0) + " s";
        if (m.OriginUtc)
            page += "<tspan x=\"" + x + "\" dy=\"13\" class=\"clock\">" +
                    ClockTime(*m.OriginUtc + t) + "</tspan>";
        page += "</text>\n";
    }
    page += "<text class=\"unit\" transform=\"rotate(-90)\" x=\"-" + Num(PlotTop + Height / 2, 0) +
            "\" y=\"14\" text-anchor=\"middle\">datagrams a second</text>\n";
}

// A slice's figures, as its title gives them on hover.
std::string SliceTitle(double from, double to, long long received, double slice, long long missing,
                       long long dropped) {
    std::string t = Num(from, 2) + "\u2013" + Num(to, 2) + " s: " + Count(received) +
                    " received (" + Count(std::llround(double(received) / slice)) + " a second)";
    if (missing > 0) t += ", " + Count(missing) + " missing";
    if (dropped > 0) t += ", " + Count(dropped) + " dropped by the system";
    return t;
}

void Bars(std::string& page, const TPageModel& m, const TScale& k) {
    const TSeriesSet& s = m.Series;
    const std::vector<long long> received = WholeCounts(s, ReceivedRow),
                                 missing = WholeCounts(s, MissingRow),
                                 dropped = WholeCounts(s, DroppedRow);
    for (std::size_t i = 0; i < s.Slices(); ++i) {
        const double from = double(i) * k.Slice, x = Left + double(i) * k.SliceWide;
        const double got = s.At(ReceivedRow, i) / k.Slice, lost = s.At(MissingRow, i) / k.Slice;
        const std::string wide = Num(std::max(k.SliceWide, 0.5), 2), left = Num(x, 2);
        // the slice's marks share its title, given once
        page += "<g class=\"at\"><title>" +
                SliceTitle(from, from + k.Slice, received[i], k.Slice, missing[i], dropped[i]) +
                "</title><rect class=\"slice\" data-start=\"" + Num(from, 3) + "\" data-count=\"" +
                std::to_string(received[i]) + "\" x=\"" + left + "\" y=\"" + Num(k.Y(got), 2) +
                "\" width=\"" + wide + "\" height=\"" + Num(k.HeightOf(got), 2) + "\"/>";
        // what went missing in the slice, on top of what came, in proportion
        if (missing[i] > 0 || lost > 0)
            page += "<rect class=\"missing\" data-start=\"" + Num(from, 3) + "\" data-count=\"" +
                    std::to_string(missing[i]) + "\" x=\"" + left + "\" y=\"" +
                    Num(k.Y(got + lost), 2) + "\" width=\"" + wide + "\" height=\"" +
                    Num(k.HeightOf(got + lost) - k.HeightOf(got), 2) + "\"/>";
        if (dropped[i] > 0)
            page += "<rect class=\"dropped\" data-start=\"" + Num(from, 3) + "\" data-count=\"" +
                    std::to_string(dropped[i]) + "\" x=\"" + left + "\" y=\"" + Num(PlotTop, 0) +
                    "\" width=\"" + Num(std::max(k.SliceWide, 2.0), 2) + "\" height=\"6\"/>";
        page += "</g>\n";
    }
}

// Where each stage lost its datagrams: a band of marks a stage along the chart's foot.
void StageMarks(std::string& page, const TPageModel& m, const TScale& k) {
    const TSeriesSet& s = m.Series;
    for (std::size_t j = 0; j < m.Stages.size(); ++j) {
        const TPageModel::TStageRow& stage = m.Stages[j];
        const std::vector<long long> lost = WholeCounts(s, stage.Row);
        const std::string y = Num(PlotTop + Height - 8 * double(j + 1), 0);
        for (std::size_t i = 0; i < s.Slices(); ++i) {
            if (s.At(stage.Row, i) <= 0) continue;
            page += "<rect class=\"lost stage" + std::to_string(j % Stages) + "\" data-stage=\"" +
                    Escaped(stage.Name) + "\" data-start=\"" + Num(double(i) * k.Slice, 3) +
                    "\" data-count=\"" + std::to_string(lost[i]) + "\" x=\"" +
                    Num(Left + double(i) * k.SliceWide, 2) + "\" y=\"" + y + "\" width=\"" +
                    Num(std::max(k.SliceWide, 1.0), 2) + "\" height=\"6\"><title>" +
                    Count(lost[i]) + " lost " + Escaped(stage.Words) + "</title></rect>\n";
        }
    }
}

// A line a sender draws (or the senders' sum, sender = Senders.size()): its rate at the middle
// of each slice; each slice's sum made once, not once a sender.
void SenderLine(std::string& page, const TPageModel& m, const TScale& k, std::size_t sender,
                const std::vector<double>& sums) {
    const TSeriesSet& s = m.Series;
    const bool sum = sender == m.Senders.size();
    page += std::string("<polyline class=\"sent ") +
            (sum ? std::string("sum") : "s" + std::to_string(sender % Senders)) +
            "\" data-sender=\"" + (sum ? std::string("sum") : Escaped(m.Senders[sender])) +
            "\" points=\"";
    for (std::size_t i = 0; i < s.Slices(); ++i) {
        const double count = sum ? sums[i] : s.At(FirstSenderRow + sender, i);
        page += Num(Left + (double(i) + 0.5) * k.SliceWide, 2) + "," +
                Num(k.Y(count / k.Slice), 2) + (i + 1 < s.Slices() ? " " : "");
    }
    page += "\"><title>sent: " + (sum ? std::string("in sum") : Shown(m.Senders[sender])) +
            "</title></polyline>\n";
}

void Key(std::string& page, const TPageModel& m) {
    page += "<p class=\"key\"><span class=\"swatch slice\"></span>received";
    for (std::size_t i = 0; i < m.Senders.size(); ++i)
        page += "<span class=\"swatch s" + std::to_string(i % Senders) +
                "\"></span>sent: " + Shown(m.Senders[i]);
    if (m.Senders.size() > 1) page += "<span class=\"swatch sum\"></span>sent in sum";
    page +=
        "<span class=\"swatch dropped\"></span>dropped by the system"
        "<span class=\"swatch missing\"></span>missing";
    for (std::size_t j = 0; j < m.Stages.size(); ++j)
        page += "<span class=\"swatch stage" + std::to_string(j % Stages) + "\"></span>lost " +
                Escaped(m.Stages[j].Words);
    page += "</p>\n";
}

}  // namespace

std::vector<long long> WholeCounts(const TSeriesSet& series, std::size_t row) {
    const std::size_t n = series.Slices();
    std::vector<long long> whole(n);
    std::vector<std::size_t> order(n);
    double sum = 0;
    long long floors = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = std::max(series.At(row, i), 0.0);
        sum += v;
        whole[i] = static_cast<long long>(std::floor(v));
        floors += whole[i];
    }
    long long left = std::llround(sum) - floors;
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return series.At(row, a) - std::floor(series.At(row, a)) >
               series.At(row, b) - std::floor(series.At(row, b));
    });
    for (std::size_t i = 0; i < n && left > 0; ++i, --left) ++whole[order[i]];
    return whole;
}

void Chart(std::string& page, const TPageModel& m) {
    const TScale k = ScaleOf(m);
    page += "<h2>Datagrams a second</h2>\n";
    if (!m.Axis.empty()) page += "<p id=\"axis\">0 s is " + Escaped(m.Axis) + "</p>\n";
    page += "<svg id=\"chart\" role=\"img\" viewBox=\"0 0 " + Num(Left + Width + 14, 0) + " " +
            Num(PlotTop + Height + Foot, 0) +
            "\" preserveAspectRatio=\"xMinYMin meet\" aria-label=\"datagrams a second over the "
            "run; the table below has each figure\">\n<rect class=\"frame\" x=\"" +
            Num(Left, 0) + "\" y=\"" + Num(PlotTop, 0) + "\" width=\"" + Num(Width, 0) +
            "\" height=\"" + Num(Height, 0) + "\"/>\n";
    Axes(page, m, k);
    Bars(page, m, k);
    StageMarks(page, m, k);
    if (m.Series.Slices() > 0 && !m.Senders.empty()) {
        std::vector<double> sums(m.Series.Slices());
        for (std::size_t i = 0; i < sums.size(); ++i)
            for (std::size_t r = 0; r < m.Senders.size(); ++r)
                sums[i] += m.Series.At(FirstSenderRow + r, i);
        for (std::size_t i = 0; i < m.Senders.size(); ++i) SenderLine(page, m, k, i, sums);
        if (m.Senders.size() > 1) SenderLine(page, m, k, m.Senders.size(), sums);
    }
    page += "</svg>\n";
    Key(page, m);
}

}  // namespace vesk::cli
