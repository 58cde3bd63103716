// The datagrams a captured packet holds for the port, built here byte by byte for each link and
// family: what the reader hands on, and what it counts as other, a fragment or broken.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "JudgePackets.h"
#include "TestNames.h"
#include "judge/Packets.h"

namespace vesk::cli {
namespace {

using namespace packets;

struct TRead {
    TPacketRead Packet;
    std::vector<std::string> Payloads;
    std::vector<TSource> Sources;
};

TRead Read(TLink link, const TBytes& packet, std::size_t captured = SIZE_MAX) {
    TRead r;
    const std::size_t kept = std::min(captured, packet.size());
    r.Packet = ReadPacket(int(link), packet.data(), kept, packet.size(), Port,
                          [&](const char* data, std::size_t length, const TSource& from) {
                              r.Payloads.emplace_back(data, length);
                              r.Sources.push_back(from);
                          });
    return r;
}

struct TLinkCase {
    const char* Name;
    TLink Link;
    bool Six;
};
void PrintTo(const TLinkCase& c, std::ostream* os) { *os << c.Name; }

class EveryLink : public ::testing::TestWithParam<TLinkCase> {};

// One digest, and a coalesced run of three: handed on with the source's address and port.
TEST_P(EveryLink, HandsOnEachDatagramWithItsSource) {
    const TLinkCase& c = GetParam();
    const auto ip = [&](const TBytes& udp) { return c.Six ? IPv6(udp) : IPv4(udp); };
    const TRead one = Read(c.Link, Link(c.Link, ip(Udp(DigestA)), c.Six));
    ASSERT_EQ(one.Packet.Kind, TPacketRead::TKind::Datagrams);
    ASSERT_EQ(one.Payloads, std::vector<std::string>{DigestA});
    EXPECT_FALSE(one.Packet.Split);
    EXPECT_EQ(one.Sources[0].Family, c.Six ? TSource::TFamily::IPv6 : TSource::TFamily::IPv4);
    EXPECT_EQ(one.Sources[0].Port, 40000);
    EXPECT_EQ(one.Sources[0].Address[0], c.Six ? 0xfd : 10);
    const TRead three = Read(c.Link, Link(c.Link, ip(Udp(DigestA + DigestB + DigestA)), c.Six));
    EXPECT_EQ(three.Payloads, (std::vector<std::string>{DigestA, DigestB, DigestA}));
    EXPECT_TRUE(three.Packet.Split);
    EXPECT_EQ(three.Packet.Datagrams, 3u);
    // to another port: other traffic, nothing handed on
    const TRead other = Read(c.Link, Link(c.Link, ip(Udp(DigestA, 53)), c.Six));
    EXPECT_EQ(other.Packet.Kind, TPacketRead::TKind::Other);
    EXPECT_TRUE(other.Payloads.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Links, EveryLink,
    ::testing::Values(TLinkCase{"Ethernet4", TLink::Ethernet, false},
                      TLinkCase{"Ethernet6", TLink::Ethernet, true},
                      TLinkCase{"Cooked4", TLink::LinuxSll, false},
                      TLinkCase{"Cooked6", TLink::LinuxSll, true},
                      TLinkCase{"CookedV2_4", TLink::LinuxSll2, false},
                      TLinkCase{"CookedV2_6", TLink::LinuxSll2, true},
                      TLinkCase{"Null4", TLink::Null, false}, TLinkCase{"Null6", TLink::Null, true},
                      TLinkCase{"Loop4", TLink::Loop, false}, TLinkCase{"Loop6", TLink::Loop, true},
                      TLinkCase{"Raw4", TLink::Raw, false}, TLinkCase{"Raw6", TLink::RawDlt, true},
                      TLinkCase{"IPv4", TLink::IPv4, false}, TLinkCase{"IPv6", TLink::IPv6, true}),
    support::TValueName());

// Packets that hold no datagram to hand on, or one the reader must not read past.
struct TOddCase {
    const char* Name;
    TLink Link;
    TBytes Packet;
    TPacketRead::TKind Kind;
    std::vector<std::string> Payloads;
    std::size_t Captured = SIZE_MAX;
};
void PrintTo(const TOddCase& c, std::ostream* os) { *os << c.Name; }

class OddPacket : public ::testing::TestWithParam<TOddCase> {};

TEST_P(OddPacket, IsCountedForWhatItIs) {
    const TOddCase& c = GetParam();
    const TRead r = Read(c.Link, c.Packet, c.Captured);
    EXPECT_EQ(r.Packet.Kind, c.Kind);
    EXPECT_EQ(r.Payloads, c.Payloads);
}

TBytes Vlan(const TBytes& ip) {
    TBytes b(18, 0);
    Put16(b, 12, 0x8100);
    Put16(b, 16, 0x0800);
    Append(b, ip);
    return b;
}

TBytes Truncated(TBytes b, std::size_t size) {
    b.resize(size);
    return b;
}

using K = TPacketRead::TKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, OddPacket,
    ::testing::Values(
        TOddCase{"VlanTagged", TLink::Ethernet, Vlan(IPv4(Udp(DigestA))), K::Datagrams, {DigestA}},
        TOddCase{"Tcp", TLink::Raw, IPv4(Udp(DigestA), 6), K::Other, {}},
        TOddCase{"Arp", TLink::Ethernet, TBytes(42, 0), K::Other, {}},
        TOddCase{"FirstFragment", TLink::Raw, IPv4(Udp(DigestA), 17, 0x2000), K::Fragment, {}},
        TOddCase{"LaterFragment", TLink::Raw, IPv4(Udp(DigestA), 17, 0x0010), K::Fragment, {}},
        TOddCase{"DontFragmentIsWhole",
                 TLink::Raw,
                 IPv4(Udp(DigestA), 17, 0x4000),
                 K::Datagrams,
                 {DigestA}},
        TOddCase{"IPv6Fragment", TLink::Raw, IPv6(Udp(DigestA), false, 44), K::Fragment, {}},
        TOddCase{"IPv6HopByHop", TLink::Raw, IPv6(Udp(DigestA), true), K::Datagrams, {DigestA}},
        TOddCase{"CookedGoingOut",
                 TLink::LinuxSll,
                 Link(TLink::LinuxSll, IPv4(Udp(DigestA)), false, 4),
                 K::Other,
                 {}},
        TOddCase{"CookedV2GoingOut",
                 TLink::LinuxSll2,
                 Link(TLink::LinuxSll2, IPv4(Udp(DigestA)), false, 4),
                 K::Other,
                 {}},
        TOddCase{"ShortIPHeader", TLink::Raw, Truncated(IPv4(Udp(DigestA)), 12), K::Broken, {}},
        TOddCase{"ShortUdpHeader", TLink::Raw, Truncated(IPv4(Udp(DigestA)), 24), K::Broken, {}},
        TOddCase{"UdpLongerThanIP", TLink::Raw, IPv4(Udp(DigestA, Port, 200)), K::Broken, {}},
        TOddCase{"UdpShorterThanItsHeader", TLink::Raw, IPv4(Udp(DigestA, Port, 4)), K::Broken, {}},
        // the capture kept 20 of the payload's 32 bytes: handed on as kept, never past them
        TOddCase{"CutBySnapLength",
                 TLink::Raw,
                 IPv4(Udp(DigestA)),
                 K::Datagrams,
                 {DigestA.substr(0, 20)},
                 48},
        // 64 bytes that are no digests: one datagram, not two
        TOddCase{"LongPayloadNotDigests",
                 TLink::Raw,
                 IPv4(Udp(std::string(64, 'z'))),
                 K::Datagrams,
                 {std::string(64, 'z')}},
        TOddCase{"UppercaseHexNotSplit",
                 TLink::Raw,
                 IPv4(Udp(std::string(64, 'A'))),
                 K::Datagrams,
                 {std::string(64, 'A')}},
        TOddCase{"EmptyPayload", TLink::Raw, IPv4(Udp("")), K::Datagrams, {""}},
        TOddCase{"NotIP", TLink::Raw, TBytes{0x20, 0, 0, 0}, K::Other, {}},
        TOddCase{"Nothing", TLink::Ethernet, TBytes{}, K::Broken, {}}),
    support::TValueName());

// A split packet's reading stops at what was captured: a coalesced payload cut short is handed
// on whole as one datagram of what was kept, never split past the capture.
TEST(CutPacket, IsNeverSplitPastWhatWasKept) {
    const TBytes packet = IPv4(Udp(DigestA + DigestB));
    const TRead r = Read(TLink::Raw, packet, 28 + 40);
    EXPECT_TRUE(r.Packet.Cut);
    EXPECT_FALSE(r.Packet.Split);
    EXPECT_EQ(r.Payloads, std::vector<std::string>{(DigestA + DigestB).substr(0, 40)});
}

TEST(Links, TheKnownOnesAreKnown) {
    for (const int link : {0, 1, 12, 101, 108, 113, 228, 229, 276}) EXPECT_TRUE(KnownLink(link));
    for (const int link : {-1, 2, 105, 127, 147, 999}) EXPECT_FALSE(KnownLink(link)) << link;
}

}  // namespace
}  // namespace vesk::cli
