// vesk send and vesk load as processes, against a receiver on loopback: what goes on the wire,
// what each says of it, and how each reads its addresses.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <tuple>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "ArgumentCases.h"
#include "CliProcess.h"
#include "LoopbackAddress.h"
#include "md5ansi/md5ansi.h"
#include "texts/ClientDefaults.h"

namespace vesk::process {
namespace {

using support::TakeRunObject;
using support::WithoutRunObject;

TEST_F(Cli, SendPutsExactlyTheDigestOnTheWireAndSaysNothing) {
    const auto r = RunProcess({Vesk, "send", "--port", Port(), "you@example.com"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "");
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Payload, "4fca794da0cf08804f99048d3c8b39c1");
}

TEST_F(Cli, VerboseNamesDigestDestinationAndLocalPortOfEachDatagram) {
    const auto r = RunProcess(
        {Vesk, "send", "--verbose", "--host", "localhost", "--port=" + Port(), "a", " abc "});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].FromPort, got[1].FromPort);
    const std::string expected = "0cc175b9c0f1b6a831c399e269772661 127.0.0.1:" + Port() +
                                 " from port " + std::to_string(got[0].FromPort) +
                                 "\n900150983cd24fb0d6963f7d28e17f72 127.0.0.1:" + Port() +
                                 " from port " + std::to_string(got[1].FromPort) + "\n";
    EXPECT_EQ(r.Out, expected);
}

TEST_F(Cli, DashReadsAddressesFromStandardInput) {
    const auto r =
        RunProcess({Vesk, "send", "--port", Port(), "a", "-"}, "abc\r\nmessage digest\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Payload, "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(got[1].Payload, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(got[2].Payload, "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST_F(Cli, AReportNamesTheAddressAsGiven) {
    const auto r = RunProcess({Vesk, "send", "--json", "--port", Port(), "[abc]", "--", "[-]"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("{\"address\":\"[abc]\",\"ok\":true"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("{\"address\":\"[-]\",\"ok\":true"), std::string::npos) << r.Out;
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

// An option's value as it stands, never a list.
TEST_F(Cli, AnOptionValueIsTakenAsItStands) {
    const auto r = RunProcess({Vesk, "listen", "--bind", "[127.0.0.1]", "--port", "0"});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Err, "vesk listen: --bind \"[127.0.0.1]\" is not an IPv4 address or localhost\n");
}

// A line of standard input is its bytes, a NUL among them, and a NUL at an end is trimmed.
TEST_F(Cli, ALineKeepsEveryByteANulIncluded) {
    const std::string input("a\0b\n\0c\0\n", 8);
    const auto r = RunProcess({Vesk, "digest", "-"}, input);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, support::DigestTextOf(std::string("a\0b", 3)) + "\n" +
                         support::DigestTextOf("c") + "\n");
}

// Every address, from the arguments or from standard input, by the same rule: a blank one is
// reported with where it stood, and the others still go.
struct TBlankCase {
    std::vector<std::string> Addresses;
    std::string Input;
    std::string Said;
};

void PrintTo(const TBlankCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Said); }

class CliBlank : public Cli, public ::testing::WithParamInterface<TBlankCase> {};

TEST_P(CliBlank, IsReportedWhereItStoodAndTheRunGoesOn) {
    std::vector<std::string> argv{Vesk, "send", "--port", Port()};
    argv.insert(argv.end(), GetParam().Addresses.begin(), GetParam().Addresses.end());
    auto r = RunProcess(argv, GetParam().Input);
    EXPECT_EQ(r.ExitCode, 1);
    const auto totals = TakeTotals(r.Err, "vesk send");
    EXPECT_EQ(r.Err, GetParam().Said);
    EXPECT_EQ(totals.Sent, 2);
    EXPECT_EQ(totals.Failed, 0);  // a send the system refused; none was
    EXPECT_EQ(totals.Refused, 1);
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Payload, "0cc175b9c0f1b6a831c399e269772661");  // a
    EXPECT_EQ(got[1].Payload, "92eb5ffee6ae2fec3ad71c777531578f");  // b
}

INSTANTIATE_TEST_SUITE_P(
    Places, CliBlank,
    ::testing::Values(
        TBlankCase{
            {"a", "  ", "b"}, "", "vesk send: argument 2: empty mail address; nothing was sent\n"},
        TBlankCase{{"-"}, "a\n\nb\n", "vesk send: line 2: empty mail address; nothing was sent\n"},
        TBlankCase{
            {"a", "-"}, "\t\r\nb\n", "vesk send: line 1: empty mail address; nothing was sent\n"}),
    vesk::support::TValueName());

// Every count takes an exponent, and comes out whole.
TEST_F(Cli, ACountTakesAnExponent) {
    const auto r = RunProcess({Vesk, "send", "--port", Port(), "--repeat", "0.3e1", "a"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(DrainUpToMarker().size(), 3u);
}

TEST_F(Cli, PortTextIsReadLikeThePortField) {
    // leading spaces and hexadecimal are numbers
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", unsigned(receiver.Port()));
    auto r = RunProcess({Vesk, "send", "--port", hex, "a"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    r = RunProcess({Vesk, "send", "--port=  " + Port(), "a"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

// The one test that holds the default port, so that what goes there arrives here and nowhere
// else: a port text that is no number sends there with one warning; a digest sends nothing.
TEST(CliDefaultPort, NoNumberSendsThereWithAWarningAndADigestSendsNothing) {
    TReceiver defaultPort(DefaultPort);
    // a port text that would move the terminal's cursor is shown escaped
    for (const auto& [port, shown] :
         {std::pair{std::string("-x"), std::string("-x")},
          std::pair{std::string(10000, '1'), std::string(10000, '1')},
          std::pair{std::string("\x1b[2J\\"), std::string("\\x1b[2J\\\\")}}) {
        const auto r =
            RunProcess({Vesk, "send", "--host", "127.0.0.1", "--port=" + port, "--verbose", "a"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Err,
                  "vesk send: port \"" + shown + "\" is not a number; sending to port 44023\n");
        EXPECT_NE(r.Out.find(" 127.0.0.1:44023 "), std::string::npos) << r.Out;
    }
    const auto digest = RunProcess({Vesk, "digest", "a", "-"}, "abc\n");
    EXPECT_EQ(digest.ExitCode, 0) << digest.Err;
    const auto got = defaultPort.DrainUpToMarker();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 3u);  // the three sends, and nothing of the digest's
    for (const auto& d : *got) EXPECT_EQ(d.Payload, "0cc175b9c0f1b6a831c399e269772661");
}

TEST_F(Cli, FailurePrintsTheBoxTextAndGoesOnWithTheNextAddress) {
    // port 0 fails at the peer read-back; the next address still goes out
    auto r = RunProcess({Vesk, "send", "--port=0", "a", "b"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(TakeTotals(r.Err, "vesk send").Failed, 2);
    EXPECT_EQ(r.Err,
              "vesk send: a: Socket Error # 10057 Socket is not connected.\n"
              "vesk send: b: Socket Error # 10057 Socket is not connected.\n");
    // one address: silent but for its failure, as the window is
    const auto one = RunProcess({Vesk, "send", "--port=0", "a"});
    EXPECT_EQ(one.Err, "vesk send: a: Socket Error # 10057 Socket is not connected.\n");

    const auto mixed = RunProcess({Vesk, "send", "--port", Port(), "a", "-"}, "b\n");
    EXPECT_EQ(mixed.ExitCode, 0);
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

TEST_F(Cli, AddressesThatBeginWithADashFollowTheEndOfOptions) {
    const auto r = RunProcess({Vesk, "send", "--port", Port(), "--", "-a", "--b"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

TEST_F(Cli, BadInputGivesADeterministicDatagramOrTheStatedError) {
    // a 1 MB address on standard input, sent and digested alike
    const std::string huge(1 << 20, 'm');
    const std::string expected = DigestToHexText(DigestOfAnsiText(huge));
    auto r = RunProcess({Vesk, "send", "--port", Port(), "-"}, huge + "\n");
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    r = RunProcess({Vesk, "digest", "-"}, huge);
    EXPECT_EQ(r.Out, expected + "\n");
    // control characters, right-to-left text, a trailing ideographic space
    const std::vector<std::string> odd = {
        "a\x01"
        "b\x7f"
        "c",
        "\xE2\x80\xAE"
        "مرحبا@مثال.com",
        "you@example.com\xE3\x80\x80"};
    for (const std::string& mail : odd) {
        r = RunProcess({Vesk, "send", "--port", Port(), "--", mail}, "", {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const auto digest = RunProcess({Vesk, "digest", "--", mail}, "", {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(digest.Out.size(), 33u);
        expectedPayloads.push_back(digest.Out.substr(0, 32));
    }
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1 + odd.size());
    EXPECT_EQ(got[0].Payload, expected);
    for (std::size_t i = 0; i < odd.size(); ++i) EXPECT_EQ(got[i + 1].Payload, expectedPayloads[i]);
    // the ideographic space is not trimmed
    EXPECT_NE(expectedPayloads[2], "4fca794da0cf08804f99048d3c8b39c1");
}

TEST_F(Cli, RepeatSendsEachAddressThatManyTimesEachFromItsOwnSocket) {
    const auto r =
        RunProcess({Vesk, "send", "--port", Port(), "--repeat", "3", "--rate", "1000", "a", "b"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 6u);
    std::set<std::uint16_t> ports;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Payload,
                  i < 3 ? "0cc175b9c0f1b6a831c399e269772661" : "92eb5ffee6ae2fec3ad71c777531578f");
        ports.insert(got[i].FromPort);
    }
    EXPECT_EQ(ports.size(), 6u);
}

TEST_F(Cli, JsonGivesAnObjectPerRequestWithWhatWentWrong) {
    auto ok = RunProcess({Vesk, "send", "--json", "--host", "localhost", "--port", Port(), "a"});
    EXPECT_EQ(ok.ExitCode, 0) << ok.Err;
    EXPECT_TRUE(TakeRunObject(ok.Out)) << ok.Out;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ok.Out,
              "{\"address\":\"a\",\"ok\":true,\"digest\":\"0cc175b9c0f1b6a831c399e269772661\","
              "\"host\":\"localhost\",\"destination\":\"127.0.0.1\",\"port\":" +
                  Port() + ",\"local_port\":" + std::to_string(got[0].FromPort) + "}\n");

    auto failed = RunProcess({Vesk, "send", "--json", "--port", "0", "--", "a", " "});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_TRUE(TakeRunObject(failed.Out)) << failed.Out;
    const auto totals = TakeTotalsObject(failed.Out);
    EXPECT_EQ(totals.Failed, 1);
    EXPECT_EQ(totals.Refused, 1);
    EXPECT_EQ(failed.Out,
              "{\"address\":\"a\",\"ok\":false,\"digest\":\"0cc175b9c0f1b6a831c399e269772661\","
              "\"host\":\"127.0.0.1\",\"port\":0,\"kind\":\"EIdSocketError\",\"error\":10057,"
              "\"message\":\"Socket Error # 10057\\r\\nSocket is not connected.\"}\n"
              "{\"address\":\" \",\"ok\":false,\"kind\":\"blank\",\"argument\":2,"
              "\"message\":\"empty mail address\"}\n");
}

// An address of any length: digested as it streams in, the digest the whole would give, and
// repeated in a report as its first 4096 characters, "…" and its length in bytes.
class CliLongAddress : public Cli {
protected:
    // blanks around it longer than a piece of the input, characters of two to four bytes where
    // the pieces are cut, and far more than the reports repeat
    static std::string LongLine() {
        std::string line(70000, ' ');
        for (int i = 0; i < 40000; ++i)
            line += i % 7 == 0 ? "\xC3\xA9" : i % 11 == 0 ? "\xF0\x9F\x98\x80" : "x";
        line += " inner ";
        line += std::string(200000, 'y');
        return line + std::string(150000, ' ') + "\t";
    }
    static std::string Trimmed(const std::string& line) {
        return line.substr(line.find_first_not_of(" \t"),
                           line.find_last_not_of(" \t") - line.find_first_not_of(" \t") + 1);
    }
};

TEST_F(CliLongAddress, IsDigestedWholeBySendLoadAndDigest) {
    const std::string line = LongLine();
    const std::string digest = DigestToHexText(DigestOfAnsiText(Trimmed(line)));
    const auto printed =
        RunProcess({Vesk, "digest", "-", "a"}, line + "\r\nshort\n", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(printed.ExitCode, 0) << printed.Err;
    EXPECT_EQ(printed.Out, digest + "\n" + DigestToHexText(DigestOfAnsiText("short")) + "\n" +
                               DigestToHexText(DigestOfAnsiText("a")) + "\n");
    for (const char* command : {"send", "load"}) {
        const auto r = RunProcess({Vesk, command, "--port", Port(), "-"}, line, {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.ExitCode, 0) << command << ": " << r.Err;
        const auto got = DrainUpToMarker();
        ASSERT_EQ(got.size(), 1u) << command;
        EXPECT_EQ(got[0].Payload, digest) << command;
    }
}

TEST_F(CliLongAddress, IsRepeatedAsItsFirstCharactersAndItsLength) {
    // the 4096th character a surrogate pair, which is kept whole; then one that would reorder
    // the line, which is cut off
    const std::string start = std::string(4095, 'a') + "\xF0\x9F\x98\x80";
    const std::string line = start + "\xE2\x80\xAE" + std::string(10000, 'b');
    const std::string length = std::to_string(line.size());
    const auto failed =
        RunProcess({Vesk, "send", "--port", "0", "-"}, line + "\n", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_TRUE(failed.Err.starts_with("vesk send: " + start + "\xE2\x80\xA6 (" + length +
                                       " bytes): Socket Error # 10057 Socket is not connected.\n"))
        << failed.Err.substr(0, 200);
    const auto json =
        RunProcess({Vesk, "send", "--json", "--port", "0", "-"}, line, {"LC_ALL=C.UTF-8"});
    const std::string shortened = "{\"address\":\"" + start + "\xE2\x80\xA6\",\"length\":" + length;
    EXPECT_TRUE(WithoutRunObject(json.Out).starts_with(shortened + ",\"ok\":false,"))
        << json.Out.substr(0, 200);
    const auto sent =
        RunProcess({Vesk, "load", "--json", "--port", Port(), "-"}, line, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_TRUE(WithoutRunObject(sent.Out).starts_with(shortened + ",\"ok\":true,"))
        << sent.Out.substr(0, 200);
    EXPECT_EQ(DrainUpToMarker().size(), 1u);
    // as long as the limit: all of it, and no length
    const std::string whole(4096, 'c');
    const auto r = RunProcess({Vesk, "send", "--json", "--port", "0", whole});
    EXPECT_EQ(WithoutRunObject(r.Out).rfind("{\"address\":\"" + whole + "\",\"ok\":false,", 0), 0u)
        << r.Out.substr(0, 200);
    const auto blank = RunProcess({Vesk, "send", "--json", "--", std::string(5000, ' ')});
    EXPECT_EQ(WithoutRunObject(blank.Out).rfind("{\"address\":\"" + std::string(4096, ' ') +
                                                    "\xE2\x80\xA6\",\"length\":5000,"
                                                    "\"ok\":false,\"kind\":\"blank\"",
                                                0),
              0u)
        << blank.Out.substr(4090, 100);
}

// vesk load: every datagram on the one socket it connected at the start, in order.
TEST_F(Cli, LoadSendsEveryDigestFromOneSocketInOrder) {
    const auto r = RunProcess(
        {Vesk, "load", "--verbose", "--port", Port(), "--repeat", "2", "a", "b", "-"}, "c\nd\n");
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 8u);
    std::string expected;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string address(1, char('a' + i / 2));
        EXPECT_EQ(got[i].Payload, DigestToHexText(DigestOfAnsiText(address))) << i;
        EXPECT_EQ(got[i].FromPort, got[0].FromPort) << i;
        expected += got[i].Payload + " 127.0.0.1:" + Port() + " from port " +
                    std::to_string(got[0].FromPort) + "\n";
    }
    EXPECT_EQ(r.Out, expected);
}

// With --json, a run's first object is its facts: the command exactly as given, when it began,
// the machine, the destination as given and, for load, its way of sending.
TEST_F(Cli, JsonBeginsWithTheRunsFacts) {
    for (const char* command : {"send", "load"}) {
        const auto r = RunProcess({Vesk, command, "--json", "--port", Port(), "--", "[a]", "\"b\""},
                                  "", {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(DrainUpToMarker().size(), 2u);
        const std::regex facts(
            "\\{\"kind\":\"run\",\"command\":\"vesk " + std::string(command) + " --json --port " +
            Port() + " -- \\[a\\] \\\\\"b\\\\\"\",\"start_utc\":\"" + support::UtcPattern +
            "\",\"host\":\"[^\"]+\",\"kernel\":\"Linux [^\"]+\",\"locale\":\"C\\.UTF-8\","
            "\"charset\":\"UTF-8\","
            "\"destination\":\"127\\.0\\.0\\.1\",\"port\":\"" +
            Port() + "\"" +
            (command == std::string("load") ? ",\"sending\":\"sending [^\"]+\"" : "") + "\\}");
        const std::string first = r.Out.substr(0, r.Out.find('\n'));
        EXPECT_TRUE(std::regex_match(first, facts)) << first;
    }
}

TEST_F(Cli, LoadSaysWhichModeAndWhichSharedPortInItsJson) {
    auto r = RunProcess({Vesk, "load", "--json", "--port", Port(), "--", "a", " "});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(TakeRunObject(r.Out)) << r.Out;
    EXPECT_EQ(TakeTotalsObject(r.Out).Sent, 1);
    EXPECT_EQ(TakeTotals(r.Err, "vesk load").Refused, 1);
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(r.Out,
              "{\"address\":\"a\",\"ok\":true,\"digest\":\"0cc175b9c0f1b6a831c399e269772661\","
              "\"host\":\"127.0.0.1\",\"destination\":\"127.0.0.1\",\"port\":" +
                  Port() + ",\"local_port\":" + std::to_string(got[0].FromPort) +
                  ",\"mode\":\"one-socket\"}\n"
                  "{\"address\":\" \",\"ok\":false,\"kind\":\"blank\",\"argument\":2,"
                  "\"message\":\"empty mail address\"}\n");
    EXPECT_EQ(r.Err, "vesk load: argument 2: empty mail address; nothing was sent\n");
}

// A blank or unreadable address sends nothing for itself and the others still go.
TEST_F(Cli, LoadKeepsThePerAddressRules) {
    auto r =
        RunProcess({Vesk, "load", "--port", Port(), "-"}, "a\n\ncaf\xE9\nb\n", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.ExitCode, 1);
    const auto totals = TakeTotals(r.Err, "vesk load");
    EXPECT_EQ(totals.Sent, 2);
    EXPECT_EQ(totals.Refused, 2);
    EXPECT_EQ(r.Err,
              "vesk load: line 2: empty mail address; nothing was sent\n"
              "vesk load: line 3: not valid text in the locale's character set (UTF-8); nothing "
              "was sent\n");
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Payload, "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(got[1].Payload, "92eb5ffee6ae2fec3ad71c777531578f");
}

// What fails at the start (the lookup, the socket, the connect) is one line naming where the
// socket was to go, and nothing goes.
TEST_F(Cli, LoadThatCannotConnectSaysSoOnceAndSendsNothing) {
    const auto r = RunProcess({Vesk, "load", "--port", "0", "a", "b"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "vesk load: 127.0.0.1:0: Socket Error # 10057 Socket is not connected.\n");
    const auto named = RunProcess({Vesk, "load", "--host", " localhost ", "--port", "0", "a"});
    EXPECT_EQ(named.Err, "vesk load: localhost:0: Socket Error # 10057 Socket is not connected.\n");
    EXPECT_EQ(r.Out, "");
}

// Past one machine: the address list split into shards, one vesk send each, here two at once
// through GNU parallel; every address arrives once and the JSON of the shards merges by line.
TEST_F(Cli, ShardsThroughGnuParallelSendEveryAddressOnce) {
    std::string input;
    std::multiset<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string address = "user" + std::to_string(i) + "@example.com";
        input += address + "\n";
        expected.insert(DigestToHexText(DigestOfAnsiText(address)));
    }
    // parallel keeps its notes in the home folder: the test's own
    const TTempFolder home;
    const auto r = RunProcess({"/bin/bash", "-c",
                               "parallel --will-cite --pipe -N 250 -j 2 \"$VESK\" send --json "
                               "--port \"$PORT\" -"},
                              input, {"VESK=" + Vesk, "PORT=" + Port(), "HOME=" + home.Path()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    std::multiset<std::string> payloads;
    for (const auto& d : got) payloads.insert(d.Payload);
    EXPECT_TRUE(payloads == expected) << got.size() << " datagrams";
    // each shard's facts, its objects, then its totals
    std::size_t lines = 0, ok = 0, totals = 0, runs = 0;
    for (std::size_t at = 0; (at = r.Out.find("{\"kind\":\"run\",", at)) != std::string::npos; ++at)
        ++runs;
    for (std::size_t at = 0; (at = r.Out.find("\"ok\":true", at)) != std::string::npos; ++at) ++ok;
    for (std::size_t at = 0;
         (at = r.Out.find("{\"kind\":\"totals\",\"sent\":250,", at)) != std::string::npos; ++at)
        ++totals;
    for (const char c : r.Out) lines += c == '\n';
    EXPECT_EQ(lines, 2016u);
    EXPECT_EQ(ok, 2000u);
    EXPECT_EQ(totals, 8u);
    EXPECT_EQ(runs, 8u);
}

// A line from a slow producer leaves at once, each datagram while the producer still holds
// standard input open: send sends as it reads, and load's batch does not wait to fill.
class CliSlowProducer : public Cli, public ::testing::WithParamInterface<std::string> {};

TEST_P(CliSlowProducer, HasEachLineSentAsItArrives) {
    TProcess sender({Vesk, GetParam(), "--port", Port(), "-"});
    for (const std::string line : {"a", "b"}) {
        sender.WriteStdin(line + "\n");
        const auto got = receiver.Receive();
        ASSERT_TRUE(got) << "nothing came for " << line;
        EXPECT_EQ(got->Payload, DigestToHexText(DigestOfAnsiText(line)));
    }
    const auto r = sender.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(Commands, CliSlowProducer, ::testing::Values("send", "load"),
                         support::TValueName());

// --count and --duration: the addresses again from the first, each --repeat times in a row,
// until the limit; what ended the run is in its totals, and a blank address is refused once.
struct TRunLengthCase {
    const char* Name;
    std::vector<std::string> Words;  // after the command and its port
    std::string Input;               // standard input, for "-"
    std::string Sent;                // the addresses in the order they arrive
    int ExitCode;
    const char* Ended;
};
void PrintTo(const TRunLengthCase& row, std::ostream* os) { *os << row.Name; }

class CliRunLength : public Cli,
                     public ::testing::WithParamInterface<std::tuple<std::string, TRunLengthCase>> {
};

TEST_P(CliRunLength, GoesRoundTheAddressesUntilItsLimit) {
    const auto& [command, c] = GetParam();
    std::vector<std::string> argv{Vesk, command, "--port", Port(), "--json"};
    argv.insert(argv.end(), c.Words.begin(), c.Words.end());
    auto r = RunProcess(argv, c.Input);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_TRUE(TakeRunObject(r.Out)) << r.Out;
    std::string sent;
    for (const auto& d : DrainUpToMarker()) {
        const std::string letter(1, char('a' + (d.Payload == support::DigestTextOf("b"))));
        EXPECT_TRUE(d.Payload == support::DigestTextOf("a") ||
                    d.Payload == support::DigestTextOf("b"));
        sent += letter;
    }
    if (c.Sent == "*") {
        EXPECT_FALSE(sent.empty());
        EXPECT_EQ(sent.substr(0, 4), std::string("abab").substr(0, sent.size()));
    } else {
        EXPECT_EQ(sent, c.Sent);
    }
    EXPECT_NE(r.Err.find(std::string(", ended by ") + c.Ended + "; "), std::string::npos) << r.Err;
    const auto totals = TakeTotalsObject(r.Out);
    ASSERT_TRUE(totals.Found) << r.Out;
    EXPECT_EQ(totals.Sent, static_cast<long long>(sent.size()));
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'),
              static_cast<long long>(sent.size()) + totals.Refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRunLength,
    ::testing::Combine(
        ::testing::Values("send", "load"),
        ::testing::Values(
            TRunLengthCase{"count", {"--count", "5", "a", "b"}, "", "ababa", 0, "--count"},
            TRunLengthCase{"count_with_repeat",
                           {"--count", "5", "--repeat", "2", "a", "b"},
                           "",
                           "aabba",
                           0,
                           "--count"},
            TRunLengthCase{
                "count_shorter_than_the_list", {"--count", "1", "a", "b"}, "", "a", 0, "--count"},
            TRunLengthCase{
                "count_of_standard_input", {"--count", "3", "-"}, "a\n\nb\n", "aba", 1, "--count"},
            TRunLengthCase{"duration",
                           {"--duration", "0.2", "--rate", "100", "a", "b"},
                           "",
                           "*",
                           0,
                           "--duration"})),
    [](const auto& row) { return std::get<0>(row.param) + "_" + std::get<1>(row.param).Name; });

// Standard input is kept for the rounds after the first within a bound: a list past it is sent
// once, and the run says so and fails.
TEST_F(Cli, AListTooLargeToKeepIsSentOnceAndTheRunSaysSo) {
    std::string input;
    const int lines = 3'500'000;  // past 256 MiB as they are kept
    input.reserve(std::size_t(lines) * 12);
    for (int i = 0; i < lines; ++i) {
        input += 'u';
        input += std::to_string(i);
        input += "@x\n";
    }
    const auto r = RunProcess({Vesk, "load", "--port", Port(), "--count", "4000000", "-"}, input);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("vesk load: the addresses take more than 256 MiB to keep; the list was "
                         "sent once, not again\n"),
              std::string::npos)
        << r.Err.substr(0, 500);
    EXPECT_NE(r.Err.find("vesk load: 3500000 sent, 0 failed, 0 refused in "), std::string::npos)
        << r.Err.substr(0, 500);
}

// --summary: the totals alone, no object a datagram that went; a failure's stays.
TEST_F(Cli, SummaryLeavesOutEachDatagramThatWentButNotAFailure) {
    for (const char* command : {"send", "load"}) {
        auto r = RunProcess({Vesk, command, "--json", "--summary", "--port", Port(), "a", "b"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_TRUE(TakeRunObject(r.Out)) << command;
        const auto totals = TakeTotalsObject(r.Out);
        EXPECT_EQ(totals.Sent, 2) << command;
        EXPECT_EQ(r.Out, "") << command;
        EXPECT_EQ(DrainUpToMarker().size(), 2u) << command;
    }
    auto failed = RunProcess({Vesk, "send", "--json", "--summary", "--port", "0", "a"});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(TakeTotalsObject(failed.Out).Failed, -1);  // one datagram asked: no totals
    EXPECT_NE(failed.Out.find("\"ok\":false"), std::string::npos) << failed.Out;
    EXPECT_NE(failed.Err.find("vesk send: a: Socket Error # 10057"), std::string::npos)
        << failed.Err;
}

}  // namespace
}  // namespace vesk::process
