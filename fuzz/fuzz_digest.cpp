// Any input split into any updates gives the one-shot digest, which is OpenSSL's.
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "md5ansi/md5ansi.h"

// Takes a header off the input, feeds the remaining bytes to the incremental digest in at most
// eight pieces, and compares the result with the one-call digest and OpenSSL's MD5. It also
// requires the context to hold nothing but zero bytes after DigestFinal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // the first byte says how many cuts, the next ones where
    const std::size_t cuts = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::uint8_t* input = data + 1 + cuts;
    const std::size_t length = size - 1 - cuts;
    vesk::TDigestContext context;
    vesk::DigestInit(context);
    std::size_t done = 0;
    for (std::size_t k = 0; k < cuts; ++k) {
        // Ranges from 0 to all that remains, so done cannot pass length and empty updates are
        // tried too. With length 10, done 3 and a cut byte of 5, 35 % 8 gives 3.
        const std::size_t piece = length == 0 ? 0 : (data[1 + k] * 7u) % (length - done + 1);
        vesk::DigestUpdate(context, input + done, std::uint32_t(piece));
        done += piece;
    }
    vesk::DigestUpdate(context, input + done, std::uint32_t(length - done));
    vesk::TDigest split;
    vesk::DigestFinal(context, split);

    const vesk::TDigest whole =
        vesk::DigestOfAnsiText(std::string_view(reinterpret_cast<const char*>(input), length));
    unsigned char reference[16];
    unsigned int referenceLength = 0;
    EVP_Digest(input, length, reference, &referenceLength, EVP_md5(), nullptr);
    if (split != whole || std::memcmp(whole.data(), reference, 16) != 0) std::abort();
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&context);
    for (std::size_t i = 0; i < sizeof context; ++i)
        if (bytes[i] != 0) std::abort();
    return 0;
}
