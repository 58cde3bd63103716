// vesk listen as a process: the lines of what arrives, the verdict on a list, and the reports
// over time.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "CliProcess.h"
#include "LoopbackAddress.h"
#include "md5ansi/md5ansi.h"
#include "Sanitizers.h"
#include "texts/ClientDefaults.h"

namespace vesk::process {
namespace {

using support::WithoutStartUtc;

class CliListen : public ::testing::Test {
protected:
    // Starts a listener on a port of the system's choosing and gives that port.
    std::uint16_t Start(std::vector<std::string> extra) {
        std::vector<std::string> argv{Vesk, "listen", "--port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        listener = std::make_unique<TProcess>(argv);
        // what it says of its list comes first
        std::string ready = listener->ReadErrLine();
        for (int i = 0; i < 10 && ready.rfind("vesk listen: listening on ", 0) != 0; ++i) {
            before += ready;
            ready = listener->ReadErrLine();
        }
        const auto colon = ready.rfind(':');
        EXPECT_EQ(ready.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << ready;
        return colon == std::string::npos ? 0 : std::uint16_t(std::stoi(ready.substr(colon + 1)));
    }
    std::unique_ptr<TProcess> listener;
    std::string before;  // its lines before it listened
};

TEST_F(CliListen, PrintsSourceLengthAndPayloadThenStopsAtTheCount) {
    const std::uint16_t port = Start({"--count", "2"});
    ASSERT_NE(port, 0);
    const auto sent = RunProcess({Vesk, "send", "--port", std::to_string(port), "--verbose", "a"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const std::string localPort =
        sent.Out.substr(sent.Out.rfind(' ') + 1, sent.Out.size() - sent.Out.rfind(' ') - 2);

    // a payload that is not printable text
    const std::string binary("\x00\xff\x10", 3);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = support::LoopbackAddress(port);
    ::sendto(s, binary.data(), binary.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&from), &length);
    ::close(s);

    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "127.0.0.1:" + localPort +
                         " 32 text 0cc175b9c0f1b6a831c399e269772661\n127.0.0.1:" +
                         std::to_string(ntohs(from.sin_port)) + " 3 hex 00ff10\n");
}

TEST_F(CliListen, AnInterruptBeforeTheCountEndsItWith130) {
    ASSERT_NE(Start({"--count", "5"}), 0);
    listener->Signal(SIGINT);
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 130);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "vesk listen: 0 received, 0 dropped by the system, 0 left unread\n");
}

TEST_F(CliListen, BindsToLocalhostAndEndsAfterTheQuietTime) {
    // without a count the quiet time is the end it was asked for; before a count it is not
    for (const auto& [extra, code] :
         {std::pair{std::vector<std::string>{"--bind", "LocalHost", "--timeout", "0.1"}, 0},
          std::pair{
              std::vector<std::string>{"--bind", " 127.0.0.1 ", "--timeout", "0.1", "--count", "3"},
              1}}) {
        ASSERT_NE(Start(extra), 0);
        const auto r = listener->Wait();
        EXPECT_EQ(r.ExitCode, code);
        EXPECT_EQ(r.Err, "vesk listen: 0 received, 0 dropped by the system, 0 left unread\n");
    }
}

// --rcvbuf asks the system for a receive buffer; --verbose says what it granted.
TEST_F(CliListen, SaysWhatTheSystemGrantedOfTheBufferAskedFor) {
    Start({"--rcvbuf", "65536", "--verbose", "--timeout", "0.01"});
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(std::regex_search(
        r.Err,
        std::regex("^vesk listen: receive buffer: 65536 bytes asked, [1-9][0-9]* granted\n")))
        << r.Err;
}

TEST_F(CliListen, JsonGivesAnObjectPerDatagramAndTheTotals) {
    const std::uint16_t port = Start({"--count", "2", "--json"});
    const auto sent =
        RunProcess({Vesk, "send", "--port", std::to_string(port), "--json", "a", "b"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0);
    // first the run's facts: the command as given, the machine, what the system granted
    const std::regex expected(
        "\\{\"kind\":\"run\",\"command\":\"vesk listen --port 0 --count 2 "
        "--json\",\"host\":\"[^\"]+\","
        "\"kernel\":\"Linux "
        "[^\"]+\",\"locale\":\"[^\"]+\",\"charset\":\"[^\"]+\",\"listening\":\"127\\.0\\.0\\.1:" +
        std::to_string(port) +
        "\",\"sockets\":1,\"receive_buffer\":[1-9][0-9]*,\"coalescing\":\"(on|off)\"\\}\n"
        "\\{\"source\":\"127\\.0\\.0\\.1\",\"port\":[0-9]+,\"length\":32,\"encoding\":\"text\","
        "\"payload\":\"0cc175b9c0f1b6a831c399e269772661\"\\}\n"
        "\\{\"source\":\"127\\.0\\.0\\.1\",\"port\":[0-9]+,\"length\":32,\"encoding\":\"text\","
        "\"payload\":\"92eb5ffee6ae2fec3ad71c777531578f\"\\}\n"
        "\\{\"kind\":\"totals\",\"received\":2,\"dropped\":0,\"unread\":0\\}\n");
    EXPECT_TRUE(std::regex_match(WithoutStartUtc(r.Out), expected)) << r.Out;
}

// vesk listen --expect: each datagram named by the address it is the digest of, and the
// verdict at the end on what was missing, doubled, unknown or out of order.
class CliExpect : public CliListen {
protected:
    // the list, with a blank line and an address on two lines
    std::string List() {
        const std::string path = folder.Path() + "/addresses.txt";
        std::ofstream(path) << "a@x\nb@x\n\nc@x\nd@x\nb@x\n";
        return path;
    }
    // from one socket, whose order is the one the listener judges
    void SendRaw(std::uint16_t port, const std::string& payload) {
        sockaddr_in to = support::LoopbackAddress(port);
        ::sendto(fSocket, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    ~CliExpect() override { ::close(fSocket); }
    TTempFolder folder;
    const int fSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
};

TEST_F(CliExpect, NamesWhatWasMissingDoubledUnknownAndOutOfOrder) {
    const std::string list = List();
    const std::uint16_t port = Start({"--expect", list, "--count", "7"});
    ASSERT_NE(port, 0);
    // b before a (out of order), a twice (one too many), an address on no list, and no c or d
    for (const char* address : {"b@x", "a@x", "a@x", "x@y", "b@x"})
        SendRaw(port, DigestToHexText(DigestOfAnsiText(address)));
    SendRaw(port, "not a digest");
    SendRaw(port, "4FCA794DA0CF08804F99048D3C8B39C1");  // uppercase: no digest a send carries
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, CriteriaFailed);
    const std::vector<std::string> names = {
        "b@x", "a@x", "a@x", "(not on the list)", "b@x", "(not on the list)", "(not on the list)"};
    std::istringstream lines(r.Out);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i)
        EXPECT_TRUE(i < names.size() && line.ends_with(" " + names[i])) << line;
    EXPECT_EQ(i, names.size());
    EXPECT_NE(r.Err.find("vesk listen: " + list + ": line 3: empty mail address; not expected\n"),
              std::string::npos)
        << r.Err;
    // the two lines missing are one run, placed in time by the line before it
    EXPECT_TRUE(std::regex_search(
        r.Err, std::regex("\nvesk listen: missing: lines 4-5 \\(2 datagrams\\): c@x to d@x; after "
                          "line 2 at [0-9]+\\.[0-9]{2} s, before the list's end\n")))
        << r.Err;
    EXPECT_NE(r.Err.find("\nvesk listen: duplicate: line 1: a@x (received 2 times, expected 1)\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: expected 5, received 7, distinct 2, missing 2, duplicates "
                         "1, unknown 3 (2 not digests), reordered 2, sources 1; arrivals from "),
              std::string::npos)
        << r.Err;
}

TEST_F(CliExpect, EndsByItselfWithZeroOnceEveryAddressCameAsOftenAsExpected) {
    const std::string list = List();
    const std::uint16_t port = Start({"--expect", list, "--repeat", "2", "--json"});
    ASSERT_NE(port, 0);
    const auto sent = RunProcess({Vesk, "load", "--port", std::to_string(port), "--repeat", "2",
                                  "a@x", "b@x", "b@x", "c@x", "d@x"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener->Wait();  // no count, no timeout: the list says when it is done
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 12);  // the facts, 10, the totals
    EXPECT_NE(r.Out.find("\"payload\":\"" + DigestToHexText(DigestOfAnsiText("c@x")) +
                         "\",\"address\":\"c@x\"}\n"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(
        WithoutStartUtc(r.Out),
        std::regex("\\{\"kind\":\"totals\",\"received\":10,\"dropped\":0,\"unread\":0,"
                   "\"expected\":10,\"distinct\":4,\"missing\":0,\"duplicates\":0,"
                   "\"unknown\":0,\"malformed\":0,\"reordered\":0,\"sources\":1,"
                   "\"first\":[0-9.]+,"
                   "\"last\":[0-9.]+,\"rate\":[0-9.]+\\}\n$")))
        << r.Out.substr(r.Out.size() > 300 ? r.Out.size() - 300 : 0);
}

// --sockets: the system spreads the sources over the sockets, each keeps its order, and the
// verdict is one: every address once, none reordered, each socket's share summed.
TEST_F(CliExpect, SpreadsItsSourcesOverManySocketsAndJudgesThemAsOne) {
    const std::string list = folder.Path() + "/many.txt";
    {
        std::ofstream out(list);
        for (int i = 0; i < 64; ++i) out << "a" << i << "@x\n";
    }
    const std::uint16_t port =
        Start({"--sockets", "4", "--expect", list, "--summary", "--verbose", "--json"});
    ASSERT_NE(port, 0);
    std::vector<int> sources;
    for (int i = 0; i < 16; ++i) sources.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to = support::LoopbackAddress(port);
    // each source its own four lines of the list, in order, the sources by turns
    for (int line = 0; line < 4; ++line)
        for (int source = 0; source < 16; ++source) {
            char address[16];
            std::snprintf(address, sizeof address, "a%d@x", source * 4 + line);
            const std::string payload = DigestToHexText(DigestOfAnsiText(address));
            ::sendto(sources[std::size_t(source)], payload.data(), payload.size(), 0,
                     reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    for (const int s : sources) ::close(s);
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"sockets\":4,"), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("vesk listen: expected 64, received 64, distinct 64, missing 0, "
                         "duplicates 0, unknown 0 (0 not digests), reordered 0, sources 16;"),
              std::string::npos)
        << r.Err;
    std::smatch each;
    ASSERT_TRUE(std::regex_search(r.Err, each,
                                  std::regex("received on each of 4 sockets: ([0-9]+), ([0-9]+), "
                                             "([0-9]+), ([0-9]+)\n")))
        << r.Err;
    int sum = 0, used = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
        sum += std::stoi(each[i]);
        used += std::stoi(each[i]) > 0;
    }
    EXPECT_EQ(sum, 64);
    // sixteen sources all on one socket of four: once in a billion runs
    EXPECT_GE(used, 2) << r.Err;
}

// With many sockets the lines and objects are made on the sockets' threads: they are those one
// socket writes, a name that needs escaping (made on the run's thread) and one that does not
// alike, and each source's in its order.
class CliSpreadLines : public CliExpect, public ::testing::WithParamInterface<bool> {
protected:
    // The lines of one run of sixteen sources' datagrams into a listener on so many sockets.
    std::vector<std::string> Lines(const std::string& list, const std::string& sockets) {
        std::vector<std::string> argv{"--sockets", sockets, "--expect", list, "--count", "64"};
        if (GetParam()) argv.push_back("--json");
        const std::uint16_t port = Start(argv);
        EXPECT_NE(port, 0);
        // once the list is read: what came before it is the run's own thread's to make
        std::string ready = listener->ReadErrLine();
        for (int i = 0; i < 10 && ready.rfind("vesk listen: ready: ", 0) != 0; ++i)
            ready = listener->ReadErrLine();
        EXPECT_EQ(ready.rfind("vesk listen: ready: ", 0), 0u) << ready;
        std::vector<int> sources;
        for (int i = 0; i < 16; ++i) sources.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
        sockaddr_in to = support::LoopbackAddress(port);
        const std::vector<std::string> payloads = {
            DigestToHexText(DigestOfAnsiText("a@x")),
            DigestToHexText(DigestOfAnsiText("us\xc3\xa9r@x")),
            DigestToHexText(DigestOfAnsiText("back\\slash@x")), "not a digest"};
        for (const std::string& payload : payloads)
            for (const int s : sources)
                ::sendto(s, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to);
        for (const int s : sources) ::close(s);
        const auto r = listener->Wait();
        EXPECT_EQ(r.ExitCode, CriteriaFailed) << r.Err;  // each address came sixteen times
        std::vector<std::string> lines;
        std::istringstream in(support::WithoutRunObject(r.Out));
        for (std::string line; std::getline(in, line);)
            if (line.find("\"kind\":\"") == std::string::npos) lines.push_back(line);
        return lines;
    }
    // Each source's lines in their order, the source's port left out: the sockets the system
    // gave the senders differ from run to run.
    static std::vector<std::string> BySource(const std::vector<std::string>& lines) {
        std::map<std::string, std::string> each;
        for (const std::string& line : lines) {
            static const std::regex port("^(127\\.0\\.0\\.1:[0-9]+ |.*\"port\":[0-9]+,)");
            std::smatch m;
            const std::string key = std::regex_search(line, m, port) ? m.str() : "";
            each[key] += std::regex_replace(line, port, "") + "\n";
        }
        std::vector<std::string> runs;
        for (const auto& [key, text] : each) runs.push_back(text);
        std::sort(runs.begin(), runs.end());
        return runs;
    }
};

TEST_P(CliSpreadLines, AreTheLinesOneSocketWrites) {
    const std::string list = folder.Path() + "/names.txt";
    std::ofstream(list) << "a@x\nus\xc3\xa9r@x\nback\\slash@x\n";
    const std::vector<std::string> one = Lines(list, "1"), many = Lines(list, "3");
    ASSERT_EQ(one.size(), 64u);
    EXPECT_EQ(BySource(many), BySource(one));
    const std::string all = [&] {
        std::string text;
        for (const std::string& line : many) text += line + "\n";
        return text;
    }();
    // the name with nothing to escape as its bytes, the other escaped
    EXPECT_NE(all.find(GetParam() ? "\"address\":\"us\xc3\xa9r@x\"" : " us\xc3\xa9r@x\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find(GetParam() ? "\"address\":\"back\\\\slash@x\"" : " back\\\\slash@x\n"),
              std::string::npos)
        << all;
}

INSTANTIATE_TEST_SUITE_P(LinesAndObjects, CliSpreadLines, ::testing::Bool(), support::TValueName());

// A run that went round its list again, judged by what it sent (--sent): it passes and ends by
// itself; with --summary no line is written for a datagram, only the verdict's.
TEST_F(CliExpect, JudgesARunThatWentRoundItsListByWhatItSent) {
    const std::string addresses = "a@x\nb@x\n\nc@x\nd@x\n", list = folder.Path() + "/round.txt";
    std::ofstream(list) << addresses;
    const std::uint16_t port = Start({"--expect", list, "--sent", "11", "--summary", "--json"});
    ASSERT_NE(port, 0);
    const auto sent =
        RunProcess({Vesk, "load", "--port", std::to_string(port), "--count", "11", "-"}, addresses);
    ASSERT_EQ(sent.ExitCode, 1) << sent.Err;  // the blank line is refused
    EXPECT_NE(sent.Err.find("11 sent, 0 failed, 1 refused"), std::string::npos) << sent.Err;
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // the facts and the totals alone
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 2) << r.Out;
    EXPECT_NE(r.Out.find("\"received\":11,"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"expected\":11,\"distinct\":4,\"missing\":0,\"duplicates\":0,"
                         "\"unknown\":0,\"malformed\":0,\"reordered\":0"),
              std::string::npos)
        << r.Out;
}

// --sent, --repeat and --rounds tell what the senders did with a list, and go with one;
// --rounds judges what came, and goes with neither of the others.
TEST(CliExpectList, SentRepeatAndRoundsGoWithAList) {
    for (const char* option : {"--sent", "--repeat"}) {
        const auto r = RunProcess({Vesk, "listen", "--port", "0", option, "10"});
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Err, "vesk listen: " + std::string(option) + " goes with --expect\n");
    }
    for (const std::vector<std::string>& judged :
         {std::vector<std::string>{"--rounds"}, std::vector<std::string>{"--senders", "s.json"}}) {
        std::vector<std::string> alone{Vesk, "listen", "--port", "0"};
        alone.insert(alone.end(), judged.begin(), judged.end());
        const auto r = RunProcess(alone);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Err, "vesk listen: " + judged[0] + " goes with --expect\n");
        for (const char* option : {"--sent", "--repeat"}) {
            std::vector<std::string> both{Vesk,       "listen", "--port", "0",
                                          "--expect", "list",   option,   "2"};
            both.insert(both.end(), judged.begin(), judged.end());
            const auto b = RunProcess(both);
            EXPECT_EQ(b.ExitCode, 2);
            EXPECT_EQ(b.Err,
                      "vesk listen: " + judged[0] + " goes with neither --sent nor --repeat\n");
        }
    }
}

// The senders' saved --json lines, read once the run has ended, make the verdict exact: each
// address expected as often as their totals say they sent it; without their totals, the
// rounds alone judge, and the line says so.
TEST(CliExpectRounds, JudgesExactlyByTheSendersTotals) {
    const TTempFolder folder;
    const std::string list = folder.Path() + "/list", saved = folder.Path() + "/senders.json";
    std::string lines;
    for (const char* address : {"a@x", "b@x", "c@x", "d@x"}) lines += std::string(address) + "\n";
    std::ofstream(list) << lines;
    for (const bool totals : {true, false}) {
        TProcess listener({Vesk, "listen", "--port", "0", "--timeout", "1", "--expect", list,
                           "--senders", saved});
        const std::string listening = listener.ReadErrLine();
        const std::string port = listening.substr(listening.rfind(':') + 1);
        const auto sent = RunProcess(
            {Vesk, "load", "--port", port, "--count", "10", "--json", "--summary", "-"}, lines);
        ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
        std::ofstream(saved) << (totals ? sent.Out : std::string("{\"kind\":\"run\"}\n"));
        const auto r = listener.Wait();
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Err.find("vesk listen: expected 10, received 10, distinct 4, missing 0, "
                             "duplicates 0,"),
                  std::string::npos)
            << r.Err;
        EXPECT_EQ(r.Err.find("not known") == std::string::npos, totals) << r.Err;
        EXPECT_EQ(r.Err.find("vesk listen: --senders " + saved +
                             ": no sender's totals in it (has every sender ended?); judged from "
                             "the rounds alone\n") == std::string::npos,
                  totals)
            << r.Err;
    }
}

// The senders' lines are read a line at a time: an object a datagram (no --summary) and a line
// far longer than any totals object are passed over, and the totals after them still count.
TEST(CliExpectRounds, FindsTheSendersTotalsAmongAllTheirLines) {
    const TTempFolder folder;
    const std::string list = folder.Path() + "/list", saved = folder.Path() + "/senders.json";
    std::ofstream(list) << "a@x\nb@x\n";
    TProcess listener(
        {Vesk, "listen", "--port", "0", "--timeout", "1", "--expect", list, "--senders", saved});
    const std::string listening = listener.ReadErrLine();
    const std::string port = listening.substr(listening.rfind(':') + 1);
    const auto sent =
        RunProcess({Vesk, "load", "--port", port, "--count", "6000", "--json", "-"}, "a@x\nb@x\n");
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    std::ofstream(saved) << std::string(100000, 'x') << "\n" << sent.Out;
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: expected 6000, received 6000, distinct 2, missing 0, "),
              std::string::npos)
        << r.Err;
}

// A sender that goes through the list for as long as it goes (--count past the list, or
// --duration) is judged from the rounds it went through: nothing doubled or reordered, and the
// rest of its last round said to be not known.
TEST(CliExpectRounds, JudgesASenderThatWentThroughTheListAsFarAsItWent) {
    const TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    std::string lines;
    for (int i = 1; i <= 10; ++i) {
        lines += 'u';
        lines += std::to_string(i);
        lines += "@x\n";
    }
    std::ofstream(list) << lines;
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"--count", "25"},
          std::vector<std::string>{"--duration", "0.3", "--rate", "1000"}}) {
        TProcess listener(
            {Vesk, "listen", "--port", "0", "--timeout", "1", "--expect", list, "--rounds"});
        const std::string listening = listener.ReadErrLine();
        const std::string port = listening.substr(listening.rfind(':') + 1);
        std::vector<std::string> load{Vesk, "load", "--port", port};
        load.insert(load.end(), how.begin(), how.end());
        load.push_back("-");
        const auto sent = RunProcess(load, lines);
        ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
        const auto r = listener.Wait();
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Err.find(", missing 0, duplicates 0, unknown 0 (0 not digests), reordered 0,"),
                  std::string::npos)
            << r.Err;
        if (how[0] == "--count") {
            EXPECT_NE(r.Err.find("vesk listen: not known: round 3, lines 6-10 (5 datagrams): after "
                                 "the last datagram; lost, or never sent\n"),
                      std::string::npos)
                << r.Err;
        }
    }
}

// A list of many lines that cannot be expected names a few and counts the rest.
TEST(CliExpectList, NamesAFewLinesItCannotExpectAndCountsTheRest) {
    const TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    std::ofstream(list) << std::string(25, '\n') << "a@x\n";
    const auto r =
        RunProcess({Vesk, "listen", "--port", "0", "--timeout", "0.01", "--expect", list});
    EXPECT_EQ(r.ExitCode, CriteriaFailed);
    std::size_t notExpected = 0;
    for (std::size_t at = 0; (at = r.Err.find("; not expected\n", at)) != std::string::npos; ++at)
        ++notExpected;
    EXPECT_EQ(notExpected, 11u) << r.Err;
    EXPECT_NE(r.Err.find(list + ": line 10: empty mail address; not expected\nvesk listen: " +
                         list + ": 15 more lines blank or not text; not expected\n"),
              std::string::npos)
        << r.Err;
}

// A list with no address ends the run as bad usage, saying what was received meanwhile.
TEST(CliExpectList, OfNoAddressEndsTheRunWithItsTotals) {
    const TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    std::ofstream(list) << "\n \n";
    const auto r = RunProcess({Vesk, "listen", "--port", "0", "--timeout", "5", "--expect", list});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("vesk listen: " + list +
                         ": no mail address in the list\nvesk listen: 0 "
                         "received, 0 dropped by the system, 0 left unread\n"),
              std::string::npos)
        << r.Err;
}

// A thread the system will not start (here for want of address space for its stack) is one
// line, the totals, and exit status 1, with many sockets and with a list alike.
TEST(CliListenLimits, AThreadThatCannotStartIsOneLineAndExitOne) {
#ifdef VESK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit a bounded address space";
#endif
    const TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    std::ofstream(list) << "a@x\n";
    for (const std::string& options : {std::string("--sockets 4"), "--expect " + list}) {
        const auto r = RunProcess({"/bin/bash", "-c",
                                   "ulimit -s 4000000 && ulimit -v 3000000 && exec \"$0\" listen "
                                   "--port 0 --timeout 0.01 " +
                                       options,
                                   Vesk});
        EXPECT_EQ(r.ExitCode, 1) << options;
        EXPECT_NE(r.Err.find("vesk listen: cannot start a thread: "), std::string::npos)
            << options << ": " << r.Err;
    }
}

// --interval: a report of each interval, one after another from the start to the end, whose
// counts add up to the run's.
TEST(CliInterval, ReportsFollowOnFromTheStartToTheEndAndAddUpToTheTotals) {
    const TReceiver receiver;
    const std::string port = std::to_string(receiver.Port());
    for (const char* command : {"send", "load"}) {
        auto r = RunProcess({Vesk, command, "--json", "--port", port, "--rate", "200", "--repeat",
                             "60", "--interval", "0.05", "a"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(TakeTotalsObject(r.Out).Sent, 60) << command;
        const std::regex object(
            "\\{\"kind\":\"interval\",\"start\":([0-9.]+),\"end\":([0-9.]+),\"sent\":([0-9]+),"
            "\"failed\":0,\"rate\":[0-9.]+\\}");
        std::string previousEnd = "0.000";
        long long sent = 0, reports = 0;
        const std::string out = WithoutStartUtc(r.Out);
        for (auto m = std::sregex_iterator(out.begin(), out.end(), object);
             m != std::sregex_iterator(); ++m, ++reports) {
            EXPECT_EQ((*m)[1].str(), previousEnd) << command;
            previousEnd = (*m)[2].str();
            sent += std::stoll((*m)[3]);
        }
        EXPECT_GE(reports, 3) << command;  // 0.3 s of sending in intervals of 0.05 s
        EXPECT_EQ(sent, 60) << command;
        const std::regex line("vesk " + std::string(command) +
                              ": [0-9]+\\.[0-9]{2}-[0-9]+\\.[0-9]{2} s: [0-9]+ sent, 0 failed "
                              "\\([0-9.,]+ a second\\)\n");
        EXPECT_EQ(std::distance(std::sregex_iterator(r.Err.begin(), r.Err.end(), line),
                                std::sregex_iterator()),
                  reports)
            << r.Err;
    }
}

TEST_F(CliListen, ReportsWhatArrivedInEachInterval) {
    const std::uint16_t port = Start({"--count", "20", "--interval", "0.05", "--json"});
    ASSERT_NE(port, 0);
    const auto sent = RunProcess(
        {Vesk, "load", "--port", std::to_string(port), "--rate", "100", "--repeat", "20", "a"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const std::regex object(
        "\\{\"kind\":\"interval\",\"start\":[0-9.]+,\"end\":[0-9.]+,"
        "\"received\":([0-9]+),\"dropped\":0,\"rate\":[0-9.]+\\}");
    long long received = 0;
    const std::string out = WithoutStartUtc(r.Out);
    for (auto m = std::sregex_iterator(out.begin(), out.end(), object); m != std::sregex_iterator();
         ++m)
        received += std::stoll((*m)[1]);
    EXPECT_EQ(received, 20) << r.Out;
}

TEST(CliExpectList, ThatCannotBeReadIsOneLineAndNothingIsListenedTo) {
    const auto r = RunProcess({Vesk, "listen", "--port", "0", "--expect", "/"});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Err, "vesk listen: /: Is a directory\n");
    const auto none = RunProcess({Vesk, "listen", "--port", "0", "--expect", "/no/such/list"});
    EXPECT_EQ(none.Err, "vesk listen: /no/such/list: No such file or directory\n");
    // one whose lines are all blank or unreadable expects nothing, which no run can fail
    const TTempFolder folder;
    const std::string empty = folder.Path() + "/list.txt";
    std::ofstream(empty) << "\n  \n";
    const auto nothing = RunProcess({Vesk, "listen", "--port", "0", "--expect", empty});
    EXPECT_EQ(nothing.ExitCode, 2);
    EXPECT_NE(nothing.Err.find("vesk listen: " + empty + ": no mail address in the list\n"),
              std::string::npos)
        << nothing.Err;
}

}  // namespace
}  // namespace vesk::process
