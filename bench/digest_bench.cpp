// DigestOfAnsiText against OpenSSL's MD5, short and long inputs.
#define OPENSSL_SUPPRESS_DEPRECATED  // the one-shot MD5() is the fair baseline for a one-shot
                                     // digest
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <string>

#include "md5ansi/md5ansi.h"
#include "Ratios.h"

namespace {

// Times three ways of taking an MD5 over identical input, at a short and a long length, and hands
// the results to the ratio table in main. The table finds each time by its registered name,
// function and argument, so a renamed function or changed length must be changed there too: a name
// not found reads as 0 and its ratio is skipped without failing the run.
std::string Input(std::size_t size) {
    std::string text(size, '\0');
    // A fixed pattern, the same in every run: 7, 138, then 269 cut to 13, and so on.
    for (std::size_t i = 0; i < size; ++i) text[i] = char(i * 131 + 7);
    return text;
}

void Ours(benchmark::State& state) {
    const std::string text = Input(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vesk::DigestOfAnsiText(text));
    // Gives the console its bytes per second; the ratios are worked out from the times alone.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSslMd5(benchmark::State& state) {
    const std::string text = Input(std::size_t(state.range(0)));
    unsigned char out[16];
    for (auto _ : state) {
        MD5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSslEvp(benchmark::State& state) {
    const std::string text = Input(std::size_t(state.range(0)));
    unsigned char out[16];
    unsigned int length;
    for (auto _ : state) {
        // The one-shot EVP call sets up and frees its context each time, a cost that shows most at
        // 32 bytes.
        EVP_Digest(text.data(), text.size(), out, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The second length, 1 << 20, appears in the name as Ours/1048576.
BENCHMARK(Ours)->Arg(32)->Arg(1 << 20);
BENCHMARK(OpenSslMd5)->Arg(32)->Arg(1 << 20);
BENCHMARK(OpenSslEvp)->Arg(32)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::RunWithRatios(
        argc, argv,
        // at 32 bytes both sides sit at the floor of one block: the ratios, with no target
        {{"digests/s at 32 bytes, ours / OpenSSL MD5()", "Ours/32", "OpenSslMd5/32", true, 0},
         {"digests/s at 32 bytes, ours / OpenSSL EVP_Digest", "Ours/32", "OpenSslEvp/32", true, 0},
         {"throughput at 1 MiB, ours / OpenSSL MD5()", "Ours/1048576", "OpenSslMd5/1048576", true,
          0.9},
         {"throughput at 1 MiB, ours / OpenSSL EVP_Digest", "Ours/1048576", "OpenSslEvp/1048576",
          true, 0.9}});
}
