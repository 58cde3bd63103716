// What a page shows, as its makers fill it (vesk listen --report, vesk report, vesk judge):
// nothing in it grows with the datagrams.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "page/Series.h"
#include "shapes/Figures.h"
#include "shapes/Records.h"

namespace vesk::cli {

// What the page says of one run (the listener's, or a sender's).
struct TRunTable {
    std::string Title;
    std::vector<TFigure> Figures;
};

// The first rows of a list that may be long, and how many more there were.
template <class TRow>
struct TFirstRows {
    static constexpr std::size_t Most = 500;
    std::vector<TRow> Rows;
    long long More = 0;
    void Add(TRow row) {
        if (Rows.size() < Most)
            Rows.push_back(std::move(row));
        else
            ++More;
    }
};

struct TMissingRow {
    long long FirstLine = 0, LastLine = 0, Count = 0;
    std::string FirstName, LastName;  // UTF-8, as the listener names them
};
struct TDuplicateRow {
    long long Line = 0, Received = 0, Expected = 0;
    std::string Name;
};

// Datagrams by source, in a table of a bounded size; beyond it counted together.
class TSourceTally {
public:
    static constexpr std::size_t Most = 1024;
    void Add(const std::string& source, long long datagrams);
    // key: what tells the source apart, for the listener's own run, where its text is made
    // only the first time
    template <class TName>
    void Add(std::uint64_t key, long long datagrams, const TName& name) {
        if (key == fLastKey && fLast) return void(*fLast += datagrams);
        const auto it = fKeys.find(key);
        if (it != fKeys.end()) return Remember(key, fRows[it->second].Datagrams += datagrams);
        if (fRows.size() >= Most) return void(fOthers += datagrams);
        fKeys.emplace(key, fRows.size());
        fRows.push_back({name(), datagrams});
        Remember(key, fRows.back().Datagrams);
    }
    struct TRow {
        std::string Source;
        long long Datagrams = 0;
    };
    const std::vector<TRow>& Rows() const noexcept { return fRows; }
    long long Others() const noexcept { return fOthers; }

private:
    void Remember(std::uint64_t key, long long& datagrams) {
        fLastKey = key;
        fLast = &datagrams;
    }
    std::vector<TRow> fRows;
    std::unordered_map<std::uint64_t, std::size_t> fKeys;
    std::unordered_map<std::string, std::size_t> fNames;
    std::uint64_t fLastKey = 0;
    long long* fLast = nullptr;
    long long fOthers = 0;
};

// The rows of the chart's series.
enum TSeriesRow : std::size_t { ReceivedRow, DroppedRow, MissingRow, FirstSenderRow };

struct TPageModel {
    std::string Title;                   // "vesk listen", "vesk report"
    std::string Verdict = "no verdict";  // or "passed", "failed"
    std::vector<TFigure> Totals;
    std::vector<TCriterionRecord> Criteria;  // what the verdict was judged by; none for none
    std::vector<TRunTable> Runs;
    std::string Axis;                 // what the chart's 0 s is: a clock time (UTC), or an event
    std::optional<double> OriginUtc;  // the chart's 0 s on the clock, in seconds since 1970
    // the figures read first, where a verdict gives them
    struct THeadline {
        bool Shown = false;
        long long Expected = 0, Arrived = 0, Missing = 0;
        double Rate = 0, Seconds = 0;
        std::string First, Last;  // the first and last arrivals in UTC, where known
    } Headline;
    TSeriesSet Series{FirstSenderRow};
    std::vector<std::string> Senders;  // the names of the rows from FirstSenderRow
    // Where each missing datagram was lost, where the evidence tells: a row of the series a
    // stage, after the senders' rows, with its words and its name for a script.
    struct TStageRow {
        std::string Words, Name;
        std::size_t Row;
    };
    std::vector<TStageRow> Stages;
    bool HasList = false;
    TFirstRows<TMissingRow> Missing;
    TFirstRows<TDuplicateRow> Duplicates;
    TSourceTally Sources;
    std::vector<std::string> Notes;  // what the page could not show, and why
};

// Text as HTML holds it, in an element or an attribute.
std::string Escaped(std::string_view text);

// Text as HTML holds it, shown as the command line shows it: a control, format or bidi
// character and a NUL escaped (\u202E), never acted on.
std::string Shown(std::string_view utf8);

}  // namespace vesk::cli
