// Every option of every command, once: its names, its help, what its value is, the range of a
// number and the field its value goes to. The parser, the reading of the values, the help, the
// range messages, the shell completion and the checks of the manual page are all made from
// this table.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "judge/JudgeOptions.h"
#include "listener/ListenOptions.h"
#include "outbound/SendOptions.h"
#include "program/Report.h"
#include "shapes/CommandNames.h"

namespace vesk::cli {

// What a command line asks for, once its words are read.
struct TCommandLine {
    TCommand Command = TCommand::Send;
    TSendOptions Sending;                // send and load
    std::vector<std::string> Addresses;  // send, load and digest: each argument as given
    TListenOptions Listening;
    TReportOptions Report;
    TJudgeOptions Judging;
};

// The field an option's value is read into. The field is the option's one name in the code:
// the reading takes its type from it (a number in the row's range, a text in the arguments'
// character set, a listener's address), and a wrong name does not compile.
using TOptionField = std::variant<
    bool TSendOptions::*, long long TSendOptions::*, double TSendOptions::*,
    std::u16string TSendOptions::*, bool TListenOptions::*, long long TListenOptions::*,
    int TListenOptions::*, std::uint16_t TListenOptions::*, double TListenOptions::*,
    std::string TListenOptions::*, TIPv4 TListenOptions::*, std::string TReportOptions::*,
    std::vector<std::string> TReportOptions::*, std::vector<std::string> TCommandLine::*,
    bool TJudgeOptions::*, long long TJudgeOptions::*, std::uint16_t TJudgeOptions::*,
    std::string TJudgeOptions::*, double TJudgeOptions::*, TLimit TCriteria::*, double TCriteria::*,
    std::string TCriteria::*>;

// What an option's value is, and so how it is read and how a shell completes it.
enum class TValueKind {
    Flag,       // no value
    Host,       // a host name or address
    Text,       // any text
    File,       // a file's name, which may not be empty
    Whole,      // a whole number (a fraction or an exponent that comes out whole)
    Real,       // a number
    Limit,      // a count, or a percentage ending in %
    Addresses,  // the words that are no option: the mail addresses
    Files,      // the words that are no option: files to read
};

// The commands a row is for.
enum TCommandSet : unsigned {
    ForSend = 1u << int(TCommand::Send),
    ForLoad = 1u << int(TCommand::Load),
    ForDigest = 1u << int(TCommand::Digest),
    ForListen = 1u << int(TCommand::Listen),
    ForReport = 1u << int(TCommand::Report),
    ForJudge = 1u << int(TCommand::Judge),
    ForSending = ForSend | ForLoad,
    ForVerdicts = ForListen | ForReport | ForJudge,
};

struct TOptionRow {
    unsigned Commands;  // a TCommandSet
    TOptionField Field;
    const char* Names;  // as the parser takes them: "-v,--verbose", or "ADDRESS"
    TValueKind Kind;
    const char* Value;    // the value's name in help: "N", "SECONDS"; none for a flag
    std::string Default;  // shown in help; empty for none
    std::string Help;
    // a number's range: Least to Most, and where ZeroMeans is set, also 0, which means that
    double Least = 0, Most = 0;
    const char* ZeroMeans = nullptr;

    bool For(TCommand command) const { return (Commands & (1u << int(command))) != 0; }
    // A whole number's range, exactly: a bound past the largest count is the largest count.
    long long WholeLeast() const { return Whole(Least); }
    long long WholeMost() const { return Whole(Most); }
    // The long name ("--verbose"), or the positional's.
    std::string LongName() const;
    // The range as the message that refuses a number names it: "1 to 1e+12", "0 for none, or
    // 0.01 to 1e+06".
    std::string RangeText() const;

private:
    static long long Whole(double bound);
};

// In the order help lists them, a command's options in the order of its rows.
const std::vector<TOptionRow>& OptionTable();

// The row whose value goes to the field; it must be there.
const TOptionRow& OptionOf(const TOptionField& field);

// The bash completion of the command line, made from the tables.
std::string BashCompletion();

}  // namespace vesk::cli
