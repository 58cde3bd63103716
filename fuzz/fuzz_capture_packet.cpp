// A captured packet of any link and any bytes: the reader hands on only bytes inside what was
// captured, as many datagrams as it says, each split one a digest of 32 hexadecimal digits.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzInput.h"
#include "judge/Packets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int links[] = {0, 1, 12, 101, 108, 113, 228, 229, 276, 2};
    vesk::fuzz::TBytes in(data, size);
    const int link = links[in.Byte() % std::size(links)];
    const std::uint8_t high = in.Byte(), low = in.Byte();
    const std::uint16_t port = std::uint16_t(high << 8 | low);
    const std::size_t more = in.Byte();  // what came beyond what was captured
    const std::string_view rest = in.Rest();
    // a buffer of exactly what was captured, so that a read past it is caught
    const auto packet = std::make_unique<std::uint8_t[]>(rest.size() + 1);
    std::memcpy(packet.get(), rest.data(), rest.size());
    std::size_t handed = 0;
    bool allDigests = true;
    const vesk::cli::TPacketRead read = vesk::cli::ReadPacket(
        link, packet.get(), rest.size(), rest.size() + more, port,
        [&](const char* d, std::size_t n, const vesk::cli::TSource& from) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(d);
            if (p < packet.get() || p + n > packet.get() + rest.size()) std::abort();
            if (from.Family == vesk::cli::TSource::TFamily::Unknown) std::abort();
            ++handed;
            allDigests = allDigests && n == 32;
            for (std::size_t i = 0; i < n && allDigests; ++i)
                allDigests = (d[i] >= '0' && d[i] <= '9') || (d[i] >= 'a' && d[i] <= 'f');
        });
    if (read.Datagrams != handed) std::abort();
    if ((read.Kind == vesk::cli::TPacketRead::TKind::Datagrams) != (handed > 0)) std::abort();
    if (read.Split && (handed < 2 || !allDigests || read.Cut)) std::abort();
    return 0;
}
