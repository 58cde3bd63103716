#include "program/Digest.h"

#include <new>

#include "console/Output.h"
#include "input/Addresses.h"
#include "md5ansi/md5ansi.h"
#include "outbound/SendingRun.h"
#include "shapes/CommandNames.h"
#include "texts/Utf.h"

namespace vesk::cli {

namespace {
constexpr const char* Name = Prefix(TCommand::Digest);
}  // namespace

// Lines are gathered while more input is ready at once and written many a system call: a
// producer that waits sees each digest as soon as its address is in.
constexpr std::size_t Gathered = 1 << 16;

int Digest(const std::vector<std::string>& arguments, const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    bool anyFailed = false;
    long long count = 0;
    TLineGather out(stdout, Gathered);
    std::string& lines = out.Text();
    const auto write = [&] { out.Write(); };
    try {
        count = ForEachAddress(
            arguments, texts,
            [&](const TAddress& a) {
                if (!a.Readable || a.Blank) {
                    // an empty line in its place, so that the output lines up with the input;
                    // the lines before it are out first, as they are read
                    anyFailed = true;
                    write();
                    const std::string why = WhyRefused(a);
                    Say(stderr,
                        Ascii(Name) + u": " + Where(a.Origin) + u": " + Utf8ToUtf16(why) + u"\n",
                        codePage);
                    lines += '\n';
                } else {
                    const TDigestHexChars hex = DigestToHexChars(a.Digest);
                    lines.append(hex.data(), hex.size());
                    lines += '\n';
                }
                if (out.Full() || !a.MoreReady()) write();
            },
            [&](const EInputFailed& e) {
                anyFailed = true;
                write();
                SayInputFailed(Name, e, codePage);
            });
        write();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(Name);
        return ExitFailed;
    }
    if (count == 0 && !anyFailed) {
        Say(stderr, Ascii(Name) + u": " + Ascii(NoAddressGiven) + u"\n", codePage);
        return ExitUsage;
    }
    return anyFailed ? ExitFailed : ExitOk;
}

}  // namespace vesk::cli
