// vesk at the kernel's offload limit: load segments its sends where the system can, and falls
// back without losing or doubling a datagram where it cannot; the listener takes coalesced
// buffers and gives the same lines as without. The wire is the same whichever way: a plain
// receiver, one datagram a call, gets every digest once, 32 bytes, from the one socket.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LoopbackAddress.h"
#include "md5ansi/md5ansi.h"
#include "Process.h"
#include "Receiver.h"
#include "TempFolder.h"
#include "TestNames.h"
#include "Totals.h"

namespace vesk {
namespace {

using support::RunProcess;
using support::TProcess;
using support::TReceiver;
using support::TTempFolder;

const std::string Vesk = VESK_CLI_PATH;

std::string Md5(const std::string& text) { return DigestToHexText(DigestOfAnsiText(text)); }

// The digest of "a<i>", the i-th of a segmented feed.
std::string FedDigest(int i) {
    std::string text = "a";
    text += std::to_string(i);
    return Md5(text);
}

// The test's own environment with the shim preloaded beside it, in the mode asked for.
std::vector<std::string> WithShim(const std::string& mode, const std::string& log = {}) {
    const char* preloaded = std::getenv("LD_PRELOAD");
    std::vector<std::string> env{std::string("LD_PRELOAD=") +
                                 (preloaded ? preloaded + std::string(" ") : "") +
                                 VESK_OFFLOAD_SHIM};
    env.push_back(mode.empty() ? "VESK_OFFLOAD" : "VESK_OFFLOAD=" + mode);
    if (!log.empty()) env.push_back("VESK_OFFLOAD_LOG=" + log);
    return env;
}

// Whether this kernel segments UDP sends at all.
bool SystemSegments() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int size = 32;
    const bool yes = ::setsockopt(s, SOL_UDP, UDP_SEGMENT, &size, sizeof size) == 0;
    ::close(s);
    return yes;
}

std::vector<int> LoggedSends(const std::string& path) {
    std::ifstream in(path);
    std::vector<int> sends;
    for (int n; in >> n;) sends.push_back(n);
    return sends;
}

constexpr int Addresses = 1000;

std::string AddressList() {
    std::string lines;
    for (int i = 0; i < Addresses; ++i) lines += "user" + std::to_string(i) + "@example.com\n";
    return lines;
}

const std::string Segmenting =
    "vesk load: sending with segmentation offload, up to 128 datagrams of 32 bytes a system "
    "call\n";

struct TWay {
    const char* Name;
    std::string Mode;  // the shim's
    std::string Err;   // before the totals
    int MostSegments;  // in one logged send; 0: no segmented send at all
};

void PrintTo(const TWay& w, std::ostream* os) { *os << w.Name; }

class LoadOffload : public ::testing::TestWithParam<TWay> {
protected:
    TReceiver receiver;
    TTempFolder folder;
};

TEST_P(LoadOffload, SendsEveryDigestOnceAndSaysHow) {
    const TWay& way = GetParam();
    if (!SystemSegments()) GTEST_SKIP() << "this kernel has no UDP segmentation offload";
    const std::string log = folder.Path() + "/sends";
    const auto r =
        RunProcess({Vesk, "load", "--verbose", "--port", std::to_string(receiver.Port()), "-"},
                   AddressList(), WithShim(way.Mode, log));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::string err = r.Err;
    const auto totals = support::TakeTotals(err, "vesk load");
    EXPECT_EQ(totals.Sent, Addresses);
    EXPECT_EQ(totals.Failed, 0);
    EXPECT_EQ(err, way.Err);

    const auto sends = LoggedSends(log);
    int segments = 0, most = 0;
    for (const int n : sends) {
        segments += n;
        most = std::max(most, n);
    }
    EXPECT_EQ(most, way.MostSegments);
    if (way.MostSegments > 0) {
        EXPECT_GT(segments, Addresses / 2);
    }

    // the wire: one datagram a call, each the next address's digest, from the one socket
    const auto got = receiver.DrainUpToMarker();
    ASSERT_TRUE(got) << "the marker never came";
    ASSERT_EQ(got->size(), std::size_t(Addresses));
    for (int i = 0; i < Addresses; ++i) {
        const auto& d = (*got)[std::size_t(i)];
        ASSERT_EQ(d.Payload, Md5("user" + std::to_string(i) + "@example.com")) << i;
        ASSERT_EQ(d.FromPort, (*got)[0].FromPort) << i;
        ASSERT_EQ(d.FromAddress, "127.0.0.1") << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LoadOffload,
    ::testing::Values(
        TWay{"segmented", "", Segmenting, 128},
        TWay{"an older kernel's limit", "64-segments",
             Segmenting + "vesk load: the system takes up to 64 segments a send; sending up to 64 "
                          "datagrams a system call from here on\n",
             64},
        TWay{"no checksum offload", "no-checksum",
             Segmenting +
                 "vesk load: segmentation offload failed (Input/output error); sending with "
                 "sendmmsg, up to 64 datagrams a system call from here on\n",
             0},
        TWay{"no segmentation offload", "no-segment",
             "vesk load: sending with sendmmsg, up to 64 datagrams a system call (segmentation "
             "offload: Protocol not available)\n",
             0}),
    [](const auto& row) { return support::TestName(row.param.Name); });

// With a pace, the batches stay a thousandth of the rate, segmented or not.
TEST(LoadOffloadPaced, KeepsThePacersBatches) {
    if (!SystemSegments()) GTEST_SKIP() << "this kernel has no UDP segmentation offload";
    TReceiver receiver;
    TTempFolder folder;
    const std::string log = folder.Path() + "/sends";
    const auto r = RunProcess({Vesk, "load", "--verbose", "--rate", "20000", "--repeat", "400",
                               "--port", std::to_string(receiver.Port()), "a"},
                              "", WithShim("", log));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(
        r.Err.rfind("vesk load: sending with segmentation offload, up to 20 datagrams of 32 bytes "
                    "a system call\n",
                    0),
        0u)
        << r.Err;
    const auto sends = LoggedSends(log);
    ASSERT_EQ(sends.size(), 20u);
    for (const int n : sends) EXPECT_EQ(n, 20);
    const auto got = receiver.DrainUpToMarker();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 400u);
}

// The way a paced run sends is said with the pacer's batch, whichever way it sends.
TEST(LoadOffloadPaced, SaysItsBatchInWords) {
    if (!SystemSegments()) GTEST_SKIP() << "this kernel has no UDP segmentation offload";
    TReceiver receiver;
    const std::string port = std::to_string(receiver.Port());
    const struct {
        std::string Shim, Rate, Way;
    } cases[] = {
        {"", "1000", "segmentation offload, up to 1 datagram of 32 bytes a system call\n"},
        {"no-segment", "1000", "sendmmsg, up to 1 datagram a system call (segmentation"},
        {"no-segment", "20000", "sendmmsg, up to 20 datagrams a system call (segmentation"},
    };
    for (const auto& c : cases) {
        const auto r = RunProcess(
            {Vesk, "load", "--verbose", "--rate", c.Rate, "--repeat", "2", "--port", port, "a"}, "",
            WithShim(c.Shim));
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Err.rfind("vesk load: sending with " + c.Way, 0), 0u) << c.Shim << r.Err;
    }
    const auto got = receiver.DrainUpToMarker();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 6u);
}

// A sender that segments: segments datagrams to a send, count in all, the i-th the digest of
// "a<i>"; gives its local port.
std::uint16_t FeedSegmented(std::uint16_t port, int count, int segments) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = support::LoopbackAddress(port);
    const int size = 32;
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::setsockopt(s, SOL_UDP, UDP_SEGMENT, &size, sizeof size) != 0) {
        ADD_FAILURE() << "no segmented sender";
        ::close(s);
        return 0;
    }
    for (int i = 0; i < count; i += segments) {
        std::string buffer;
        for (int j = i; j < std::min(count, i + segments); ++j) buffer += FedDigest(j);
        EXPECT_EQ(::send(s, buffer.data(), buffer.size(), 0), ssize_t(buffer.size()));
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
    ::close(s);
    return ntohs(local.sin_port);
}

std::uint16_t ListeningPort(TProcess& listener) {
    const std::string ready = listener.ReadErrLine();
    EXPECT_EQ(ready.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << ready;
    const auto colon = ready.rfind(':');
    return colon == std::string::npos ? 0 : std::uint16_t(std::stoi(ready.substr(colon + 1)));
}

class ListenCoalescing : public ::testing::TestWithParam<std::string> {};

// Coalesced or not, a segmented stream gives a line for each datagram, and what a buffer held
// beyond the count is left unread, counted in datagrams.
TEST_P(ListenCoalescing, GivesALineADatagramAndCountsTheRestUnread) {
    if (!SystemSegments()) GTEST_SKIP() << "this kernel has no UDP segmentation offload";
    TProcess listener({Vesk, "listen", "--port", "0", "--count", "70"}, WithShim(GetParam()));
    const std::uint16_t port = ListeningPort(listener);
    ASSERT_NE(port, 0);
    const std::uint16_t from = FeedSegmented(port, 100, 64);
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::string expected;
    for (int i = 0; i < 70; ++i)
        expected += "127.0.0.1:" + std::to_string(from) + " 32 text " + FedDigest(i) + "\n";
    EXPECT_EQ(r.Out, expected);
    EXPECT_EQ(r.Err, "vesk listen: 70 received, 0 dropped by the system, 30 left unread\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, ListenCoalescing, ::testing::Values("", "no-coalesce"),
                         [](const auto& row) {
                             return row.param.empty() ? std::string("coalesced")
                                                      : std::string("refused");
                         });

// Once a coalescing socket has dropped buffers, the intervals say so in the totals' words.
TEST(ListenCoalescingIntervals, KeepTheDropFigureInBuffers) {
    if (!SystemSegments()) GTEST_SKIP() << "this kernel has no UDP segmentation offload";
    TProcess listener(
        {Vesk, "listen", "--port", "0", "--json", "--interval", "0.01", "--rcvbuf", "4096"});
    const std::uint16_t port = ListeningPort(listener);
    ASSERT_NE(port, 0);
    // stopped, so that the flood finds the socket's small room full
    ::kill(pid_t(listener.Pid()), SIGSTOP);
    FeedSegmented(port, 20000, 64);
    ::kill(pid_t(listener.Pid()), SIGCONT);
    bool said = false;
    for (int i = 0; i < 1000 && !said; ++i) {
        const std::string line = listener.ReadErrLine();
        if (line.empty()) break;
        said = line.find(" coalesced buffers dropped so far") != std::string::npos;
    }
    listener.Signal(SIGINT);
    const auto r = listener.Wait();
    EXPECT_TRUE(said) << r.Err;
    EXPECT_TRUE(std::regex_search(
        r.Out, std::regex("\\{\"kind\":\"interval\",[^\n]*\"dropped\":null,\"dropped_buffers\":"
                          "[1-9][0-9]*,\"rate\"")))
        << r.Out.substr(0, 2000);
}

// A system without the drop counter: the drops are unknown, by the one rule the totals and
// the intervals share, never a count of -1.
TEST(ListenWithoutDropCounter, SaysTheDropsAreUnknownInTotalsAndIntervals) {
    TProcess listener({Vesk, "listen", "--port", "0", "--count", "1", "--json", "--interval", "60"},
                      WithShim("no-meminfo"));
    const std::uint16_t port = ListeningPort(listener);
    ASSERT_NE(port, 0);
    const auto sent = RunProcess({Vesk, "send", "--port", std::to_string(port), "a"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: 1 received, the system's drops unknown, 0 left unread\n"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Err.find("-1"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("dropped so far"), std::string::npos) << r.Err;
    EXPECT_NE(r.Out.find("\"kind\":\"totals\",\"received\":1,\"dropped\":null,"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("\"kind\":\"interval\""), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find(":-1"), std::string::npos) << r.Out;
}

// A list whose file cannot be looked at is refused with the system's reason.
TEST(ListenWithoutFileStatus, RefusesTheListWithTheSystemsReason) {
    TTempFolder folder;
    const std::string list = folder.Path() + "/list";
    std::ofstream(list) << "a\n";
    const auto r =
        RunProcess({Vesk, "listen", "--port", "0", "--expect", list}, {}, WithShim("no-fstat"));
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find(list + ": " + std::strerror(EOVERFLOW)), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace vesk
