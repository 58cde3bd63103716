#include "program/OptionValues.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <tuple>
#include <utility>

#include "console/Output.h"
#include "input/Addresses.h"
#include "shapes/Shapes.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"

namespace vesk::cli {

void TComplaints::operator()(const std::string& line, const std::string& given) const {
    std::u16string text;
    std::size_t from = 0;
    for (std::size_t at; (at = line.find("%s", from)) != std::string::npos; from = at + 2)
        text += Ascii(line.substr(from, at - from)) + Printable(fTexts.Arguments.FromAnsi(given));
    Say(stderr, text + Ascii(line.substr(from)) + u"\n", fTexts.CodePage);
}

void TGiven::AddOptions(CLI::App* parser, TCommand command) {
    for (std::size_t i = 0; i < OptionTable().size(); ++i) {
        const TOptionRow& row = OptionTable()[i];
        if (!row.For(command)) continue;
        if (row.Kind == TValueKind::Flag) {
            parser->add_flag(row.Names, fFlags[i], row.Help);
            continue;
        }
        if (row.Kind == TValueKind::Addresses || row.Kind == TValueKind::Files) {
            parser->add_option(row.Names, fLists[i], row.Help)->required();
            continue;
        }
        CLI::Option* option = parser->add_option(row.Names, fTexts[i], row.Help);
        option->type_name(row.Value);
        if (!row.Default.empty()) option->capture_default_str();
        // an empty name would mean no list, or no file, where one was asked for
        if (row.Kind == TValueKind::File)
            option->each([this, i](const std::string&) { fFilesGiven.push_back(i); });
        if (row.Kind == TValueKind::Limit)
            option->each([this, i](const std::string&) { fLimitsGiven.push_back(i); });
    }
}

namespace {

// An option's number, in its row's range, or a line saying why not.
template <typename T>
std::optional<T> NumberOption(const TComplaints& complain, TCommand command, const TOptionRow& row,
                              const std::string& text) {
    const std::string named = std::string(Prefix(command)) + ": " + row.LongName();
    TNumberFault fault = TNumberFault::None;
    T value{};
    if (row.Kind == TValueKind::Whole) {
        long long read = 0;
        fault = ReadWholeNumber(text, row.ZeroMeans ? 0 : row.WholeLeast(), row.WholeMost(), read);
        if (fault == TNumberFault::None && read != 0 && read < row.WholeLeast())
            fault = TNumberFault::OutOfRange;
        value = static_cast<T>(read);
    } else {
        double read = 0;
        fault = ReadRealNumber(text, row.ZeroMeans ? 0 : row.Least, row.Most, read);
        if (fault == TNumberFault::None && read != 0 && read < row.Least)
            fault = TNumberFault::OutOfRange;
        value = static_cast<T>(read);
    }
    switch (fault) {
        case TNumberFault::None: return value;
        case TNumberFault::NotANumber: complain(named + " \"%s\" is not a number", text); break;
        case TNumberFault::NotWhole: complain(named + " %s is not a whole number", text); break;
        case TNumberFault::OutOfRange:
            complain(named + " %s is out of range: " + row.RangeText(), text);
            break;
    }
    return std::nullopt;
}

// An option's text as a field text; one that is no text in its character set is refused.
std::optional<std::u16string> ReadText(const TComplaints& complain, TCommand command,
                                       const std::string& option, const std::string& given) {
    std::u16string text;
    if (complain.Texts().Arguments.FromAnsi(given, text)) return text;
    complain(std::string(Prefix(command)) + ": " + option + " is " +
             Unreadable(complain.Texts().Arguments.Charset()) + "; nothing was sent");
    return std::nullopt;
}

// The listener's address, read by the host field's rules: LOCALHOST, or a literal IPv4 address.
std::optional<TIPv4> ReadBindAddress(const TComplaints& complain, const std::string& text) {
    const std::u16string wide = complain.Texts().Arguments.FromAnsi(text);
    if (const auto literal = TryReadLiteralHost(Trim(wide))) return *literal;
    complain(std::string(Prefix(TCommand::Listen)) +
                 ": --bind \"%s\" is not an IPv4 address or localhost",
             text);
    return std::nullopt;
}

// A criterion's limit, given: a count or a percentage.
std::optional<TLimit> LimitOption(const TComplaints& complain, TCommand command,
                                  const TOptionRow& row, const std::string& text) {
    const std::string named = std::string(Prefix(command)) + ": " + row.LongName();
    TLimit limit{true};
    switch (ReadLimit(text, limit.Value, limit.Percent)) {
        case TNumberFault::None: return limit;
        case TNumberFault::NotANumber:
            complain(named + " \"%s\" is neither a count nor a percentage (0.1%)", text);
            break;
        case TNumberFault::NotWhole:
            complain(named + " %s is not a whole number (a percentage ends in %)", text);
            break;
        case TNumberFault::OutOfRange:
            complain(named + " %s is out of range: a count from 0, or 0% to 100%", text);
            break;
    }
    return std::nullopt;
}

// The options of the part of the command line a field is in.
template <typename TPart>
TPart& PartOf(TCommandLine& line) {
    if constexpr (std::is_same_v<TPart, TCriteria>)
        return line.Command == TCommand::Listen  ? line.Listening.Criteria
               : line.Command == TCommand::Judge ? line.Judging.Criteria
                                                 : line.Report.Criteria;
    else if constexpr (std::is_same_v<TPart, TSendOptions>)
        return line.Sending;
    else if constexpr (std::is_same_v<TPart, TListenOptions>)
        return line.Listening;
    else if constexpr (std::is_same_v<TPart, TReportOptions>)
        return line.Report;
    else if constexpr (std::is_same_v<TPart, TJudgeOptions>)
        return line.Judging;
    else
        return line;
}

// One row's value, as given or its default, read into its field by the field's type; false
// with a line saying why where it cannot be.
bool ReadRow(const TComplaints& complain, TCommand command, const TGiven& given, std::size_t at,
             TCommandLine& line) {
    const TOptionRow& row = OptionTable()[at];
    return std::visit(
        [&]<typename TPart, typename T>(T TPart::*field) {
            T& value = PartOf<TPart>(line).*field;
            if constexpr (std::is_same_v<T, bool>) {
                value = given.Flag(at);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                value = given.List(at);
            } else if constexpr (std::is_same_v<T, std::string>) {
                value = given.Text(at);
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                const auto text = ReadText(complain, command, row.LongName(), given.Text(at));
                if (!text) return false;
                value = *text;
            } else if constexpr (std::is_same_v<T, TLimit>) {
                if (!given.LimitGiven(at)) return true;
                const auto limit = LimitOption(complain, command, row, given.Text(at));
                if (!limit) return false;
                value = *limit;
            } else if constexpr (std::is_same_v<T, TIPv4>) {
                const auto address = ReadBindAddress(complain, given.Text(at));
                if (!address) return false;
                value = *address;
            } else {
                const auto number = NumberOption<T>(complain, command, row, given.Text(at));
                if (!number) return false;
                value = *number;
            }
            return true;
        },
        row.Field);
}

// Each file option given names a file: an empty name would mean none where one was asked for.
bool FilesNamed(const TComplaints& complain, TCommand command, const TGiven& given) {
    bool named = true;
    for (const std::size_t file : given.FilesGiven()) {
        if (!given.Text(file).empty()) continue;
        complain(std::string(Prefix(command)) + ": " + OptionTable()[file].LongName() +
                 " names no file");
        named = false;
    }
    return named;
}

std::string NameOf(const TOptionField& field) { return OptionOf(field).LongName(); }

// The options that say what the senders sent, each of which goes with --expect, and the two
// that judge rounds as they come, which go with neither of the others: listen's and judge's.
template <class TOptions>
bool SentAgrees(const TComplaints& complain, TCommand command, const TOptions& o) {
    const bool counted = o.SentCount > 0, repeated = o.Repeat != 1, rounds = o.Rounds,
               senders = !o.Senders.empty();
    const std::string said = std::string(Prefix(command)) + ": ";
    for (const auto& [field, set] : {std::pair<TOptionField, bool>{&TOptions::SentCount, counted},
                                     {&TOptions::Repeat, repeated},
                                     {&TOptions::Rounds, rounds},
                                     {&TOptions::Senders, senders}})
        if (set && o.Expect.empty()) {
            complain(said + NameOf(field) + " goes with " + NameOf(&TOptions::Expect));
            return false;
        }
    for (const auto& [field, set] :
         {std::pair<TOptionField, bool>{&TOptions::Rounds, rounds}, {&TOptions::Senders, senders}})
        if (set && (counted || repeated)) {
            complain(said + NameOf(field) + " goes with neither " + NameOf(&TOptions::SentCount) +
                     " nor " + NameOf(&TOptions::Repeat));
            return false;
        }
    return true;
}

// listen's criteria judge the verdict on its list.
bool CriteriaAgree(const TComplaints& complain, const TListenOptions& o) {
    if (!o.Expect.empty()) return true;
    const TCriteria& c = o.Criteria;
    for (const auto& [field, set] :
         {std::pair<TOptionField, bool>{&TCriteria::Missing, c.Missing.Given},
          {&TCriteria::Duplicates, c.Duplicates.Given},
          {&TCriteria::Unknown, c.Unknown.Given},
          {&TCriteria::Reordered, c.Reordered.Given},
          {&TCriteria::MinRate, c.MinRate > 0},
          {&TCriteria::Junit, !c.Junit.empty()}})
        if (set) {
            complain(std::string(Prefix(TCommand::Listen)) + ": " + NameOf(field) + " goes with " +
                     NameOf(&TListenOptions::Expect));
            return false;
        }
    return true;
}

// judge: a list, and one piece of evidence, with the options that go with its kind.
bool JudgingAgrees(const TComplaints& complain, const TJudgeOptions& o) {
    const std::string said = std::string(Prefix(TCommand::Judge)) + ": ";
    if (o.Expect.empty()) {
        complain(said + "give the list the senders used with " + NameOf(&TJudgeOptions::Expect));
        return false;
    }
    if (o.Capture.empty() && o.Watch.empty() && o.Log.empty()) {
        complain(said + "give the evidence: " + NameOf(&TJudgeOptions::Capture) + " FILE or " +
                 NameOf(&TJudgeOptions::Watch) + " INTERFACE, " + NameOf(&TJudgeOptions::Log) +
                 " FILE, or both");
        return false;
    }
    if (!o.Capture.empty() && !o.Watch.empty()) {
        complain(said + NameOf(&TJudgeOptions::Watch) + " goes in place of " +
                 NameOf(&TJudgeOptions::Capture));
        return false;
    }
    if ((o.Quiet > 0 || !o.Ready.empty()) && o.Watch.empty()) {
        complain(said +
                 NameOf(o.Quiet > 0 ? TOptionField(&TJudgeOptions::Quiet)
                                    : TOptionField(&TJudgeOptions::Ready)) +
                 " goes with " + NameOf(&TJudgeOptions::Watch));
        return false;
    }
    for (const auto& [field, set, with] :
         {std::tuple<TOptionField, bool, TOptionField>{&TJudgeOptions::DigestField,
                                                       !o.DigestField.empty(), &TJudgeOptions::Log},
          {&TJudgeOptions::TimeField, !o.TimeField.empty(), &TJudgeOptions::DigestField}})
        if (set && (o.*std::get<std::string TJudgeOptions::*>(with)).empty()) {
            complain(said + NameOf(field) + " goes with " + NameOf(with));
            return false;
        }
    return SentAgrees(complain, TCommand::Judge, o);
}

}  // namespace

bool ReadCommand(const TComplaints& complain, TCommand command, const TGiven& given,
                 TCommandLine& line) {
    bool read = true;
    for (std::size_t at = 0; at < OptionTable().size(); ++at)
        if (OptionTable()[at].For(command))
            read = ReadRow(complain, command, given, at, line) && read;
    if (command == TCommand::Listen &&
        !(SentAgrees(complain, command, line.Listening) && CriteriaAgree(complain, line.Listening)))
        return false;
    if (command == TCommand::Judge && !JudgingAgrees(complain, line.Judging)) return false;
    return FilesNamed(complain, command, given) && read;
}

}  // namespace vesk::cli
