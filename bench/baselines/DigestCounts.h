// What a C program keeps of the digests it reads: a table of counts by digest, open addressing
// on the digest's first eight bytes, sized once for the distinct digests there will be.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace vesk::bench {

class TDigestCounts {
public:
    explicit TDigestCounts(std::size_t distinct) {
        std::size_t size = 1;
        while (size < distinct * 2) size <<= 1;
        fSlots.resize(size);
        fMask = size - 1;
    }
    // 32 hexadecimal characters; false where they are none
    bool Count(const char* hex) {
        Slot key{};
        for (int i = 0; i < 16; ++i) {
            const int high = Nibble(hex[2 * i]), low = Nibble(hex[2 * i + 1]);
            if ((high | low) < 0) return false;
            key.Digest[i] = std::uint8_t(high << 4 | low);
        }
        std::uint64_t h = 0;
        std::memcpy(&h, key.Digest, 8);
        for (std::size_t at = h & fMask;; at = (at + 1) & fMask) {
            Slot& s = fSlots[at];
            if (s.Count == 0) {
                std::memcpy(s.Digest, key.Digest, 16);
                s.Count = 1;
                return true;
            }
            if (std::memcmp(s.Digest, key.Digest, 16) == 0) {
                ++s.Count;
                return true;
            }
        }
    }
    std::uint64_t Total() const {
        std::uint64_t total = 0;
        for (const Slot& s : fSlots) total += s.Count;
        return total;
    }

private:
    struct Slot {
        std::uint8_t Digest[16];
        std::uint64_t Count = 0;
    };
    static int Nibble(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }
    std::vector<Slot> fSlots;
    std::size_t fMask = 0;
};

}  // namespace vesk::bench
