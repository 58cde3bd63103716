// Input: every reader of addresses against a model of the window's digest made from its rules
// alone, in every character set a locale of the system can have: each character, each pair of
// characters the converter joins, and characters that cross the sizes the readers work in.
#include <gtest/gtest.h>
#include <iconv.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "input/Addresses.h"
#include "input/StandardInput.h"
#include "TestNames.h"
#include "texts/AnsiText.h"

namespace vesk::cli {
namespace {

// One iconv conversion of a whole text at once, with room for all it can make: what it wrote,
// and where it stopped on a unit it could not take (npos when it took them all).
struct TModelRun {
    std::string Out;
    std::size_t StoppedAt = std::string::npos;
    int Error = 0;
};

class TModelConversion {
public:
    TModelConversion(const std::string& to, const std::string& from)
        : fHandle(iconv_open(to.c_str(), from.c_str())) {}
    ~TModelConversion() {
        if (Open()) iconv_close(fHandle);
    }
    bool Open() const { return fHandle != reinterpret_cast<iconv_t>(-1); }
    // from the first state; flushed at the end unless it stopped
    TModelRun Run(std::string_view in, std::size_t from = 0, bool reset = true) {
        TModelRun r;
        if (reset) iconv(fHandle, nullptr, nullptr, nullptr, nullptr);
        std::string out(8 * (in.size() - from) + 64, '\0');
        char* i = const_cast<char*>(in.data()) + from;
        std::size_t iLeft = in.size() - from;
        char* o = out.data();
        std::size_t oLeft = out.size();
        if (iconv(fHandle, &i, &iLeft, &o, &oLeft) == static_cast<std::size_t>(-1)) {
            r.Error = errno;
            r.StoppedAt = in.size() - iLeft;
        } else {
            iconv(fHandle, nullptr, nullptr, &o, &oLeft);
        }
        r.Out.assign(out.data(), o);
        return r;
    }

private:
    iconv_t fHandle;
};

// What a reader must make of one line.
struct TModelLine {
    bool Readable = true, Blank = false;
    std::string Digest;  // 32 hexadecimal characters, where readable and not blank
};

// The window's rules, from their words: the line read into UTF-16 by the system's converter
// (no text where it cannot read some byte), the units U+0000..U+0020 trimmed off both ends,
// the rest written back into the code page with "?" for a character it lacks (a surrogate pair
// being one character), and the MD5 digest of those bytes.
class TModel {
public:
    explicit TModel(const std::string& charset)
        : fRead("UTF-16LE", charset), fWrite(charset, "UTF-16LE") {}
    bool Open() const { return fRead.Open() && fWrite.Open(); }

    std::u16string Units(std::string_view bytes, bool& readable) {
        const TModelRun r = fRead.Run(bytes);
        readable = r.Error == 0;
        std::u16string units;
        for (std::size_t i = 0; i + 1 < r.Out.size(); i += 2)
            units += char16_t(static_cast<unsigned char>(r.Out[i]) |
                              static_cast<unsigned char>(r.Out[i + 1]) << 8);
        return units;
    }

    TModelLine Line(std::string_view bytes) {
        TModelLine line;
        std::u16string units = Units(bytes, line.Readable);
        if (!line.Readable) return line;
        std::size_t begin = 0, end = units.size();
        while (begin < end && units[begin] <= u' ') ++begin;
        while (end > begin && units[end - 1] <= u' ') --end;
        line.Blank = begin == end;
        if (line.Blank) return line;
        std::string le;
        for (std::size_t i = begin; i < end; ++i) {
            le += char(units[i] & 0xFF);
            le += char(units[i] >> 8);
        }
        std::string written;
        std::size_t at = 0;
        bool reset = true;
        for (;;) {
            TModelRun r = fWrite.Run(le, at, reset);
            reset = false;
            written += r.Out;
            if (r.StoppedAt == std::string::npos) break;
            written += '?';
            const std::size_t unit = r.StoppedAt / 2;
            const bool pair = unit + 1 < units.size() - begin && units[begin + unit] >= 0xD800 &&
                              units[begin + unit] <= 0xDBFF && units[begin + unit + 1] >= 0xDC00 &&
                              units[begin + unit + 1] <= 0xDFFF;
            at = r.StoppedAt + (pair ? 4 : 2);
            if (at >= le.size()) {
                written += fWrite.Run({}, 0, false).Out;  // and what it held, at the end
                break;
            }
        }
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(written.data(), written.size(), md, &length, EVP_md5(), nullptr);
        static const char hex[] = "0123456789abcdef";
        for (unsigned int k = 0; k < length; ++k) {
            const unsigned char b = md[k];
            line.Digest += hex[b >> 4];
            line.Digest += hex[b & 15];
        }
        return line;
    }

    // Whether bytes read alone are text, or the start of a longer character.
    enum TShape { Whole, Cut, None };
    TShape Shape(std::string_view bytes) {
        const TModelRun r = fRead.Run(bytes);
        if (r.Error == EINVAL) return Cut;
        if (r.Error != 0 || r.Out.empty()) return None;
        return Whole;
    }
    // The bytes one code point is written as, none where the code page lacks it.
    std::string Written(char32_t c) {
        std::u16string u;
        if (c < 0x10000) {
            u += char16_t(c);
        } else {
            u += char16_t(0xD800 + ((c - 0x10000) >> 10));
            u += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        std::string le;
        for (const char16_t x : u) le += char(x & 0xFF), le += char(x >> 8);
        const TModelRun r = fWrite.Run(le);
        return r.Error == 0 ? r.Out : std::string();
    }

private:
    TModelConversion fRead, fWrite;
};

std::string Hex(std::string_view bytes) {
    std::string out;
    char b[4];
    for (const char c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(c));
        out += b;
    }
    return out;
}

bool HasBreak(std::string_view bytes) {
    return bytes.find('\n') != std::string_view::npos || bytes.find('\r') != std::string_view::npos;
}

// The texts of one character set: every character it reads (each sequence of one or two bytes
// that reads alone as a whole character, and the written form of each code point it has where
// that is longer), the pairs of one-byte characters its converter reads as other than the two
// alone (a letter and an accent it joins), the characters that read as more than one code
// point, and those beyond the first 65,536 (a surrogate pair).
struct TCharacters {
    std::vector<std::string> All, Joined, Wide, Paired;
    std::vector<std::string> Single;  // those of one byte
    std::string Plain;                // a character of one unit beyond ASCII
    std::string PlainTwo;             // and one of two bytes, where there are such
};

void Sort(TModel& model, const std::string& character, TCharacters& c) {
    bool readable = true;
    const std::u16string u = model.Units(character, readable);
    const bool pair = u.size() == 2 && u[0] >= 0xD800 && u[0] <= 0xDBFF;
    if (pair) c.Paired.push_back(character);
    if (u.size() > 1 && !pair) c.Wide.push_back(character);
    if (u.size() == 1 && u[0] >= 0x80 && c.Plain.empty()) c.Plain = character;
    if (u.size() == 1 && character.size() == 2 && c.PlainTwo.empty()) c.PlainTwo = character;
}

TCharacters Learn(TModel& model) {
    TCharacters c;
    bool longer = false;
    std::vector<std::string>& single = c.Single;
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, char(a));
        const TModel::TShape shape = model.Shape(one);
        if (shape == TModel::Whole && !HasBreak(one)) {
            c.All.push_back(one);
            single.push_back(one);
            Sort(model, one, c);
        }
        if (shape != TModel::Cut) continue;
        for (int b = 0; b < 256; ++b) {
            const std::string two = one + char(b);
            const TModel::TShape s = model.Shape(two);
            if (s == TModel::Cut) longer = true;
            if (s != TModel::Whole || HasBreak(two)) continue;
            c.All.push_back(two);
            Sort(model, two, c);
        }
    }
    // characters of three and four bytes, by the code points the code page writes so
    if (longer) {
        for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            const std::string w = model.Written(cp);
            if (w.size() >= 3 && !HasBreak(w)) c.All.push_back(w);
        }
    }
    // a letter and a mark read together as other than each alone
    for (const std::string& letter : single) {
        bool ok = true;
        const std::u16string l = model.Units(letter, ok);
        for (const std::string& mark : single) {
            const std::u16string m = model.Units(mark, ok);
            if (model.Units(letter + mark, ok) != l + m) c.Joined.push_back(letter + mark);
        }
    }
    return c;
}

// The lines the readers are held to: every character among random ASCII (controls and blanks
// too) at every place, each joined pair at the line's start, after ASCII and after another
// character, and wide characters and joined pairs across each size from 2 KiB to 128 KiB.
std::vector<std::string> Lines(const TCharacters& c) {
    std::mt19937 random(20270104);
    std::vector<std::string> lines;
    const auto ascii = [&] {
        char b;
        do b = char(random() % 0x80);
        while (b == '\n' || b == '\r');
        return std::string(1, b);
    };
    std::vector<std::string> all = c.All;
    std::shuffle(all.begin(), all.end(), random);
    for (std::size_t i = 0; i < all.size();) {
        std::string line;
        const std::size_t n = 1 + random() % 24;
        for (std::size_t k = 0; k < n && i < all.size(); ++k, ++i) {
            if (random() % 3 == 0) line += ascii();
            line += all[i];
        }
        if (random() % 2 == 0) line += ascii();
        lines.push_back(line);
    }
    // each one-byte character at the start, the end and before the first other character,
    // where a byte below 0x80 may be a letter
    const std::string& other = c.Plain;
    for (const std::string& b : c.Single) {
        lines.push_back(b);
        lines.push_back(b + other);
        lines.push_back(other + b);
        lines.push_back("x" + b + other);
        lines.push_back(b + " ");
    }
    for (const std::string& pair : c.Joined) {
        lines.push_back(pair);
        lines.push_back("x" + pair + "y");
        lines.push_back(" " + pair);
        lines.push_back(other + pair);
    }
    // units that belong together on either side of where a reader's piece or buffer ends,
    // after ASCII and after characters that the converter reads
    std::vector<std::string> across;
    for (std::size_t k = 0; k < 3 && k < c.Wide.size(); ++k) across.push_back(c.Wide[k]);
    for (std::size_t k = 0; k < 3 && k < c.Joined.size(); ++k) across.push_back(c.Joined[k]);
    for (std::size_t k = 0; k < 2 && k < c.Paired.size(); ++k) across.push_back(c.Paired[k]);
    for (const std::string& x : across)
        for (const std::string& filler : {std::string("a"), other, c.PlainTwo})
            for (const std::size_t size : {2048u, 4096u, 8192u, 32768u, 65536u})
                for (std::size_t at = size - 2; !filler.empty() && at <= size; ++at) {
                    std::string line;
                    line.reserve(at * filler.size() + x.size() + 1);
                    for (std::size_t k = 0; k < at; ++k) line += filler;
                    lines.push_back(line + x + "b");
                }
    return lines;
}

// What each reader made of the lines.
struct TRead {
    bool Readable, Blank;
    std::string Digest;
};

std::vector<TRead> Collect(const std::function<void(const TAddressLines::TEach&)>& read) {
    std::vector<TRead> got;
    read([&](const TAddress& a) {
        got.push_back({a.Readable, a.Blank, DigestToHexText(a.Digest)});
    });
    return got;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Standard input as a file of the text, for the reader of "-".
std::vector<TRead> FromStandardInput(const std::string& text, const TTextSets& texts) {
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    ::lseek(fileno(file), 0, SEEK_SET);
    const int saved = ::dup(0);
    ::dup2(fileno(file), 0);
    std::fclose(file);
    std::vector<TRead> got = Collect([&](const TAddressLines::TEach& each) {
        ForEachAddress({"-"}, texts, each, [](const EInputFailed&) {});
    });
    ::dup2(saved, 0);
    ::close(saved);
    return got;
}

class DigestModel : public ::testing::TestWithParam<const char*> {};

TEST_P(DigestModel, EveryReaderDigestsEachLineAsTheWindowsRulesDo) {
    const std::string charset = GetParam();
    TModel model(charset);
    if (!model.Open()) GTEST_SKIP() << "the system has no converter for " << charset;
    const TCharacters characters = Learn(model);
    ASSERT_FALSE(characters.All.empty());
    const std::vector<std::string> lines = Lines(characters);
    std::vector<TModelLine> wanted;
    for (const std::string& l : lines) wanted.push_back(model.Line(l));

    const TAnsiConverter codePage(charset);
    const TTextSets texts{codePage, codePage};
    const std::string text = Joined(lines);
    struct TReader {
        const char* Name;
        std::vector<TRead> Got;
        bool Arguments = false;
    };
    // an argument "-" stands for standard input, and is no address of its own
    std::vector<std::string> arguments;
    for (const std::string& l : lines)
        if (l != "-") arguments.push_back(l);
    std::vector<TReader> readers;
    readers.push_back({"a list read whole", Collect([&](const TAddressLines::TEach& each) {
                           ForEachAddressLine(text, texts, each);
                       })});
    readers.push_back(
        {"a list in pieces of 1 to 7 bytes", Collect([&](const TAddressLines::TEach& each) {
             TAddressLines reader(texts);
             for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
                 const std::size_t n = std::min(text.size() - at, 1 + k % 7);
                 reader.Add(std::string_view(text).substr(at, n), each);
                 at += n;
             }
             reader.Finish(each);
         })});
    readers.push_back({"arguments", Collect([&](const TAddressLines::TEach& each) {
                           ForEachAddress(arguments, texts, each, [](const EInputFailed&) {});
                       }),
                       true});
    readers.push_back({"standard input", FromStandardInput(text, texts)});

    for (const TReader& reader : readers) {
        std::vector<std::size_t> read;  // the lines the reader was given, by their place
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!reader.Arguments || lines[i] != "-") read.push_back(i);
        ASSERT_EQ(reader.Got.size(), read.size()) << reader.Name;
        int wrong = 0;
        for (std::size_t k = 0; k < read.size() && wrong < 5; ++k) {
            const std::string& line = lines[read[k]];
            const TModelLine& w = wanted[read[k]];
            const TRead& g = reader.Got[k];
            const bool same =
                g.Readable == w.Readable &&
                (!w.Readable || (g.Blank == w.Blank && (w.Blank || g.Digest == w.Digest)));
            if (same) continue;
            ++wrong;
            ADD_FAILURE() << charset << ", " << reader.Name << ", line of " << line.size()
                          << " bytes: " << Hex(line.substr(0, 48))
                          << (line.size() > 48 ? "... " : "") << "\n model: readable " << w.Readable
                          << ", blank " << w.Blank << ", " << w.Digest << "\n read:  readable "
                          << g.Readable << ", blank " << g.Blank << ", " << g.Digest;
        }
    }
}

// The character sets of the locales the system's C library supports, and those of the other
// locales it can make where a byte below 0x80 is a letter, a converter joins a letter and an
// accent, or a character reads as two code points.
INSTANTIATE_TEST_SUITE_P(
    CharacterSets, DigestModel,
    ::testing::Values("UTF-8", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-5", "ISO-8859-6",
                      "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10", "ISO-8859-13",
                      "ISO-8859-14", "ISO-8859-15", "CP1251", "CP1255", "KOI8-R", "KOI8-U",
                      "KOI8-T", "TIS-620", "RK1048", "PT154", "GEORGIAN-PS", "ARMSCII-8", "GB2312",
                      "GBK", "GB18030", "BIG5", "BIG5-HKSCS", "EUC-JP", "EUC-KR", "EUC-TW",
                      "TCVN5712-1", "VISCII", "CP1258", "JOHAB", "EUC-JISX0213", "SHIFT_JISX0213",
                      "SHIFT_JIS", "WINDOWS-31J"),
    [](const ::testing::TestParamInfo<const char*>& row) { return support::TestName(row.param); });

}  // namespace
}  // namespace vesk::cli
