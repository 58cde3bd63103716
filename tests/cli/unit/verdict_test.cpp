// The verdict, called directly with datagrams of a table's own: order judged per source, the runs
// of missing lines with the arrivals around them, the duplicates, and names shortened where long.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/Addresses.h"
#include "input/ListFile.h"
#include "md5ansi/md5ansi.h"
#include "TempFolder.h"
#include "TestNames.h"
#include "texts/AnsiText.h"
#include "verdict/Verdict.h"
#include "verdict/Words.h"

namespace vesk::cli {
namespace {

// One datagram: from which port of which host, for which line.
struct TSent {
    std::uint8_t Host;
    std::uint16_t Port;
    std::uint32_t Line;
};

struct TOrderCase {
    const char* Name;
    std::vector<TSent> Arrivals;
    long long Reordered, Sources;
};

TSource V4(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    return TSource::IPv4(address, port);
}
const TSource Local = V4({127, 0, 0, 1}, 9);

void PrintTo(const TOrderCase& c, std::ostream* os) { *os << c.Name; }

class SourceOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(SourceOrder, IsJudgedPerSocketAndAmongAnAddresssSingleDatagrams) {
    TSourceOrder order;
    for (const TSent& a : GetParam().Arrivals) order.Note(V4({10, 0, 0, a.Host}, a.Port), a.Line);
    EXPECT_EQ(order.Reordered(), GetParam().Reordered);
    EXPECT_EQ(order.Sources(), GetParam().Sources);
    EXPECT_FALSE(order.Overflowed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceOrder,
    ::testing::Values(
        TOrderCase{"one_socket_in_order", {{1, 5, 1}, {1, 5, 2}, {1, 5, 3}}, 0, 1},
        TOrderCase{"one_socket_out_of_order", {{1, 5, 3}, {1, 5, 1}, {1, 5, 2}}, 2, 1},
        // four shards of load, each in order, interleaved as parallel senders are
        TOrderCase{"shards_in_order",
                   {{1, 5, 1}, {1, 6, 501}, {2, 5, 251}, {1, 5, 2}, {2, 5, 252}, {1, 6, 502}},
                   0,
                   3},
        // vesk send: a fresh socket for every datagram, judged among its host's others
        TOrderCase{"fresh_sockets_in_order", {{1, 5, 1}, {1, 6, 2}, {1, 7, 3}}, 0, 3},
        TOrderCase{"fresh_sockets_out_of_order", {{1, 5, 2}, {1, 6, 1}, {1, 7, 3}}, 1, 3},
        TOrderCase{"fresh_sockets_of_two_hosts", {{1, 5, 2}, {2, 6, 1}, {1, 7, 3}}, 0, 3},
        // a socket's first that came after a later line of another is no matter once it
        // sends more: its own order is what counts
        TOrderCase{"a_later_socket_of_many", {{1, 5, 9}, {1, 6, 1}, {1, 6, 2}}, 0, 2}),
    [](const auto& row) { return std::string(row.param.Name); });

// A list of five lines gone through again and again: a source's next round begins at an
// earlier line where it skips no more lines going on than it goes back; anything else that
// comes after a later line is reordered.
class RoundsOrder : public ::testing::TestWithParam<TOrderCase> {};

// The lines one socket sent, in the order they came.
std::vector<TSent> OneSocket(std::initializer_list<std::uint32_t> lines) {
    std::vector<TSent> arrivals;
    for (const std::uint32_t line : lines) arrivals.push_back({1, 5, line});
    return arrivals;
}

TEST_P(RoundsOrder, PlacesEachDatagramInItsSourcesRound) {
    TSourceOrder order;
    order.Cycle(1, 5);
    std::vector<std::uint32_t> rounds;
    for (const TSent& a : GetParam().Arrivals)
        rounds.push_back(order.Note(V4({10, 0, 0, a.Host}, a.Port), a.Line));
    EXPECT_EQ(order.Reordered(), GetParam().Reordered);
    EXPECT_EQ(order.Sources(), GetParam().Sources);
    // rounds never go back, and the last of each run through the list is in the latest
    for (std::size_t i = 1; i < rounds.size(); ++i) EXPECT_GE(rounds[i], rounds[i - 1]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundsOrder,
    ::testing::Values(
        TOrderCase{"two_rounds", OneSocket({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}), 0, 1},
        TOrderCase{"a_line_lost_in_the_first_round", OneSocket({1, 2, 4, 5, 1, 2, 3}), 0, 1},
        TOrderCase{"two_lines_lost_at_a_rounds_end", OneSocket({1, 2, 3, 1, 2}), 0, 1},
        TOrderCase{"the_next_rounds_first_lines_lost", OneSocket({4, 5, 3, 4}), 0, 1},
        TOrderCase{"a_swap_in_the_second_round", OneSocket({1, 2, 3, 4, 5, 1, 3, 2, 4, 5}), 1, 1},
        TOrderCase{"a_late_one_across_the_round", OneSocket({1, 2, 3, 5, 4, 1}), 1, 1},
        // vesk send: a fresh socket each time, judged among its host's, round after round
        TOrderCase{"fresh_sockets_two_rounds",
                   {{1, 5, 1},
                    {1, 6, 2},
                    {1, 7, 3},
                    {1, 8, 4},
                    {1, 9, 5},
                    {1, 10, 1},
                    {1, 11, 2},
                    {1, 12, 4},
                    {1, 13, 5}},
                   0,
                   9}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(SourceOrder, BeyondItsTableCountsTheRestTogether) {
    TSourceOrder order;
    for (std::uint32_t i = 0; i < TSourceOrder::Held + 10; ++i)
        order.Note(V4({10, 0, std::uint8_t(i >> 16), std::uint8_t(i >> 8)}, std::uint16_t(i)), 1);
    EXPECT_EQ(order.Sources(), static_cast<long long>(TSourceOrder::Held));
    EXPECT_TRUE(order.Overflowed());
    EXPECT_EQ(order.Reordered(), 0);
}

// Hosts that send from a fresh socket each time, past the table of sockets: each host's
// datagrams are still judged among its own, in order or not.
TEST(SourceOrder, PastItsTableOfSocketsJudgesEachHostsDatagramsAmongThemselves) {
    TSourceOrder order;
    const std::uint32_t each = std::uint32_t(TSourceOrder::Held) / 2;
    for (std::uint32_t i = 0; i < each; ++i)
        for (std::uint8_t host = 1; host <= 4; ++host)
            order.Note(V4({10, 0, 0, host}, std::uint16_t(1024 + i)), i);
    EXPECT_TRUE(order.Overflowed());
    EXPECT_EQ(order.Reordered(), 0);
    // one late datagram of host 2, past the table
    order.Note(V4({10, 0, 0, 2}, 60000), 5);
    EXPECT_EQ(order.Reordered(), 1);
    EXPECT_EQ(order.Unjudged(), 0);
}

// Past the table of hosts too, order is not judged, and the datagrams so left are counted.
TEST(SourceOrder, PastItsTableOfHostsSaysWhatItDidNotJudge) {
    TSourceOrder order;
    for (std::uint32_t i = 0; i < 2 * TSourceOrder::Held + 10; ++i)
        order.Note(V4({10, std::uint8_t(i >> 16), std::uint8_t(i >> 8), std::uint8_t(i)}, 7),
                   i % 2);
    EXPECT_EQ(order.Unjudged(), static_cast<long long>(TSourceOrder::Held) + 10);
}

// A list in a file of the test's own, read as the listener reads it.
std::string HexOf(const std::string& address) { return DigestToHexText(DigestOfAnsiText(address)); }

class Verdict : public ::testing::Test {
protected:
    std::unique_ptr<TExpectedList> Read(const std::string& text, long long repeat = 1,
                                        long long sent = 0) {
        const std::string path = folder.Path() + "/list";
        std::ofstream(path, std::ios::binary) << text;
        std::string why;
        auto list = TExpectedList::Read(path, repeat, {utf8, utf8}, why, never, sent);
        EXPECT_TRUE(list) << why;
        return list;
    }
    const TExpectEntry* Arrive(TExpectedList& list, const std::string& address, double at) {
        const std::string hex = DigestToHexText(DigestOfAnsiText(address));
        return list.Count(TArrival{hex.data(), hex.size(), at, Local});
    }
    support::TTempFolder folder;
    const TAnsiConverter utf8{"UTF-8"};
    const std::atomic<bool> never{false};
};

// The list is the file as it was opened: its name taken away meanwhile changes nothing, and a
// file written to between its opening and the end of its reading is refused as one that moved.
TEST_F(Verdict, IsTheOpenFileAndRefusedWhereThatChangedUnderTheReading) {
    const std::string path = folder.Path() + "/list";
    std::ofstream(path) << "a@x\nb@x\n";
    std::string why;
    auto opened = OpenListFile(path, why);
    ASSERT_TRUE(opened) << why;
    std::filesystem::remove(path);
    std::ofstream(path) << "c@x\n";  // another file of the same name
    auto list = TExpectedList::Read(*opened, path, 1, {utf8, utf8}, why, never);
    ASSERT_TRUE(list) << why;
    EXPECT_EQ(list->Expected(), 2);

    auto changing = OpenListFile(path, why);
    ASSERT_TRUE(changing) << why;
    std::ofstream(path, std::ios::app) << "d@x\n";  // the same file, grown
    EXPECT_FALSE(TExpectedList::Read(*changing, path, 1, {utf8, utf8}, why, never));
    EXPECT_EQ(why, ChangedWhileRead);
}

// A list gone through twice from one socket, a line lost in the first round and two in the
// second: each is named with its round and the arrivals on either side of it in that round,
// and nothing is reordered.
TEST_F(Verdict, NamesWhatIsMissingByRoundWithTheArrivalsOfThatRound) {
    auto list = Read("a@x\nb@x\nc@x\nd@x\n", 1, 8);
    ASSERT_TRUE(list);
    double at = 1;
    for (const char* address : {"a@x", "b@x", "d@x", "a@x", "d@x"}) Arrive(*list, address, at++);
    EXPECT_EQ(list->StillToCome(), 3);
    EXPECT_EQ(list->Reordered(), 0);
    struct TSeen {
        std::uint32_t Round, First, Last;
        float BeforeAt, AfterAt;
    };
    std::vector<TSeen> runs;
    list->ForEachMissingRun([&](const TMissingRun& run) {
        runs.push_back({run.Round, run.First->Line, run.Last->Line, run.BeforeAt, run.AfterAt});
    });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Round, 1u);
    EXPECT_EQ(runs[0].First, 3u);
    EXPECT_EQ(runs[0].Last, 3u);
    EXPECT_FLOAT_EQ(runs[0].BeforeAt, 2);  // b@x in the first round
    EXPECT_FLOAT_EQ(runs[0].AfterAt, 3);   // d@x in the first round
    EXPECT_EQ(runs[1].Round, 2u);
    EXPECT_EQ(runs[1].First, 2u);
    EXPECT_EQ(runs[1].Last, 3u);
    EXPECT_FLOAT_EQ(runs[1].BeforeAt, 4);  // a@x in the second round
    EXPECT_FLOAT_EQ(runs[1].AfterAt, 5);
}

// Rounds judged as they come: each address expected once in each round the datagrams came in,
// the last round as far as its latest line, and what lies after that said to be not known.
TEST_F(Verdict, JudgesRoundsAsTheyComeAndSaysWhatItCannotKnow) {
    auto list = Read("a@x\nb@x\nc@x\nd@x\n");
    ASSERT_TRUE(list);
    std::string why;
    ASSERT_TRUE(list->JudgeRounds(why)) << why;
    double at = 1;
    // the first round whole, the second without c@x, the third to b@x
    for (const char* address : {"a@x", "b@x", "c@x", "d@x", "a@x", "b@x", "d@x", "a@x", "b@x"})
        Arrive(*list, address, at++);
    EXPECT_FALSE(list->AllArrived());
    list->SettleRounds();
    EXPECT_EQ(list->Expected(), 10);
    EXPECT_EQ(list->StillToCome(), 1);
    EXPECT_EQ(list->Duplicates(), 0);
    EXPECT_EQ(list->Reordered(), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> missing;  // round, line
    list->ForEachMissingRun([&](const TMissingRun& run) {
        missing.push_back({run.Round, run.First->Line});
        EXPECT_EQ(run.Lines, 1u);
        EXPECT_FLOAT_EQ(run.BeforeAt, 6);  // b@x in the second round
        EXPECT_FLOAT_EQ(run.AfterAt, 7);   // d@x in the second round
    });
    EXPECT_EQ(missing, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 3}}));
    EXPECT_EQ(list->NotKnown().Round, 3u);
    EXPECT_EQ(list->NotKnown().FirstLine, 3u);
    EXPECT_EQ(list->NotKnown().LastLine, 4u);
    EXPECT_EQ(list->NotKnown().Lines, 2u);
    // an address twice in one round is a duplicate there, though it is expected in others
    Arrive(*list, "a@x", at++);
    EXPECT_EQ(list->Duplicates(), 1);
}

// Where the senders' totals are known at the end, each address is expected as --sent expects
// it, each datagram still placed in its round: what came in a round they never went into is
// one too many.
TEST_F(Verdict, SettlesRoundsByWhatTheSendersSaySent) {
    struct TRow {
        std::uint64_t Sent;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> Missing;  // round, line
        long long Duplicates;
    };
    // eight: two whole rounds, c@x missing from the second; six: the second went to b@x, and
    // d@x in it came once too often
    for (const TRow& row : {TRow{8, {{2, 3}}, 0}, TRow{6, {}, 1}}) {
        auto list = Read("a@x\nb@x\nc@x\nd@x\n");
        ASSERT_TRUE(list);
        std::string why;
        ASSERT_TRUE(list->JudgeRounds(why)) << why;
        double at = 1;
        for (const char* address : {"a@x", "b@x", "c@x", "d@x", "a@x", "b@x", "d@x"})
            Arrive(*list, address, at++);
        list->SettleSent(row.Sent);
        EXPECT_EQ(list->Expected(), static_cast<long long>(row.Sent));
        EXPECT_EQ(list->NotKnown().Lines, 0u);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> missing;
        list->ForEachMissingRun([&](const TMissingRun& run) {
            missing.push_back({run.Round, run.First->Line});
        });
        EXPECT_EQ(missing, row.Missing) << row.Sent;
        EXPECT_EQ(list->StillToCome(), static_cast<long long>(row.Missing.size())) << row.Sent;
        EXPECT_EQ(list->Duplicates(), row.Duplicates) << row.Sent;
    }
}

// An address on two lines cannot be placed in a round, and a list of such is refused.
TEST_F(Verdict, JudgesNoRoundsOfAnAddressOnTwoLines) {
    auto list = Read("a@x\nb@x\na@x\n");
    ASSERT_TRUE(list);
    std::string why;
    EXPECT_FALSE(list->JudgeRounds(why));
    EXPECT_EQ(why,
              "line 1: an address on more than one line, which --rounds cannot place in a "
              "round");
}

// Every address of a long list is found by its digest, wherever the guess at its place lands
// and however far its neighbours are, and a digest of none is found as none; a table of some
// size asks the system for its memory in pages of its own; at sizes the index has as many
// buckets for as the least, and twice as many.
class LongList : public Verdict, public ::testing::WithParamInterface<int> {};

TEST_P(LongList, FindsEveryAddressAndNothingElse) {
    const int n = GetParam();
    std::string text;
    for (int i = 0; i < n; ++i) text += "user" + std::to_string(i) + "@example.com\n";
    auto list = Read(text);
    ASSERT_TRUE(list);
    for (int i = n - 1; i >= 0; --i)
        ASSERT_TRUE(Arrive(*list, "user" + std::to_string(i) + "@example.com", 1)) << i;
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(Arrive(*list, "stranger" + std::to_string(i) + "@example.com", 2)) << i;
    EXPECT_EQ(list->StillToCome(), 0);
    EXPECT_EQ(list->Unknown(), 1000);
    EXPECT_EQ(list->Duplicates(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongList, ::testing::Values(2'000, 300'000, 600'000),
                         support::TValueName());

// A payload one character off a listed digest, by a byte on either side of the digits and
// the lowercase letters or one with its high bit set, is no digest at all: never the address.
struct TOffDigestCase {
    const char* Name;
    std::size_t At;  // where in the 32 characters
    char Byte;
};
void PrintTo(const TOffDigestCase& row, std::ostream* os) { *os << row.Name; }

class OffDigest : public Verdict, public ::testing::WithParamInterface<TOffDigestCase> {};

TEST_P(OffDigest, IsNoDigestAndNoAddress) {
    auto list = Read("a@x\n");
    ASSERT_TRUE(list);
    std::string hex = DigestToHexText(DigestOfAnsiText("a@x"));
    hex[GetParam().At] = GetParam().Byte;
    EXPECT_FALSE(list->Count(TArrival{hex.data(), hex.size(), 1, Local}));
    TFixedText line;
    list->SayCounts(1, line);
    EXPECT_NE(line.View().find("missing 1, duplicates 0, unknown 1 (1 not digests)"),
              std::string::npos)
        << line.View();
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, OffDigest,
    ::testing::Values(TOffDigestCase{"slash_first", 0, '/'}, TOffDigestCase{"colon_last", 31, ':'},
                      TOffDigestCase{"backquote", 5, '`'}, TOffDigestCase{"g", 12, 'g'},
                      TOffDigestCase{"uppercase", 1, 'A'}, TOffDigestCase{"nul", 20, '\0'},
                      TOffDigestCase{"high_bit_zero", 3, char(0xB0)},
                      TOffDigestCase{"high_bit_a", 30, char(0xE1)},
                      TOffDigestCase{"byte_ff", 11, char(0xFF)}),
    [](const auto& row) { return std::string(row.param.Name); });

// Of the wrong length, a payload of digits is no digest either.
TEST_F(Verdict, APayloadOfTheWrongLengthIsNoDigest) {
    auto list = Read("a@x\n");
    ASSERT_TRUE(list);
    const std::string hex = DigestToHexText(DigestOfAnsiText("a@x"));
    EXPECT_FALSE(list->Count(TArrival{hex.data(), 31, 1, Local}));
    EXPECT_FALSE(list->Count(TArrival{(hex + "0").data(), 33, 1, Local}));
    EXPECT_TRUE(list->Count(TArrival{hex.data(), 32, 1, Local}));
    EXPECT_EQ(list->Unknown(), 2);
    EXPECT_TRUE(list->AllArrived());
}

TEST_F(Verdict, NamesTheMissingInRunsWithTheArrivalsAroundThem) {
    // ten lines, a blank one among them; 3 to 5 and 7 to 9 lost, 2 twice
    auto list = Read("a1\na2\na3\na4\na5\n\na6\na7\na8\na9\na10\n");
    ASSERT_TRUE(list);
    for (const auto& [address, at] : std::vector<std::pair<std::string, double>>{
             {"a1", 0.5}, {"a2", 1}, {"a2", 1.5}, {"a6", 2}, {"a10", 3}})
        ASSERT_TRUE(Arrive(*list, address, at));
    std::vector<std::string> runs;
    list->ForEachMissingRun([&](const TMissingRun& run) {
        runs.push_back(std::string(list->NameOf(*run.First).Text) + "-" +
                       std::string(list->NameOf(*run.Last).Text) + " " + std::to_string(run.Lines) +
                       " " + std::to_string(run.Missing) + " after " +
                       (run.Before ? std::to_string(run.Before->LastArrival) : "-") + " before " +
                       (run.After ? std::to_string(run.After->FirstArrival) : "-"));
    });
    EXPECT_EQ(runs, (std::vector<std::string>{"a3-a5 3 3 after 1.500000 before 2.000000",
                                              "a7-a9 3 3 after 2.000000 before 3.000000"}));
    std::vector<std::string> doubled;
    list->ForEachDuplicate([&](const TExpectEntry& e) {
        doubled.push_back(std::string(list->NameOf(e).Text) + " line " + std::to_string(e.Line) +
                          " " + std::to_string(e.Received) + "/" + std::to_string(e.Expected));
    });
    EXPECT_EQ(doubled, std::vector<std::string>{"a2 line 2 2/1"});
    EXPECT_FALSE(list->Passed());
}

// The verdict names in the order of the file whether the blank lines between the addresses
// are few (each put in its line's place) or many more than the addresses (sorted by line).
class VerdictOrder : public Verdict, public ::testing::WithParamInterface<int> {};

TEST_P(VerdictOrder, NamesTheMissingAndTheDoubledInTheFilesOrder) {
    const std::string blanks(std::size_t(GetParam()), '\n');
    auto list = Read("e@x\n" + blanks + "d@x\nc@x\n" + blanks + "b@x\na@x\n");
    ASSERT_TRUE(list);
    for (const char* address : {"d@x", "a@x", "a@x", "e@x", "e@x"})
        ASSERT_TRUE(Arrive(*list, address, 1));
    std::vector<std::string> names;
    list->ForEachMissingRun([&](const TMissingRun& run) {
        names.push_back("missing " + std::string(list->NameOf(*run.First).Text) + "-" +
                        std::string(list->NameOf(*run.Last).Text));
    });
    list->ForEachDuplicate([&](const TExpectEntry& e) {
        names.push_back("doubled " + std::string(list->NameOf(e).Text));
    });
    EXPECT_EQ(names, (std::vector<std::string>{"missing c@x-b@x", "doubled e@x", "doubled a@x"}));
}

INSTANTIATE_TEST_SUITE_P(BlankLines, VerdictOrder, ::testing::Values(0, 3, 5000),
                         support::TValueName());

TEST_F(Verdict, AnAddressThatCameTooSeldomIsMissingByWhatIsOwedAndARunMayReachTheEnds) {
    auto list = Read("a\nb\nc\n", 3);
    ASSERT_TRUE(list);
    ASSERT_TRUE(Arrive(*list, "b", 1));
    ASSERT_TRUE(Arrive(*list, "b", 1));
    ASSERT_TRUE(Arrive(*list, "b", 1));
    ASSERT_TRUE(Arrive(*list, "c", 2));
    std::vector<std::string> runs;
    list->ForEachMissingRun([&](const TMissingRun& run) {
        runs.push_back(std::string(list->NameOf(*run.First).Text) + "-" +
                       std::string(list->NameOf(*run.Last).Text) + " " +
                       std::to_string(run.Missing) + (run.Before ? " b" : " -") +
                       (run.After ? " a" : " -"));
    });
    EXPECT_EQ(runs, (std::vector<std::string>{"a-a 3 - a", "c-c 2 b -"}));
}

TEST_F(Verdict, ALongAddressIsNamedByItsFirstCharactersAndItsLength) {
    const std::string address(5000, 'x');
    auto list = Read("  " + address + "  \n");
    ASSERT_TRUE(list);
    const TExpectEntry* e = Arrive(*list, address, 0);
    ASSERT_TRUE(e);
    const TShownName name = list->NameOf(*e);
    EXPECT_EQ(name.Text, std::string(4094, 'x'));  // its first 4096 characters, trimmed
    ASSERT_TRUE(name.Length);
    EXPECT_EQ(*name.Length, 5004u);  // the whole line's bytes, as send counts them
}

// A run that went through its list again (send --count 7 --repeat 2 over three lines: a a b
// b c c a) is expected as it went: each address as often as it was sent, no round reordered,
// and the first address's third datagram no duplicate.
TEST_F(Verdict, OfARunThatWentRoundAgainExpectsWhatItSent) {
    auto list = Read("a\n\nb\nc\n", 2, 7);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Expected(), 7);
    for (const char* address : {"a", "a", "b", "b", "c", "c", "a"})
        ASSERT_TRUE(Arrive(*list, address, 1));
    EXPECT_TRUE(list->Passed());
    TFixedText line;
    list->SayCounts(7, line);
    EXPECT_NE(line.View().find("missing 0, duplicates 0, unknown 0 (0 not digests), reordered 0"),
              std::string::npos)
        << line.View();
    // a fourth of the first address was never sent
    Arrive(*list, "a", 2);
    EXPECT_FALSE(list->Passed());
}

// Fewer than the list: the lines not reached are expected not at all.
TEST_F(Verdict, OfARunShorterThanItsListExpectsOnlyTheLinesItReached) {
    auto list = Read("a\nb\nc\n", 1, 2);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Expected(), 2);
    ASSERT_TRUE(Arrive(*list, "a", 1));
    ASSERT_TRUE(Arrive(*list, "b", 1));
    EXPECT_TRUE(list->Passed());
}

// The verdict's counts, as the line and the totals' object give them, after what arrived.
struct TCountsCase {
    const char* Name;
    const char* List;
    long long Repeat;
    std::vector<std::pair<std::string, double>> Arrivals;  // address (or "?" for no digest), when
    const char* Line;
    const char* Json;
};
void PrintTo(const TCountsCase& row, std::ostream* os) { *os << row.Name; }

class VerdictCounts : public Verdict, public ::testing::WithParamInterface<TCountsCase> {};

TEST_P(VerdictCounts, AreWhatArrivedAgainstTheList) {
    const TCountsCase& c = GetParam();
    auto list = Read(c.List, c.Repeat);
    ASSERT_TRUE(list);
    long long received = 0;
    for (const auto& [address, at] : c.Arrivals) {
        ++received;
        if (address == "?") {
            list->Count(TArrival{"not a digest", 12, at, Local});
            continue;
        }
        Arrive(*list, address, at);
    }
    TFixedText line, json;
    list->SayCounts(received, line);
    TJsonWriter<TFixedText> fields(json);
    WriteCounts(fields, list->Counts(received));
    fields.End();
    EXPECT_EQ(line.View(), c.Line);
    EXPECT_EQ(json.View(), c.Json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictCounts,
    ::testing::Values(
        TCountsCase{"nothing_came",
                    "a\nb\n",
                    1,
                    {},
                    "expected 2, received 0, distinct 0, missing 2, duplicates 0, unknown 0 (0 "
                    "not digests), reordered 0, sources 0",
                    "{\"expected\":2,\"distinct\":0,\"missing\":2,\"duplicates\":0,"
                    "\"unknown\":0,\"malformed\":0,\"reordered\":0,\"sources\":0}\n"},
        TCountsCase{
            "all_came",
            "a\nb\n",
            1,
            {{"a", 1}, {"b", 3}},
            "expected 2, received 2, distinct 2, missing 0, duplicates 0, unknown 0 (0 "
            "not digests), reordered 0, sources 1; arrivals from 1.00 s to 3.00 s (0.5000 a "
            "second)",
            "{\"expected\":2,\"distinct\":2,\"missing\":0,\"duplicates\":0,"
            "\"unknown\":0,\"malformed\":0,\"reordered\":0,\"sources\":1,"
            "\"first\":1.000,\"last\":3.000,\"rate\":0.500}\n"},
        TCountsCase{"doubled_unknown_and_no_digest",
                    "a\nb\nc\n",
                    1,
                    {{"a", 0.5}, {"a", 0.75}, {"x", 1}, {"?", 1.5}},
                    "expected 3, received 4, distinct 1, missing 2, duplicates 1, unknown 2 (1 "
                    "not digests), reordered 0, sources 1; arrivals from 0.50 s to 1.50 s (3.00 a "
                    "second)",
                    "{\"expected\":3,\"distinct\":1,\"missing\":2,\"duplicates\":1,"
                    "\"unknown\":2,\"malformed\":1,\"reordered\":0,\"sources\":1,"
                    "\"first\":0.500,\"last\":1.500,\"rate\":3.000}\n"},
        TCountsCase{"repeated_and_owed",
                    "a\nb\n",
                    3,
                    {{"a", 0}, {"a", 0}, {"b", 0}},
                    "expected 6, received 3, distinct 2, missing 3, duplicates 0, unknown 0 (0 "
                    "not digests), reordered 0, sources 1; arrivals from 0.00 s to 0.00 s (0 a "
                    "second)",
                    "{\"expected\":6,\"distinct\":2,\"missing\":3,\"duplicates\":0,"
                    "\"unknown\":0,\"malformed\":0,\"reordered\":0,\"sources\":1,"
                    "\"first\":0.000,\"last\":0.000,\"rate\":0.000}\n"}),
    [](const auto& row) { return std::string(row.param.Name); });

// A batch of any source: IPv6 sockets told apart by their ports, a source that knows no
// sender, and arrivals whose time is not known, which came all the same and are named with no
// time.
TEST_F(Verdict, TakesABatchOfAnySourceWithOrWithoutTimes) {
    auto list = Read("a\nb\nc\nd\ne\nf\ng\nh\n");
    ASSERT_TRUE(list);
    std::array<std::uint8_t, 16> v6{};
    v6[15] = 1;
    const TSource one = TSource::IPv6(v6, 5), other = TSource::IPv6(v6, 6), nobody;
    const std::string a = HexOf("a"), b = HexOf("b"), d = HexOf("d"), e = HexOf("e"),
                      f = HexOf("f"), g = HexOf("g"), h = HexOf("h");
    const TArrival batch[] = {{a.data(), a.size(), 1.0, one},  {d.data(), d.size(), 2.0, one},
                              {b.data(), b.size(), -1, one},  // after a later line: reordered
                              {e.data(), e.size(), -1, other}, {f.data(), f.size(), -1, other},
                              {g.data(), g.size(), -1, other}, {h.data(), h.size(), -1, other},
                              {"no digest", 9, 3.0, nobody},   {a.data(), a.size(), -1, nobody}};
    const TExpectEntry* found[std::size(batch)];
    list->Count(batch, std::size(batch), found);
    EXPECT_EQ(found[0], found[8]);
    ASSERT_TRUE(found[2]);
    EXPECT_EQ(found[2]->Line, 2u);
    EXPECT_EQ(found[7], nullptr);
    EXPECT_EQ(found[2]->FirstArrival, CameUntimed);
    EXPECT_EQ(list->Reordered(), 1);
    // those of no known source (a log's) are counted, but their order is judged in none
    EXPECT_EQ(list->Sources(), 2);
    EXPECT_EQ(list->Duplicates(), 1);
    EXPECT_DOUBLE_EQ(list->FirstArrival(), 1.0);
    std::u16string lines;
    SayVerdictNames(*list, false,
                    {[&](const std::u16string& l) { lines += l; }, [](const std::string&) {}},
                    "vesk listen");
    EXPECT_EQ(lines,
              u"vesk listen: missing: line 3: c; after line 2, before line 4 at 2.00 s\n"
              u"vesk listen: duplicate: line 1: a (received 2 times, expected 1)\n");
}

// An IPv6 source is never taken for an IPv4 one, nor for one of no address.
TEST(Source, KeysTellFamiliesApart) {
    std::array<std::uint8_t, 16> v6{};
    const TSource v4 = TSource::IPv4({0, 0, 0, 0}, 0), zero6 = TSource::IPv6(v6, 0), none;
    EXPECT_NE(v4.SocketKey(), zero6.SocketKey());
    EXPECT_NE(v4.HostKey(), zero6.HostKey());
    EXPECT_NE(none.SocketKey(), v4.SocketKey());
    EXPECT_NE(none.SocketKey(), zero6.SocketKey());
    EXPECT_NE(TSource::IPv6(v6, 1).SocketKey(), zero6.SocketKey());
    EXPECT_EQ(TSource::IPv6(v6, 1).HostKey(), zero6.HostKey());
    for (const TSource& s : {v4, zero6, none}) EXPECT_NE(s.SocketKey(), 0u);
}

}  // namespace
}  // namespace vesk::cli
