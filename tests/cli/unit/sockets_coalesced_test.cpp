// A receive's coalesced buffers handed out as their datagrams, against receives made by hand:
// the kernel's headers as recvmmsg fills them, with the segment size in a control message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sockets/linux/Coalesced.h"
#include "TestNames.h"

namespace vesk::cli {
namespace {

struct TFakeBuffer {
    unsigned Length;
    int SegmentSize;  // 0: no control message, one datagram
    bool Truncated = false;
};

// The headers a receive of these buffers leaves.
class TFakeReceive {
public:
    explicit TFakeReceive(const std::vector<TFakeBuffer>& buffers)
        : fHeaders(buffers.size()), fControls(buffers.size()) {
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            msghdr& m = fHeaders[i].msg_hdr;
            fHeaders[i].msg_len = buffers[i].Length;
            m.msg_flags = buffers[i].Truncated ? MSG_TRUNC : 0;
            if (buffers[i].SegmentSize == 0) continue;
            m.msg_control = fControls[i].Room;
            m.msg_controllen = CMSG_SPACE(sizeof(int));
            cmsghdr* c = CMSG_FIRSTHDR(&m);
            c->cmsg_level = SOL_UDP;
            c->cmsg_type = UDP_GRO;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &buffers[i].SegmentSize, sizeof(int));
        }
    }
    mmsghdr* Headers() { return fHeaders.data(); }
    int Count() const { return int(fHeaders.size()); }

private:
    struct TControl {
        alignas(cmsghdr) char Room[CMSG_SPACE(sizeof(int))];
    };
    std::vector<mmsghdr> fHeaders;
    std::vector<TControl> fControls;
};

std::string Text(const TPiece& p) {
    return std::to_string(p.Buffer) + "@" + std::to_string(p.Offset) + "+" +
           std::to_string(p.Length) + (p.Truncated ? " cut" : "");
}

struct TSplitCase {
    const char* Name;
    std::vector<TFakeBuffer> Buffers;
    int Most;                                     // to a take
    std::vector<std::vector<std::string>> Takes;  // each take's pieces, until none is left
};

void PrintTo(const TSplitCase& c, std::ostream* os) { *os << c.Name; }

class CoalescedBuffers : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(CoalescedBuffers, AreHandedOutAsTheirDatagrams) {
    const TSplitCase& c = GetParam();
    TFakeReceive receive(c.Buffers);
    TCoalescedBuffers buffers;
    buffers.Filled(receive.Headers(), receive.Count());
    long long total = 0;
    for (const auto& take : c.Takes) total += static_cast<long long>(take.size());
    EXPECT_EQ(buffers.Left(), total);
    for (const auto& expected : c.Takes) {
        std::vector<TPiece> pieces(std::size_t(c.Most) + 1);
        const int n = buffers.Take(c.Most, pieces.data());
        std::vector<std::string> got;
        for (int i = 0; i < n; ++i) got.push_back(Text(pieces[std::size_t(i)]));
        EXPECT_EQ(got, expected);
        total -= n;
        EXPECT_EQ(buffers.Left(), total);
    }
    TPiece none[1];
    EXPECT_EQ(buffers.Take(c.Most, none), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoalescedBuffers,
    ::testing::Values(
        TSplitCase{"datagrams of one size", {{96, 32}}, 64, {{"0@0+32", "0@32+32", "0@64+32"}}},
        TSplitCase{
            "a shorter last one", {{100, 32}}, 64, {{"0@0+32", "0@32+32", "0@64+32", "0@96+4"}}},
        TSplitCase{"a segment size larger than what came", {{20, 32}}, 64, {{"0@0+20"}}},
        TSplitCase{"buffers of one datagram, an empty one too",
                   {{17, 0}, {0, 0}, {5, 0}},
                   64,
                   {{"0@0+17", "1@0+0", "2@0+5"}}},
        TSplitCase{"a buffer cut short",
                   {{64, 32}, {96, 32, true}},
                   64,
                   {{"0@0+32", "0@32+32", "1@0+32", "1@32+32", "1@64+32 cut"}}},
        TSplitCase{"one datagram cut short", {{40, 0, true}}, 64, {{"0@0+40 cut"}}},
        TSplitCase{"more than a take has room for",
                   {{96, 32}, {64, 32}, {7, 0}},
                   4,
                   {{"0@0+32", "0@32+32", "0@64+32", "1@0+32"}, {"1@32+32", "2@0+7"}}},
        TSplitCase{"a take of one at a time", {{64, 32}}, 1, {{"0@0+32"}, {"0@32+32"}}}),
    [](const auto& row) { return support::TestName(row.param.Name); });

// While a receive is under way, the headers the kernel has filled are counted in datagrams,
// up to the first it has not.
TEST(CoalescedBuffers, FilledSoFarCountsDatagramsUpToTheFirstUnfilled) {
    constexpr unsigned Unfilled = ~0u;
    TFakeReceive receive({{96, 32}, {5, 0}, {64, 32}});
    receive.Headers()[2].msg_len = Unfilled;
    EXPECT_EQ(DatagramsFilled(receive.Headers(), receive.Count(), Unfilled), 4);
    receive.Headers()[0].msg_len = Unfilled;
    EXPECT_EQ(DatagramsFilled(receive.Headers(), receive.Count(), Unfilled), 0);
}

}  // namespace
}  // namespace vesk::cli
