// The program's rules: the words as the parser takes them and the numbers options give.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "program/Arguments.h"
#include "program/Options.h"
#include "shapes/CommandNames.h"
#include "TestNames.h"

namespace vesk::cli {
namespace {

// vesk's options as the stand-in words' lookup sees them: --host takes a value, --json none
std::optional<bool> TakesValue(std::string_view command, std::string_view name) {
    // Help is known even before a command is named, so this test comes before the one for an empty
    // command. Any other option with no command yields nullopt, which the words report as an
    // unknown option.
    if (name == "--help" || name == "-h") return false;
    if (command.empty()) return std::nullopt;
    if (name == "--host") return true;
    if (name == "--json") return false;
    return std::nullopt;
}
// "digest" counts as a command here so that a user's value spelled the same can show whether it
// reaches the parser undisguised.
bool IsCommand(std::string_view word) { return word == "send" || word == "digest"; }

TEST(ParserWordsOf, HandTheParserNoValueOfTheUsersButStandInsAndGiveEachBack) {
    const std::vector<std::string> given{"send",   "--host=[h]", "[abc]", "--json", "--",
                                         "--host", "[x,y]",      "",      "digest"};
    const TParserWords words(given, TakesValue, IsCommand);
    ASSERT_FALSE(words.Fault());
    // LastFirst holds the words in reverse, since the parser pops them from the back. Reading it
    // backwards gives the order the positions below refer to.
    std::vector<std::string> seen(words.LastFirst().rbegin(), words.LastFirst().rend());
    // the options first, --host=V as two words, then the addresses after one "--"
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0], "send");
    EXPECT_EQ(seen[1], "--host");
    EXPECT_EQ(seen[3], "--json");
    EXPECT_EQ(seen[4], "--");
    for (const std::size_t value : {2u, 5u, 6u, 7u, 8u, 9u}) {
        EXPECT_EQ(seen[value].find_first_of("[],-"), std::string::npos) << seen[value];
        EXPECT_EQ(seen[value].find("digest"), std::string::npos);
    }
    // Restore works in place, on a list or on a single string. "[abc]" was given before --json but
    // comes back after "--", because the reordering stays and only the values are put back.
    words.Restore(seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"send", "--host", "[h]", "--json", "--", "[abc]",
                                              "--host", "[x,y]", "", "digest"}));
    std::string other = "127.0.0.1";  // a default, never a stand-in
    words.Restore(other);
    EXPECT_EQ(other, "127.0.0.1");
}

TEST(ParserWordsOf, AMessageNamesTheWordsInTheOrderGiven) {
    // "--count" is unknown to TakesValue, yet it raises no fault: past "--" it is an address, not
    // an option.
    const TParserWords words({"send", "--", "--count", "3"}, TakesValue, IsCommand);
    const std::vector<std::string>& lastFirst = words.LastFirst();
    // the parser lists what it did not expect as it popped it: last first
    ASSERT_EQ(lastFirst.size(), 4u);  // 3, --count, "--", send
    const std::string message = "not expected: " + lastFirst[0] + " " + lastFirst[1];
    EXPECT_EQ(words.Restored(message), "not expected: --count 3");
}

// Command is empty when the option comes before any command. Word is what the user is shown: the
// whole word for an unknown option, such as "--bogus=1", but the name alone for a flag given a
// value, so "--json=no" gives "--json".
struct TWordsFault {
    std::vector<std::string> Given;
    TParserWords::TFault::TKind Kind;
    std::string Command, Word;
};

void PrintTo(const TWordsFault& c, std::ostream* os) {
    for (const std::string& word : c.Given) *os << word << ' ';
}

class ParserWordsRefuse : public ::testing::TestWithParam<TWordsFault> {};

TEST_P(ParserWordsRefuse, AnOptionTheCommandLacksOrAValueForAFlag) {
    const TParserWords words(GetParam().Given, TakesValue, IsCommand);
    // An ASSERT, because the lines below dereference the fault and must not run without one.
    ASSERT_TRUE(words.Fault());
    EXPECT_EQ(words.Fault()->Kind, GetParam().Kind);
    EXPECT_EQ(words.Fault()->Command, GetParam().Command);
    EXPECT_EQ(words.Fault()->Word, GetParam().Word);
}

using TFaultKind = TParserWords::TFault::TKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserWordsRefuse,
    ::testing::Values(
        TWordsFault{{"send", "-x"}, TFaultKind::UnknownOption, "send", "-x"},
        TWordsFault{{"--host", "a"}, TFaultKind::UnknownOption, "", "--host"},
        TWordsFault{{"send", "--json=no"}, TFaultKind::ValueOfFlag, "send", "--json"},
        TWordsFault{{"send", "a", "--bogus=1"}, TFaultKind::UnknownOption, "send", "--bogus=1"}),
    vesk::support::TValueName());

struct TNumberCase {
    std::string Text;
    double Min, Max;
    TNumberFault Fault;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. The quotes keep the empty text visible in a failure.
void PrintTo(const TNumberCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class OptionNumber : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(OptionNumber, IsAWholeFiniteNumberInItsRange) {
    double value = 0;
    EXPECT_EQ(ReadNumber(GetParam().Text, GetParam().Min, GetParam().Max, value), GetParam().Fault);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionNumber,
                         ::testing::Values(TNumberCase{"0.5", 0, 1, TNumberFault::None},
                                           TNumberCase{"1e3", 0, 1e7, TNumberFault::None},
                                           TNumberCase{"fast", 0, 1e7, TNumberFault::NotANumber},
                                           TNumberCase{"", 0, 1e7, TNumberFault::NotANumber},
                                           TNumberCase{"12ab", 0, 1e7, TNumberFault::NotANumber},
                                           TNumberCase{"nan", 0, 1e7, TNumberFault::NotANumber},
                                           TNumberCase{"inf", 0, 1e7, TNumberFault::OutOfRange},
                                           TNumberCase{"20000000", 0, 1e7,
                                                       TNumberFault::OutOfRange},
                                           TNumberCase{"-1", 0, 1e6, TNumberFault::OutOfRange},
                                           TNumberCase{"1e999", 0, 1e7, TNumberFault::OutOfRange}),
                         vesk::support::TValueName());

TEST(OptionNumber, AWholeNumberOutsideItsTypeIsOutOfRange) {
    long long value = 0;
    EXPECT_EQ(ReadNumber<long long>("0", 1, 1'000'000'000'000LL, value), TNumberFault::OutOfRange);
    // The limit is the type's own maximum, so it is the twenty digits not fitting the type that
    // must be caught here, not a comparison with the limit.
    EXPECT_EQ(ReadNumber<long long>("99999999999999999999", 0,
                                    std::numeric_limits<long long>::max(), value),
              TNumberFault::OutOfRange);
    EXPECT_EQ(ReadNumber<long long>("1.5", 0, 10, value), TNumberFault::NotWhole);
    int port = 0;
    // 70000 fits an int, so only the given limit refuses it; 65535 is taken because the range
    // includes its ends.
    EXPECT_EQ(ReadNumber<int>("70000", 0, 65535, port), TNumberFault::OutOfRange);
    EXPECT_EQ(ReadNumber<int>("65535", 0, 65535, port), TNumberFault::None);
    EXPECT_EQ(port, 65535);
}

struct TWholeCase {
    std::string Text;
    TNumberFault Fault;
    long long Value;  // where the fault is None
};

void PrintTo(const TWholeCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class WholeNumber : public ::testing::TestWithParam<TWholeCase> {};

TEST_P(WholeNumber, IsReadExactlyWithAnExponentAndComesOutWhole) {
    // No case reads as -7, so finding it afterwards proves that a refused text leaves the caller's
    // value untouched.
    long long value = -7;
    const auto min = std::numeric_limits<long long>::min();
    const auto max = std::numeric_limits<long long>::max();
    EXPECT_EQ(ReadNumber<long long>(GetParam().Text, min, max, value), GetParam().Fault);
    EXPECT_EQ(value, GetParam().Fault == TNumberFault::None ? GetParam().Value : -7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumber,
    ::testing::Values(
        TWholeCase{"1e9", TNumberFault::None, 1'000'000'000},
        TWholeCase{"2.5e3", TNumberFault::None, 2500}, TWholeCase{"1E+2", TNumberFault::None, 100},
        TWholeCase{"1200e-2", TNumberFault::None, 12},
        TWholeCase{"0e999999999999", TNumberFault::None, 0},
        TWholeCase{"-0.0", TNumberFault::None, 0}, TWholeCase{"007", TNumberFault::None, 7},
        TWholeCase{".5e1", TNumberFault::None, 5},
        TWholeCase{"9007199254740993", TNumberFault::None, 9007199254740993LL},
        TWholeCase{"9223372036854775807", TNumberFault::None,
                   std::numeric_limits<long long>::max()},
        TWholeCase{"-9223372036854775808", TNumberFault::None,
                   std::numeric_limits<long long>::min()},
        TWholeCase{"9223372036854775808", TNumberFault::OutOfRange, 0},
        TWholeCase{"1e19", TNumberFault::OutOfRange, 0},
        TWholeCase{"1e999999999999", TNumberFault::OutOfRange, 0},
        TWholeCase{"1.5", TNumberFault::NotWhole, 0}, TWholeCase{"1e-1", TNumberFault::NotWhole, 0},
        TWholeCase{"1e", TNumberFault::NotANumber, 0},
        TWholeCase{"+1", TNumberFault::NotANumber, 0},
        TWholeCase{" 1", TNumberFault::NotANumber, 0}, TWholeCase{".", TNumberFault::NotANumber, 0},
        TWholeCase{"-", TNumberFault::NotANumber, 0},
        TWholeCase{"inf", TNumberFault::NotANumber, 0},
        TWholeCase{"0x10", TNumberFault::NotANumber, 0},
        TWholeCase{"", TNumberFault::NotANumber, 0}),
    vesk::support::TValueName());

// A criterion's limit: a count from 0 as a count is read, or a percentage from 0 to 100.
struct TLimitCase {
    std::string Text;
    TNumberFault Fault;
    double Value;
    bool Percent;
};

void PrintTo(const TLimitCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class CriterionLimit : public ::testing::TestWithParam<TLimitCase> {};

TEST_P(CriterionLimit, IsACountOrAPercentage) {
    double value = -7;
    bool percent = false;
    EXPECT_EQ(ReadLimit(GetParam().Text, value, percent), GetParam().Fault);
    EXPECT_EQ(value, GetParam().Fault == TNumberFault::None ? GetParam().Value : -7);
    if (GetParam().Fault == TNumberFault::None) {
        EXPECT_EQ(percent, GetParam().Percent);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CriterionLimit,
                         ::testing::Values(TLimitCase{"10", TNumberFault::None, 10, false},
                                           TLimitCase{"0", TNumberFault::None, 0, false},
                                           TLimitCase{"1e3", TNumberFault::None, 1000, false},
                                           TLimitCase{"0.1%", TNumberFault::None, 0.1, true},
                                           TLimitCase{"100%", TNumberFault::None, 100, true},
                                           TLimitCase{"0%", TNumberFault::None, 0, true},
                                           TLimitCase{"-0%", TNumberFault::None, 0, true},
                                           TLimitCase{"2.5", TNumberFault::NotWhole, 0, false},
                                           TLimitCase{"-1", TNumberFault::OutOfRange, 0, false},
                                           TLimitCase{"100.001%", TNumberFault::OutOfRange, 0,
                                                      true},
                                           TLimitCase{"-1%", TNumberFault::OutOfRange, 0, true},
                                           TLimitCase{"inf%", TNumberFault::OutOfRange, 0, true},
                                           TLimitCase{"nan%", TNumberFault::NotANumber, 0, true},
                                           TLimitCase{"%", TNumberFault::NotANumber, 0, true},
                                           TLimitCase{"5%%", TNumberFault::NotANumber, 0, true},
                                           TLimitCase{"5 %", TNumberFault::NotANumber, 0, true},
                                           TLimitCase{"%5", TNumberFault::NotANumber, 0, false},
                                           TLimitCase{"", TNumberFault::NotANumber, 0, false}),
                         vesk::support::TValueName());

// The range each number option's refusal names, made from its row's limits.
struct TRangeCase {
    TOptionField Field;
    const char* Option;  // its name, for the row's name and to hold the row to it
    const char* Range;
};

void PrintTo(const TRangeCase& row, std::ostream* out) { *out << row.Option; }

class OptionRange : public ::testing::TestWithParam<TRangeCase> {};

TEST_P(OptionRange, IsNamedFromItsLimits) {
    const TOptionRow& row = OptionOf(GetParam().Field);
    EXPECT_EQ(row.LongName(), GetParam().Option);
    EXPECT_EQ(row.RangeText(), GetParam().Range);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionRange,
    ::testing::Values(
        TRangeCase{&TSendOptions::Repeat, "--repeat", "1 to 1000000000000"},
        TRangeCase{&TSendOptions::Rate, "--rate", "0 for no limit, or 0.001 to 10000000"},
        TRangeCase{&TSendOptions::Interval, "--interval", "0 for none, or 0.01 to 1000000"},
        TRangeCase{&TListenOptions::Repeat, "--repeat", "1 to 1000000000"},
        TRangeCase{&TListenOptions::Count, "--count", "0 to 9223372036854775807"},
        TRangeCase{&TListenOptions::Port, "--port", "0 to 65535"},
        TRangeCase{&TListenOptions::TimeoutSeconds, "--timeout", "0 to 1000000"},
        TRangeCase{&TListenOptions::ReceiveBuffer, "--rcvbuf", "4096 to 1073741824"},
        TRangeCase{&TListenOptions::Sockets, "--sockets", "1 to 64"}),
    support::TValueName());

// No two rows of a command read into one field, which would leave one of them unheard.
TEST(OptionTable, EachRowOfACommandHasAFieldOfItsOwn) {
    for (const TCommandName& command : CommandNames) {
        std::vector<TOptionField> fields;
        for (const TOptionRow& row : OptionTable()) {
            if (!row.For(command.Command)) continue;
            EXPECT_EQ(std::count(fields.begin(), fields.end(), row.Field), 0)
                << command.Word << " " << row.LongName();
            fields.push_back(row.Field);
        }
        EXPECT_FALSE(fields.empty()) << command.Word;
    }
}

// A file that cannot be opened gives an empty string, which the caller has to tell apart from a
// text lacking an option.
std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every row of the table is in the manual page, in the Windows users' README and in the
// completion of its command; the page names each value's kind as help does.
TEST(OptionTable, EveryOptionIsDocumentedAndCompleted) {
    const std::string page = FileText(std::string(VESK_DOCS_DIR) + "/man/vesk.1");
    const std::string windows = FileText(std::string(VESK_DOCS_DIR) + "/windows/README.txt");
    const std::string completion = BashCompletion();
    // Stops here when a document could not be read, rather than reporting every option as
    // undocumented.
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(windows.empty());
    for (const TOptionRow& row : OptionTable()) {
        if (row.Kind == TValueKind::Addresses || row.Kind == TValueKind::Files) continue;
        const std::string name = row.LongName();
        std::string roff;  // roff writes each minus as \-
        for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(roff), std::string::npos) << name << " is not in vesk(1)";
        EXPECT_NE(windows.find(name), std::string::npos) << name << " is not in README.txt";
        // Value is null for an option that takes none, so only the others need their value's name
        // in the page.
        if (row.Value) {
            EXPECT_NE(page.find(".BI " + roff + " \" " + row.Value + "\""), std::string::npos)
                << name << " " << row.Value << " is not in vesk(1)";
        }
        for (const TCommandName& command : CommandNames) {
            if (!row.For(command.Command)) continue;
            // the command's synopsis lists it
            const auto from = page.find(std::string(".B vesk ") + command.Word + "\n");
            ASSERT_NE(from, std::string::npos) << command.Word;
            // The synopsis runs to the next ".br". Without one, the count is larger than what
            // remains and substr takes the rest of the page.
            const std::string synopsis = page.substr(from, page.find(".br", from) - from);
            EXPECT_NE(synopsis.find(roff), std::string::npos)
                << name << " is not in the synopsis of vesk " << command.Word;
            // The completion script is expected to hold one case arm per command, indented by
            // eight spaces, with its options on that same line.
            const auto at = completion.find(std::string("        ") + command.Word + ") ");
            ASSERT_NE(at, std::string::npos) << command.Word;
            std::string offered = completion.substr(at, completion.find('\n', at) - at) + " ";
            // Quotes become spaces and a space was added at the end, so each name has one on both
            // sides. The search below then matches whole words only, and a longer option cannot
            // pass for a shorter one that begins it.
            std::replace(offered.begin(), offered.end(), '"', ' ');
            EXPECT_NE(offered.find(" " + name + " "), std::string::npos)
                << command.Word << " " << name << " is not completed";
        }
    }
}

}  // namespace
}  // namespace vesk::cli
