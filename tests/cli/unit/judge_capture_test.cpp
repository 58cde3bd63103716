// Capture files read through libpcap: written here by libpcap's own writer for each link type,
// or as pcapng block by block (several interfaces), and cut short as a signal leaves them.
#include <gtest/gtest.h>

#include <pcap/pcap.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "JudgePackets.h"
#include "TestNames.h"
#include "judge/Capture.h"

namespace vesk::cli {
namespace {

using namespace packets;

struct TPacket {
    TBytes Bytes;
    long long Nanoseconds;  // since 1970
};

struct TGot {
    std::vector<std::string> Payloads;
    std::vector<double> Seconds;
    TCaptureFacts Facts;
    bool Read = false;
    std::string Why;
};

class CaptureFile : public ::testing::Test {
protected:
    void SetUp() override {
        fDir = std::filesystem::path(::testing::TempDir()) /
               ("vesk-capture-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(fDir);
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }

    // A pcap file of the link type, written by libpcap, with nanosecond times.
    std::string Pcap(int link, const std::vector<TPacket>& packets) {
        const std::string path = (fDir / "capture.pcap").string();
        pcap_t* dead =
            pcap_open_dead_with_tstamp_precision(link, 65535, PCAP_TSTAMP_PRECISION_NANO);
        pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
        EXPECT_TRUE(dumper) << pcap_geterr(dead);
        for (const TPacket& p : packets) {
            pcap_pkthdr header{};
            header.ts.tv_sec = p.Nanoseconds / 1'000'000'000;
            header.ts.tv_usec = p.Nanoseconds % 1'000'000'000;
            header.caplen = header.len = bpf_u_int32(p.Bytes.size());
            pcap_dump(reinterpret_cast<u_char*>(dumper), &header, p.Bytes.data());
        }
        pcap_dump_close(dumper);
        pcap_close(dead);
        return path;
    }

    TGot Read(const std::string& path) {
        TGot got;
        got.Read = ReadCapture(
            path, Port,
            [&](const TArrival& a) {
                got.Payloads.emplace_back(a.Data, a.Length);
                got.Seconds.push_back(a.Seconds);
            },
            got.Facts, got.Why);
        return got;
    }

    std::filesystem::path fDir;
};

constexpr long long At = 1'767'607'200'123'456'789LL;

struct TLinkFile {
    const char* Name;
    int Dlt;
    TLink Link;
};
void PrintTo(const TLinkFile& c, std::ostream* os) { *os << c.Name; }

class CaptureOfLink : public CaptureFile, public ::testing::WithParamInterface<TLinkFile> {};

// Each link type a capture may have: its datagrams for the port, in order, at their times to
// the nanosecond; the coalesced packet split, the packet to another port counted as other.
TEST_P(CaptureOfLink, GivesItsDatagramsAtTheirTimes) {
    const TLinkFile& c = GetParam();
    const TGot got = Read(Pcap(c.Dlt, {{Link(c.Link, IPv4(Udp(DigestA))), At},
                                       {Link(c.Link, IPv4(Udp(DigestA, 53))), At + 1000},
                                       {Link(c.Link, IPv4(Udp(DigestB + DigestA))), At + 2000},
                                       {Link(c.Link, IPv6(Udp(DigestB)), true), At + 3000}}));
    ASSERT_TRUE(got.Read) << got.Why;
    EXPECT_EQ(got.Payloads, (std::vector<std::string>{DigestA, DigestB, DigestA, DigestB}));
    ASSERT_EQ(got.Seconds.size(), 4u);
    EXPECT_DOUBLE_EQ(got.Seconds[0], double(At / 1'000'000'000) + 0.123456789);
    EXPECT_NEAR(got.Seconds[3] - got.Seconds[0], 3e-6, 1e-7);
    EXPECT_EQ(got.Facts.Packets, 4);
    EXPECT_EQ(got.Facts.Datagrams, 4);
    EXPECT_EQ(got.Facts.SplitPackets, 1);
    EXPECT_EQ(got.Facts.Other, 1);
    EXPECT_FALSE(got.Facts.CutShort);
}

INSTANTIATE_TEST_SUITE_P(Links, CaptureOfLink,
                         ::testing::Values(TLinkFile{"Ethernet", DLT_EN10MB, TLink::Ethernet},
                                           TLinkFile{"Cooked", DLT_LINUX_SLL, TLink::LinuxSll},
                                           TLinkFile{"CookedV2", DLT_LINUX_SLL2, TLink::LinuxSll2},
                                           TLinkFile{"Null", DLT_NULL, TLink::Null},
                                           TLinkFile{"Raw", DLT_RAW, TLink::RawDlt}),
                         support::TValueName());

// A capture stopped by a signal ends inside a packet: judged to its last whole one, and said.
TEST_F(CaptureFile, CutShortIsReadToItsLastWholePacket) {
    const std::string path = Pcap(DLT_RAW, {{IPv4(Udp(DigestA)), At}, {IPv4(Udp(DigestB)), At}});
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 10);
    const TGot got = Read(path);
    ASSERT_TRUE(got.Read) << got.Why;
    EXPECT_EQ(got.Payloads, std::vector<std::string>{DigestA});
    EXPECT_TRUE(got.Facts.CutShort);
    EXPECT_NE(got.Facts.CutWhy.find("truncated"), std::string::npos) << got.Facts.CutWhy;
}

TEST_F(CaptureFile, OfALinkNotReadIsRefused) {
    const TGot got = Read(Pcap(DLT_IEEE802_11, {{TBytes(40, 0), At}}));
    EXPECT_FALSE(got.Read);
    EXPECT_NE(got.Why.find("link type 105"), std::string::npos) << got.Why;
}

TEST_F(CaptureFile, ThatIsNoCaptureSaysWhy) {
    const std::string path = (fDir / "text.pcap").string();
    std::ofstream(path) << "this is no capture file, but a line of text\n";
    EXPECT_FALSE(Read(path).Read);
    const TGot none = Read((fDir / "none.pcap").string());
    EXPECT_FALSE(none.Read);
    EXPECT_FALSE(none.Why.empty());
}

// pcapng as dumpcap writes it: a section, two interfaces of one link type, packets of both.
void Block(std::string& file, std::uint32_t type, const std::string& body) {
    const auto word = [&](std::uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    std::string padded = body;
    padded.resize((body.size() + 3) / 4 * 4, '\0');
    const std::uint32_t total = std::uint32_t(12 + padded.size());
    word(type);
    word(total);
    file += padded;
    word(total);
}

std::string Words(std::initializer_list<std::uint32_t> words) {
    std::string s;
    for (const std::uint32_t w : words) s.append(reinterpret_cast<const char*>(&w), 4);
    return s;
}

std::string Packet(std::uint32_t interface, const TBytes& bytes, std::uint64_t microseconds) {
    std::string body =
        Words({interface, std::uint32_t(microseconds >> 32), std::uint32_t(microseconds),
               std::uint32_t(bytes.size()), std::uint32_t(bytes.size())});
    body.append(bytes.begin(), bytes.end());
    return body;
}

TEST_F(CaptureFile, PcapngOfSeveralInterfacesIsReadWhole) {
    std::string file;
    Block(file, 0x0A0D0D0A, Words({0x1A2B3C4D, 0x00000001, 0xFFFFFFFF, 0xFFFFFFFF}));
    // link type 1 (16 bits), reserved (16 bits), snap length 0: two interfaces, times in us
    Block(file, 1, std::string("\x01\x00\x00\x00", 4) + Words({0}));
    Block(file, 1, std::string("\x01\x00\x00\x00", 4) + Words({0}));
    Block(file, 6, Packet(0, Link(TLink::Ethernet, IPv4(Udp(DigestA))), 1'000'000));
    Block(file, 6, Packet(1, Link(TLink::Ethernet, IPv4(Udp(DigestB))), 1'500'000));
    const std::string path = (fDir / "two.pcapng").string();
    std::ofstream(path, std::ios::binary) << file;
    const TGot got = Read(path);
    ASSERT_TRUE(got.Read) << got.Why;
    EXPECT_EQ(got.Payloads, (std::vector<std::string>{DigestA, DigestB}));
    EXPECT_EQ(got.Facts.Link, DLT_EN10MB);
    ASSERT_EQ(got.Seconds.size(), 2u);
    EXPECT_NEAR(got.Seconds[1] - got.Seconds[0], 0.5, 1e-9);
}

}  // namespace
}  // namespace vesk::cli
