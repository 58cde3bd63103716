// The --expect list reader: whatever the file holds, every readable address of it is expected
// as often as its lines times the repeat, each datagram of its digest names its first line's
// address, and once each has come as often as expected the verdict passes with no missing run;
// one more is one duplicate. Each line of the file, sent as a payload, is an address of the list
// exactly when it is 32 lowercase hexadecimal characters of a listed digest.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "FuzzInput.h"
#include "md5ansi/md5ansi.h"
#include "texts/AnsiText.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"
#include "verdict/Verdict.h"

namespace {

const std::string& ListPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string p = std::string(folder && *folder ? folder : "/tmp") + "/fuzz-list-XXXXXX";
        const int fd = ::mkstemp(p.data());
        if (fd < 0) std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(ListPath().c_str()); });
        return p;
    }();
    return path;
}

struct TWanted {
    long long Times = 0;
    std::string FirstLine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vesk::TAnsiConverter utf8("UTF-8"), latin1("ISO-8859-1");
    vesk::fuzz::TBytes in(data, size);
    const std::uint8_t how = in.Byte();
    const vesk::TAnsiConverter& codePage = how & 1 ? latin1 : utf8;
    const long long repeat = 1 + (how >> 1) % 3;
    const std::string text(in.Rest());
    std::ofstream(ListPath(), std::ios::binary | std::ios::trunc) << text;

    // the model: the list's lines by the rules of standard input's
    std::map<vesk::TDigest, TWanted> wanted;
    long long lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (++lineNumber == 1 && &codePage == &utf8 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        std::u16string units;
        if (!codePage.FromAnsi(line, units) || vesk::Trim(units).empty()) continue;
        TWanted& w = wanted[vesk::DigestOfAnsiText(codePage.ToAnsi(vesk::Trim(units)))];
        if (w.Times == 0) w.FirstLine = vesk::Utf16ToUtf8(vesk::Trim(units));
        w.Times += repeat;
    }

    std::string why;
    static const std::atomic<bool> never{false};
    auto list =
        vesk::cli::TExpectedList::Read(ListPath(), repeat, {codePage, codePage}, why, never);
    if (wanted.empty() != !list) std::abort();
    if (!list) return 0;
    double at = 0;
    const vesk::cli::TSource source = vesk::cli::TSource::IPv4({127, 0, 0, 1}, 9);
    for (const auto& [digest, w] : wanted) {
        const std::string hex = vesk::DigestToHexText(digest);
        for (long long n = 0; n < w.Times; ++n) {
            if (list->AllArrived()) std::abort();
            const vesk::cli::TExpectEntry* e =
                list->Count(vesk::cli::TArrival{hex.data(), hex.size(), at += 0.001, source});
            if (!e) std::abort();
            // the name the list holds is the first line's trimmed address, or its start
            const vesk::cli::TShownName name = list->NameOf(*e);
            if (name.Length ? !w.FirstLine.starts_with(name.Text) : name.Text != w.FirstLine)
                std::abort();
        }
    }
    if (!list->AllArrived() || !list->Passed()) std::abort();
    bool anyMissing = false;
    list->ForEachMissingRun([&](const vesk::cli::TMissingRun&) { anyMissing = true; });
    if (anyMissing) std::abort();
    const std::string first = vesk::DigestToHexText(wanted.begin()->first);
    list->Count(vesk::cli::TArrival{first.data(), first.size(), at + 0.001, source});
    if (list->Passed()) std::abort();
    long long duplicates = 0;
    list->ForEachDuplicate([&](const vesk::cli::TExpectEntry&) { ++duplicates; });
    if (duplicates != 1) std::abort();
    if (list->Count(vesk::cli::TArrival{"not a digest", 12, at + 0.002, source}) != nullptr)
        std::abort();
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string payload = text.substr(from, end - from);
        from = end + 1;
        vesk::TDigest digest{};
        bool hex = payload.size() == 32;
        for (std::size_t i = 0; hex && i < 32; ++i) {
            const char c = payload[i];
            const int value = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            hex = value >= 0;
            digest[i / 2] = std::uint8_t(digest[i / 2] << 4 | (value & 0xF));
        }
        const bool listed = hex && wanted.count(digest) > 0;
        const vesk::cli::TExpectEntry* e =
            list->Count(vesk::cli::TArrival{payload.data(), payload.size(), at + 0.003, source});
        if (listed != (e != nullptr) || (e && e->Digest != digest)) std::abort();
    }
    return 0;
}
