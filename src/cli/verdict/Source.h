// A datagram as any source hands it to the verdict: the listener's sockets, a test's table, a
// capture or a service's log. The verdict knows nothing of sockets: only what a source knows
// of where each came from and when.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk::cli {

// Where a datagram came from, as far as its source knows: an IPv4 or IPv6 address and a port,
// or nothing (a service's log), whose datagrams are placed in rounds by counts alone and whose
// order is not judged.
struct TSource {
    enum class TFamily : std::uint8_t { Unknown, IPv4, IPv6 };
    TFamily Family = TFamily::Unknown;
    std::array<std::uint8_t, 16> Address{};  // IPv4's in the first four
    std::uint16_t Port = 0;                  // 0 where not known

    static TSource IPv4(const std::array<std::uint8_t, 4>& address, std::uint16_t port) noexcept {
        TSource s{TFamily::IPv4, {}, port};
        for (std::size_t i = 0; i < 4; ++i) s.Address[i] = address[i];
        return s;
    }
    static TSource IPv6(const std::array<std::uint8_t, 16>& address, std::uint16_t port) noexcept {
        return {TFamily::IPv6, address, port};
    }

    // The keys the order judge tells sources apart by, never 0: the host alone, and the host
    // and its port. An IPv4 source's are the address and port themselves; an IPv6 source's a
    // mix of its 18 bytes, apart from every IPv4 key.
    std::uint64_t HostKey() const noexcept { return Key(false); }
    std::uint64_t SocketKey() const noexcept { return Key(true); }

private:
    std::uint64_t Key(bool withPort) const noexcept {
        constexpr std::uint64_t Wide = std::uint64_t(1) << 63, Unknown = std::uint64_t(1) << 62;
        switch (Family) {
            case TFamily::Unknown: return Unknown;
            case TFamily::IPv4: {
                std::uint64_t a = 0;
                for (std::size_t i = 0; i < 4; ++i) a = a << 8 | Address[i];
                return (withPort ? (a << 16 | Port) : a) + 1;
            }
            case TFamily::IPv6: break;
        }
        std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a, then mixed
        const auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 0x100000001b3ULL; };
        for (const std::uint8_t b : Address) mix(b);
        if (withPort) {
            mix(std::uint8_t(Port >> 8));
            mix(std::uint8_t(Port));
        }
        h ^= h >> 33;
        return Wide | (h & (Wide - 1));
    }
};

// One datagram: its payload, when it came in seconds after the run's zero (below 0 where the
// source does not know), and where from.
struct TArrival {
    const char* Data = nullptr;
    std::size_t Length = 0;
    double Seconds = -1;
    TSource From;
};

}  // namespace vesk::cli
