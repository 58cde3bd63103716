// vesk listen --expect as a process, whatever happens around it: the list changed or taken away
// while it runs, a list that is no file, signals at any point, counts past 32 bits; a witness
// socket's count against the totals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "LoopbackAddress.h"
#include "md5ansi/md5ansi.h"
#include "Process.h"
#include "Sanitizers.h"
#include "TempFolder.h"
#include "TestNames.h"

namespace vesk {
namespace {

using support::FileText;
using support::RunProcess;
using support::TProcess;
using support::TTempFolder;

const std::string Vesk = VESK_CLI_PATH;

std::string Md5(const std::string& text) { return DigestToHexText(DigestOfAnsiText(text)); }

// "a17@x", the address of a list's line 17, made by appending: GCC 12 sees a false overlap in
// a literal added to a number's text
std::string LineAddress(int line) {
    std::string address = "a";
    address += std::to_string(line);
    address += "@x";
    return address;
}

// Datagrams from one socket, in the order sent.
class TSender {
public:
    TSender() : fSocket(::socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~TSender() { ::close(fSocket); }
    TSender(const TSender&) = delete;
    TSender& operator=(const TSender&) = delete;
    void Send(std::uint16_t port, const std::string& payload) const {
        sockaddr_in to = support::LoopbackAddress(port);
        ::sendto(fSocket, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }

private:
    int fSocket;
};

// The listener's port from its first line, and then its ready line; 0 where either is not
// what it should be.
std::uint16_t ReadyPort(TProcess& listener) {
    const std::string listening = listener.ReadErrLine();
    EXPECT_EQ(listening.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << listening;
    const auto colon = listening.rfind(':');
    if (colon == std::string::npos) return 0;
    for (int i = 0; i < 10; ++i) {
        const std::string line = listener.ReadErrLine(60000);
        if (line.rfind("vesk listen: ready: ", 0) == 0)
            return std::uint16_t(std::stoi(listening.substr(colon + 1)));
        if (line.empty()) break;
    }
    ADD_FAILURE() << "no ready line";
    return 0;
}

// "vesk listen: N received, D dropped by the system, U left unread": N + D + U.
long long TakenIn(const std::string& err, long long& received) {
    std::smatch m;
    if (!std::regex_search(err, m,
                           std::regex("vesk listen: ([0-9]+) received, ([0-9]+) dropped by the "
                                      "system, ([0-9]+) left unread")))
        return -1;
    received = std::stoll(m[1]);
    return std::stoll(m[1]) + std::stoll(m[2]) + std::stoll(m[3]);
}

// What is done to the list once the listener is ready.
struct TListChange {
    const char* Name;
    std::function<void(const std::string& path)> Change;
};

void PrintTo(const TListChange& c, std::ostream* os) { *os << c.Name; }

class ListChanged : public ::testing::TestWithParam<TListChange> {};

// The list is held from the start: whatever is done to the file, the listener names each
// datagram by the list it read and passes the run.
TEST_P(ListChanged, NeverCrashesNorNamesAnAddressWrongly) {
    TTempFolder folder;
    const std::string list = folder.Path() + "/list", ready = folder.Path() + "/ready";
    std::ofstream(list) << "a@x\nb@x\nc@x\n";
    TProcess listener(
        {Vesk, "listen", "--port", "0", "--expect", list, "--count", "3", "--ready", ready});
    const std::uint16_t port = ReadyPort(listener);
    ASSERT_NE(port, 0);
    EXPECT_EQ(FileText(ready), "127.0.0.1:" + std::to_string(port) + "\n");
    GetParam().Change(list);
    const TSender sender;
    for (const char* address : {"a@x", "b@x", "c@x"}) sender.Send(port, Md5(address));
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> names;
    std::istringstream lines(r.Out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(line.rfind(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{" a@x", " b@x", " c@x"})) << r.Out;
    EXPECT_NE(r.Err.find(", missing 0, duplicates 0, unknown 0 "), std::string::npos) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ListChanged,
    ::testing::Values(
        TListChange{"truncated", [](const std::string& p) { std::filesystem::resize_file(p, 0); }},
        TListChange{"rewritten_shorter",
                    [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "a\n"; }},
        TListChange{
            "rewritten_at_the_same_length",
            [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "x@x\ny@x\nz@x\n"; }},
        TListChange{"deleted", [](const std::string& p) { std::filesystem::remove(p); }},
        TListChange{"replaced",
                    [](const std::string& p) {
                        std::ofstream(p + ".new") << "c@x\nb@x\na@x\n";
                        std::filesystem::rename(p + ".new", p);
                    }}),
    [](const auto& row) { return std::string(row.param.Name); });

// What comes while the list is read is kept and judged first, then what comes after it, in the
// order each came: each named, nothing reordered, nothing lost.
TEST(ListReading, KeepsWhatComesMeanwhileAndJudgesItInTheOrderItCame) {
    TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    {
        std::ofstream out(list);
        for (const char* address : {"a@x", "b@x", "c@x", "d@x", "e@x", "f@x"})
            out << address << "\n";
        // long enough that the first ones come before it is read
        for (int i = 0; i < 300000; ++i) out << "filler" << i << "@x\n";
    }
    TProcess listener({Vesk, "listen", "--port", "0", "--expect", list, "--count", "6"});
    const std::string listening = listener.ReadErrLine();
    ASSERT_EQ(listening.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << listening;
    const auto port = std::uint16_t(std::stoi(listening.substr(listening.rfind(':') + 1)));
    const TSender sender;
    for (const char* address : {"a@x", "b@x", "c@x"}) sender.Send(port, Md5(address));
    EXPECT_EQ(listener.ReadErrLine(60000).rfind("vesk listen: ready: ", 0), 0u);
    for (const char* address : {"d@x", "e@x", "f@x"}) sender.Send(port, Md5(address));
    const auto r = listener.Wait();
    std::vector<std::string> names;
    std::istringstream lines(r.Out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"a@x", "b@x", "c@x", "d@x", "e@x", "f@x"})) << r.Out;
    EXPECT_NE(r.Err.find("received 6, distinct 6, "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(", reordered 0, sources 1"), std::string::npos) << r.Err;
}

// A ready file that cannot be written ends the run, named: a script would wait on it in vain.
TEST(ListReady, AFileThatCannotBeWrittenEndsTheRunWithItsName) {
    TTempFolder folder;
    const std::string list = folder.Path() + "/list", ready = folder.Path() + "/no/such/ready";
    std::ofstream(list) << "a@x\n";
    const auto r = RunProcess({Vesk, "listen", "--port", "0", "--expect", list, "--ready", ready});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: --ready " + ready + ": No such file or directory\n"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Err.find("write error"), std::string::npos) << r.Err;
}

// A FIFO with no writer is refused at once, never waited on.
TEST(ListNoFile, AFifoIsRefusedAtOnce) {
    TTempFolder folder;
    const std::string fifo = folder.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto r = RunProcess({Vesk, "listen", "--port", "0", "--expect", fifo});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Err, "vesk listen: " + fifo + ": not a regular file\n");
}

// Memory follows the addresses, not the line breaks: one address among twenty million blank
// lines is read within a budget a table of an entry a line would not fit in.
TEST(ListBlankLines, CostNothing) {
#ifdef VESK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer reserves more address space than the budget";
#else
    TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    {
        std::ofstream out(list, std::ios::binary);
        out << "a@x\n" << std::string(20'000'000, '\n');
    }
    const auto r = RunProcess({"/bin/bash", "-c",
                               "ulimit -v 400000; exec \"$0\" listen --port 0 --expect \"$1\" "
                               "--timeout 0.01",
                               Vesk, list});
    EXPECT_EQ(r.ExitCode, process::CriteriaFailed) << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: ready: expecting 1 datagrams\n"), std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: missing: line 1: a@x; after the list's start, before the "
                         "list's end\n"),
              std::string::npos)
        << r.Err;
#endif
}

// A signal while the list is read ends the run with a line that says so, and its totals.
TEST(ListReading, ASignalMeanwhileEndsItWithALineThatSaysSo) {
    TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    {
        std::ofstream out(list);
        for (int i = 0; i < 3'000'000; ++i) out << 'a' << i << "@example.com\n";
    }
    TProcess listener({Vesk, "listen", "--port", "0", "--expect", list});
    const std::string listening = listener.ReadErrLine();
    ASSERT_EQ(listening.rfind("vesk listen: listening on ", 0), 0u) << listening;
    listener.Signal(SIGTERM);
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 128 + SIGTERM) << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: 0 received, "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: no verdict: the list was not read to its end\n"),
              std::string::npos)
        << r.Err;
}

// The expected count of an address is 64 bits: five lines of one address, each expected
// 858993460 times, expect 4294967300, and four datagrams do not pass.
TEST(ListCounts, DoNotWrapPastThirtyTwoBits) {
    TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    std::ofstream(list) << "a@x\na@x\na@x\na@x\na@x\n";
    TProcess listener(
        {Vesk, "listen", "--port", "0", "--expect", list, "--repeat", "858993460", "--count", "4"});
    const std::uint16_t port = ReadyPort(listener);
    ASSERT_NE(port, 0);
    const TSender sender;
    for (int i = 0; i < 4; ++i) sender.Send(port, Md5("a@x"));
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, process::CriteriaFailed) << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: expected 4294967300, received 4, distinct 1, missing "
                         "4294967296, duplicates 0"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(
        r.Err.find("vesk listen: missing: line 1: a@x (4294967296 times); after the list's start, "
                   "before the list's end\n"),
        std::string::npos)
        << r.Err;
}

// A signal of each kind: every line counted is written, the whole verdict with its names
// follows, and what a witness fed adds up to what the totals say was taken in.
struct TStopCase {
    int Signal;
    bool Json;
};

void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.Signal << (c.Json ? " json" : ""); }

class ListenStopped : public ::testing::TestWithParam<TStopCase> {};

TEST_P(ListenStopped, WritesEveryLineAndTheWholeVerdict) {
    TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    {
        std::ofstream out(list);
        for (int i = 1; i <= 1000; ++i) out << 'a' << i << "@x\n";
    }
    std::vector<std::string> argv{Vesk, "listen", "--port", "0", "--expect", list};
    if (GetParam().Json) argv.push_back("--json");
    TProcess listener(argv);
    const std::uint16_t port = ReadyPort(listener);
    ASSERT_NE(port, 0);
    const TSender sender;
    const int fed = 600;
    for (int i = 1; i <= fed; ++i) sender.Send(port, Md5(LineAddress(i)));
    listener.Signal(GetParam().Signal);
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 128 + GetParam().Signal) << r.Err;
    long long received = -1;
    EXPECT_EQ(TakenIn(r.Err, received), fed) << r.Err;
    const std::regex datagram(GetParam().Json ? "\\{\"source\":[^\n]*\"address\":\"a[0-9]+@x\"\\}\n"
                                              : "127\\.0\\.0\\.1:[0-9]+ 32 text [0-9a-f]{32} "
                                                "a[0-9]+@x\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.Out.begin(), r.Out.end(), datagram),
                            std::sregex_iterator()),
              received)
        << r.Err;
    EXPECT_NE(r.Err.find(", missing " + std::to_string(1000 - received) + ", "), std::string::npos)
        << r.Err;
    // the names: the lines not yet come, in one run up to the list's end
    EXPECT_NE(r.Err.find("vesk listen: missing: lines " + std::to_string(received + 1) + "-1000 (" +
                         std::to_string(1000 - received) + " datagrams): a" +
                         std::to_string(received + 1) + "@x to a1000@x; after line "),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Err.find("not logged"), std::string::npos) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(Signals, ListenStopped,
                         ::testing::Values(TStopCase{SIGINT, false}, TStopCase{SIGTERM, true},
                                           TStopCase{SIGHUP, false}, TStopCase{SIGHUP, true}),
                         [](const auto& row) {
                             return std::string(row.param.Signal == SIGINT    ? "INT"
                                                : row.param.Signal == SIGTERM ? "TERM"
                                                                              : "HUP") +
                                    (row.param.Json ? "_json" : "");
                         });

// A second signal, while the listener writes to a reader that has stopped, ends it at once:
// the counts still come, with what could not be written counted as not logged.
TEST(ListenStoppedTwice, EndsAtOnceWithTheCounts) {
    TTempFolder folder;
    const std::string list = folder.Path() + "/list", fifo = folder.Path() + "/out";
    {
        std::ofstream out(list);
        for (int i = 1; i <= 2000; ++i) out << 'a' << i << "@x\n";
    }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // a reader that never reads: the listener's writes stall once the pipe is full
    const int stalled = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(stalled, 0);
    TProcess listener({"/bin/bash", "-c",
                       "exec \"$0\" listen --port 0 --json --expect \"$1\" > \"$2\"", Vesk, list,
                       fifo});
    const std::uint16_t port = ReadyPort(listener);
    ASSERT_NE(port, 0);
    const TSender sender;
    const int fed = 1500;  // far more than the pipe holds of their objects
    for (int i = 1; i <= fed; ++i) sender.Send(port, Md5(LineAddress(i)));
    // once lines come out, the listener holds counted lines the pipe has no room for
    pollfd out{stalled, POLLIN, 0};
    ASSERT_EQ(::poll(&out, 1, 10000), 1);
    char first;
    ASSERT_EQ(::read(stalled, &first, 1), 1);
    listener.Signal(SIGTERM);
    listener.Signal(SIGINT);
    const auto r = listener.Wait();
    ::close(stalled);
    // the first that the system delivered gives the status
    EXPECT_TRUE(r.ExitCode == 128 + SIGTERM || r.ExitCode == 128 + SIGINT) << r.Err;
    long long received = -1;
    EXPECT_EQ(TakenIn(r.Err, received), fed) << r.Err;
    EXPECT_TRUE(std::regex_search(r.Err, std::regex(" left unread, [1-9][0-9]* not logged\n")))
        << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: expected 2000, received "), std::string::npos) << r.Err;
}

// SIGHUP, which a dropped ssh session sends, ends send and load with their totals too.
class SenderHungUp : public ::testing::TestWithParam<std::string> {};

TEST_P(SenderHungUp, EndsWithItsTotals) {
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at = support::LoopbackAddress(0);
    ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t length = sizeof at;
    ::getsockname(receiver, reinterpret_cast<sockaddr*>(&at), &length);
    TProcess sender({Vesk, GetParam(), "--port", std::to_string(ntohs(at.sin_port)), "--rate",
                     "200", "--repeat", "1000000", "a"});
    char first[64];
    ASSERT_GT(::recv(receiver, first, sizeof first, 0), 0);  // it has begun
    sender.Signal(SIGHUP);
    const auto r = sender.Wait();
    ::close(receiver);
    EXPECT_EQ(r.ExitCode, 128 + SIGHUP) << r.Err;
    EXPECT_TRUE(std::regex_search(
        r.Err, std::regex("vesk " + GetParam() + ": [1-9][0-9]* sent, 0 failed, 0 refused in ")))
        << r.Err;
}

INSTANTIATE_TEST_SUITE_P(Commands, SenderHungUp, ::testing::Values("send", "load"),
                         support::TValueName());

}  // namespace
}  // namespace vesk
