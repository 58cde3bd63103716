// Addresses read from standard input as a pipe hands them over, and from a list file's pieces,
// in pieces of any size (lines longer than the reader's buffer included): each is the address
// the one-shot reading of the same text gives, and its digest is the window's digest of the
// trimmed line.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FuzzInput.h"
#include "input/Addresses.h"
#include "md5ansi/md5ansi.h"
#include "texts/AnsiText.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"

namespace {

struct TSeen {
    std::u16string Text;
    std::optional<std::uint64_t> Length;
    bool Readable, Blank;
    vesk::TDigest Digest;
    long long Line;
    bool operator==(const TSeen&) const = default;
};

TSeen Seen(const vesk::cli::TAddress& a) {
    return {a.Text, a.Length, a.Readable, a.Blank, a.Digest, a.Origin.Number};
}

// Standard input a pipe that a writer feeds in pieces of the sizes given, then closes.
std::vector<TSeen> ReadFromPipe(const std::string& text, const std::vector<std::size_t>& sizes,
                                const vesk::cli::TTextSets& texts) {
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[0], 0) != 0) std::abort();
    ::close(ends[0]);
    std::thread writer([&] {
        for (std::size_t at = 0, i = 0; at < text.size(); ++i) {
            const std::size_t n = std::min(sizes[i % sizes.size()], text.size() - at);
            if (::write(ends[1], text.data() + at, n) != ssize_t(n)) std::abort();
            at += n;
        }
        ::close(ends[1]);
    });
    std::vector<TSeen> seen;
    vesk::cli::ForEachAddress(
        {"-"}, texts, [&](const vesk::cli::TAddress& a) { seen.push_back(Seen(a)); },
        [](const vesk::cli::EInputFailed&) { std::abort(); });
    writer.join();
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // beside UTF-8, code pages whose characters are one, two or four bytes, one whose writer
    // joins a letter with a mark after it and one whose reader does
    static const vesk::TAnsiConverter sets[] = {
        vesk::TAnsiConverter("UTF-8"),   vesk::TAnsiConverter("ISO-8859-1"),
        vesk::TAnsiConverter("CP932"),   vesk::TAnsiConverter("EUC-JP"),
        vesk::TAnsiConverter("GB18030"), vesk::TAnsiConverter("BIG5-HKSCS"),
        vesk::TAnsiConverter("CP1255"),  vesk::TAnsiConverter("EUC-KR")};
    vesk::fuzz::TBytes in(data, size);
    const std::uint8_t how = in.Byte();
    const vesk::TAnsiConverter& codePage = sets[(how & 3) | (how & 8) >> 1];
    const vesk::cli::TTextSets texts{codePage, codePage};
    std::vector<std::size_t> sizes;
    for (int i = 1 + in.Byte() % 8; i > 0; --i) {
        const std::size_t b = in.Byte();
        sizes.push_back(1 + b * b * (how & 4 ? 8 : 1));
    }
    std::string text(in.Rest());
    // a line longer than the reader's buffer, now and then, fed in larger pieces
    if ((how & 0x70) == 0x70 && !text.empty()) {
        while (text.size() <= 66000) text += text;
        for (std::size_t& s : sizes) s *= 256;
    }

    const std::vector<TSeen> streamed = ReadFromPipe(text, sizes, texts);
    std::vector<TSeen> whole;
    vesk::cli::ForEachAddressLine(text, texts,
                                  [&](const vesk::cli::TAddress& a) { whole.push_back(Seen(a)); });
    // and a list file's way: the same text in pieces of the same sizes
    std::vector<TSeen> pieces;
    {
        vesk::cli::TAddressLines lines(texts);
        const vesk::cli::TAddressLines::TEach each = [&](const vesk::cli::TAddress& a) {
            pieces.push_back(Seen(a));
        };
        for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
            const std::size_t n = std::min(sizes[k % sizes.size()], text.size() - at);
            lines.Add(std::string_view(text).substr(at, n), each);
            at += n;
        }
        lines.Finish(each);
    }
    if (pieces != whole) std::abort();
    if (streamed != whole) std::abort();

    // each readable line's digest, by the window's rule: trimmed, in the code page, MD5
    std::size_t at = 0;
    for (const TSeen& s : whole) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (s.Line == 1 && codePage.Charset() == "UTF-8" && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        std::u16string units;
        if (codePage.FromAnsi(line, units) != s.Readable) std::abort();
        if (!s.Readable) continue;
        // what the reports repeat of it: its first ShownCharacters characters, a pair being
        // one, and its length in bytes where that is not all of it
        std::size_t cut = 0;
        for (std::size_t n = 0; cut < units.size() && n < vesk::cli::ShownCharacters; ++n)
            cut += vesk::IsSurrogatePairAt(units, cut) ? 2 : 1;
        if (s.Text != units.substr(0, cut)) std::abort();
        if (s.Length !=
            (cut < units.size() ? std::optional<std::uint64_t>(line.size()) : std::nullopt))
            std::abort();
        const std::u16string_view trimmed = vesk::Trim(units);
        if (s.Blank != trimmed.empty()) std::abort();
        if (!s.Blank && s.Digest != vesk::DigestOfAnsiText(codePage.ToAnsi(trimmed))) std::abort();
    }
    return 0;
}
