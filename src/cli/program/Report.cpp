#include "program/Report.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "console/Output.h"
#include "input/ListFile.h"
#include "page/Junit.h"
#include "page/Page.h"
#include "page/Saved.h"
#include "shapes/JsonReader.h"
#include "shapes/CommandNames.h"
#include "shapes/ExitCodes.h"
#include "texts/Utf.h"

namespace vesk::cli {

namespace {

constexpr const char* Name = Prefix(TCommand::Report);
constexpr std::size_t ChunkBytes = 1 << 20;
// a line of vesk's is at most some tens of kilobytes; one longer than this is no line of its
constexpr std::size_t LongestLine = 16 << 20;

// Standard input, as a file is read.
class TStandardInputFile final : public TListFile {
public:
    long long Read(char* into, std::size_t size, std::string& why) override {
        const std::size_t n = std::fread(into, 1, size, stdin);
        if (n == 0 && std::ferror(stdin)) {
            why = std::strerror(errno);
            return -1;
        }
        return static_cast<long long>(n);
    }
    // read once, as it comes
    bool Rewind(std::string& why) override {
        why = "standard input is read once";
        return false;
    }
    bool Unchanged(std::string&) override { return true; }
};

// Every line of one file into the runs; false with the line's failure said.
bool ReadFile(const std::string& path, const std::string& shown, TSavedRuns& runs,
              const TTextSets& texts) {
    std::string why;
    std::unique_ptr<TListFile> file;
    if (path == "-")
        file = std::make_unique<TStandardInputFile>();
    else
        file = OpenListFile(path, why);
    const auto fail = [&](const std::string& where) {
        Say(stderr, Utf8ToUtf16(std::string(Name) + ": " + shown + where + ": " + why + "\n"),
            texts.CodePage);
        return false;
    };
    if (!file) return fail("");
    std::string chunk(ChunkBytes, '\0'), line;
    long long number = 0;
    // ":12", the line's number, where a line failed
    const auto at = [&] {
        std::string where = ":";
        where += std::to_string(number + 1);
        return where;
    };
    for (;;) {
        const long long n = file->Read(chunk.data(), chunk.size(), why);
        if (n < 0) return fail("");
        if (n == 0) break;
        std::string_view rest(chunk.data(), static_cast<std::size_t>(n));
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
            line.append(rest.substr(0, end));
            rest.remove_prefix(end + 1);
            // a line that ends within the piece is held to the bound as one that goes on past it
            if (line.size() > LongestLine) {
                why = "a line too long to be one of vesk's";
                return fail(at());
            }
            if (!runs.Line(shown, line, why)) return fail(at());
            ++number;
            line.clear();
        }
        line.append(rest);
        if (line.size() > LongestLine) {
            why = "a line too long to be one of vesk's";
            return fail(at());
        }
    }
    // a run stopped while it wrote its last line leaves it cut short: said, and left out
    if (!line.empty() && !runs.Line(shown, line, why)) {
        if (!line.starts_with("{") || TJsonReader::Object(line)) return fail(at());
        runs.Note(shown + at() +
                  ": the last line is cut short (a run stopped while writing it): "
                  "left out");
        Say(stderr,
            Utf8ToUtf16(std::string(Name) + ": " + shown + at() +
                        ": the last line is cut short; left out\n"),
            texts.CodePage);
    }
    return true;
}

// The page's file is one of those read: writing it would lose what it is made of.
bool OutputIsRead(const TReportOptions& options, const TTextSets& texts) {
    std::error_code failed;
    for (const std::string& path : options.Files) {
        if (path == "-" || !std::filesystem::equivalent(options.Output, path, failed)) continue;
        Say(stderr,
            Utf8ToUtf16(std::string(Name) + ": --output " +
                        Utf16ToUtf8(texts.Arguments.FromAnsi(options.Output)) +
                        " is one of the files it reads; nothing was written\n"),
            texts.CodePage);
        return true;
    }
    return false;
}

// A file given twice (a pattern that picked it up twice) would count its run twice.
bool GivenTwice(const TReportOptions& options, const TTextSets& texts) {
    std::set<std::filesystem::path> seen;
    for (const std::string& path : options.Files) {
        if (path == "-") continue;
        std::error_code failed;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
        if (failed || seen.insert(canonical).second) continue;
        Say(stderr,
            Utf8ToUtf16(std::string(Name) + ": " + Utf16ToUtf8(texts.Arguments.FromAnsi(path)) +
                        " is given twice; nothing was written\n"),
            texts.CodePage);
        return true;
    }
    return false;
}

// The saved verdict judged by the criteria given, or by those it was judged by when it ran: the
// page's verdict and the status are theirs, and each is said where any was given. False, said,
// where criteria were given and no verdict was saved, or the JUnit file could not be written.
bool JudgeSaved(const TReportOptions& options, const TSavedRuns& runs, TPageModel& model,
                int& status, const TTextSets& texts) {
    TCriteria criteria = options.Criteria;
    if (!criteria.Given())
        for (const TCriterionRecord& r : runs.SavedCriteria()) criteria.Take(r);
    const std::optional<TListenerTotalsRecord> totals = runs.ListenerTotals();
    if (!totals) {
        if (!options.Criteria.Given() && options.Criteria.Junit.empty()) return true;
        Say(stderr,
            Ascii(std::string(Name) +
                  ": no listener's verdict in the lines given, to judge by its criteria\n"),
            texts.CodePage);
        return false;
    }
    FillHeadline(model, *totals->Counts, totals->FirstUtc);
    // lines that name more or fewer missing than the totals count cannot both be the run's
    if (const std::optional<double> named = runs.MissingNamed();
        named && *named != double(totals->Counts->Missing)) {
        const std::string why =
            "the listener's missing lines name " + std::to_string(WholeOf(*named)) +
            " datagrams and its totals count " + std::to_string(totals->Counts->Missing) +
            " missing: the lines contradict each other";
        model.Verdict = "contradicted";
        model.Notes.insert(model.Notes.begin(), why);
        Say(stderr, Ascii(std::string(Name) + ": " + why + "\n"), texts.CodePage);
        status = ExitFailed;
        return true;
    }
    const TCriteriaResults results = JudgeCriteria(criteria, *totals->Counts, totals->Received);
    model.Verdict = results.Passed() ? "passed" : "failed";
    if (criteria.Given()) {
        model.Criteria.assign(results.begin(), results.end());
        std::string lines;
        SayCriteria(lines, Name, results, TCriteriaMarks::For(texts.CodePage));
        SayUtf8(stderr, lines);
    }
    if (!results.Passed()) status = ExitCriteria;
    std::string why;
    const auto start = std::chrono::system_clock::time_point(totals->StartUtc);
    const double seconds = totals->Counts->Timed ? totals->Counts->Last : 0;
    if (options.Criteria.Junit.empty() ||
        WriteJunit(options.Criteria.Junit, Name, {results.begin(), results.end()}, seconds, start,
                   why))
        return true;
    Say(stderr,
        Utf8ToUtf16(std::string(Name) + ": --junit " +
                    Utf16ToUtf8(texts.Arguments.FromAnsi(options.Criteria.Junit)) + ": " + why +
                    "\n"),
        texts.CodePage);
    return false;
}

}  // namespace

int Report(const TReportOptions& options, const TTextSets& texts) {
    if (!options.Output.empty() && OutputIsRead(options, texts)) return ExitUsage;
    if (GivenTwice(options, texts)) return ExitUsage;
    TSavedRuns runs;
    for (const std::string& path : options.Files) {
        const std::string shown =
            path == "-" ? "standard input" : Utf16ToUtf8(texts.Arguments.FromAnsi(path));
        if (!ReadFile(path, shown, runs, texts)) return ExitFailed;
    }
    TPageModel model = runs.Model();
    int status = ExitOk;
    if (!JudgeSaved(options, runs, model, status, texts)) return ExitFailed;
    const std::string page = RunPage(model);
    if (options.Output.empty()) {
        SayCounted(stdout, page);
        return status;
    }
    std::string why;
    if (!WritePage(options.Output, page, why)) {
        Say(stderr,
            Utf8ToUtf16(std::string(Name) + ": " +
                        Utf16ToUtf8(texts.Arguments.FromAnsi(options.Output)) + ": " + why + "\n"),
            texts.CodePage);
        return ExitFailed;
    }
    Say(stderr,
        Utf8ToUtf16(std::string(Name) + ": " + model.Verdict + "; the page is " +
                    Utf16ToUtf8(texts.Arguments.FromAnsi(options.Output)) + "\n"),
        texts.CodePage);
    return status;
}

}  // namespace vesk::cli
