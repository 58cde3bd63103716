// A capture file of any bytes, read by libpcap from memory: read or refused with a reason,
// never past its packets, and the datagrams counted as they were handed on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "judge/Capture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) return 0;
    vesk::cli::TCaptureFacts facts;
    std::string why;
    long long handed = 0;
    const bool read = vesk::cli::ReadCapture(
        file, 44023,
        [&](const vesk::cli::TArrival& a) {
            if (a.Length > size) std::abort();
            ++handed;
        },
        facts, why);
    if (!read && why.empty()) std::abort();  // a refusal says why
    if (read && (handed != facts.Datagrams || facts.Packets < 0)) std::abort();
    if (facts.CutShort && facts.CutWhy.empty()) std::abort();
    return 0;
}
