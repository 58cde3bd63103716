/*
 * Writes the digest text of each address that ForEachAddress delivers, one line apiece on standard
 * output, while complaints go to standard error. Refused addresses and failed inputs are noted in
 * anyFailed, which settles the exit code once the input is used up.
 */
#include "Digest.h"

#include <new>

#include "Addresses.h"
#include "CommandNames.h"
#include "Output.h"
#include "RunReport.h"
#include "md5ansi.h"
#include "Utf.h"

namespace vesk::cli {

namespace {
constexpr const char* Name = Prefix(TCommand::Digest);
}  // namespace

int Digest(const std::vector<std::string>& arguments, const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    bool anyFailed = false;
    long long count = 0;
    try {
        count = ForEachAddress(
            arguments, texts,
            [&](const TAddress& a) {
                // an empty line in its place, so that the output lines up with the input
                const auto refuse = [&](const std::string& why) {
                    anyFailed = true;
                    Say(stderr,
                        Ascii(Name) + u": " + Where(a.Origin) + u": " + Utf8ToUtf16(why) + u"\n",
                        codePage);
                    Say(stdout, u"\n", codePage);
                };
                // Both tests come before the digest is used, so it is printed only for an address
                // that was readable and not blank.
                if (!a.Readable) return refuse(Unreadable(a.Charset));
                if (a.Blank) return refuse("empty mail address");
                Say(stdout, Ascii(DigestToHexText(a.Digest) + "\n"), codePage);
            },
            [&](const EInputFailed& e) {
                anyFailed = true;
                SayInputFailed(Name, e, codePage);
            });
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(Name);
        return ExitFailed;
    }
    // When an input failed and gave no address, that failure has already been reported, so the run
    // ends with ExitFailed instead of this usage message.
    if (count == 0 && !anyFailed) {
        Say(stderr, Ascii(Name) + u": no mail address given\n", codePage);
        return ExitUsage;
    }
    return anyFailed ? ExitFailed : ExitOk;
}

}  // namespace vesk::cli
