// The best a C program does for a line's digest: OpenSSL's MD5, its context made once and used
// again for every line, and the 32 hexadecimal characters written into the caller's buffer.
#pragma once

#include <openssl/evp.h>

#include <cstddef>

namespace vesk::bench {

class TOpenSslDigest {
public:
    TOpenSslDigest() : fMd(EVP_MD_fetch(nullptr, "MD5", nullptr)), fContext(EVP_MD_CTX_new()) {}
    ~TOpenSslDigest() {
        EVP_MD_CTX_free(fContext);
        EVP_MD_free(fMd);
    }
    TOpenSslDigest(const TOpenSslDigest&) = delete;
    TOpenSslDigest& operator=(const TOpenSslDigest&) = delete;
    bool Ready() const { return fMd && fContext; }

    // The digest of size bytes at data, as 32 lowercase hexadecimal characters at hex.
    void Hex(const char* data, std::size_t size, char* hex) {
        unsigned char digest[16];
        unsigned int length = 0;
        EVP_DigestInit_ex(fContext, fMd, nullptr);
        EVP_DigestUpdate(fContext, data, size);
        EVP_DigestFinal_ex(fContext, digest, &length);
        static const char digits[] = "0123456789abcdef";
        for (int i = 0; i < 16; ++i) {
            hex[2 * i] = digits[digest[i] >> 4];
            hex[2 * i + 1] = digits[digest[i] & 15];
        }
    }

private:
    EVP_MD* fMd;
    EVP_MD_CTX* fContext;
};

}  // namespace vesk::bench
