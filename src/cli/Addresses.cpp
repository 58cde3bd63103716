#include "Addresses.h"

#include "Lines.h"
#include "Output.h"
#include "Stop.h"

namespace vesk::cli {
namespace {

bool IsUtf8(const std::string& charset) {
    return charset == "UTF-8" || charset == "utf-8" || charset == "65001";
}

}  // namespace

std::u16string Where(const TOrigin& o) {
    return Ascii((o.FromInput ? "line " : "argument ") + std::to_string(o.Number));
}

std::string Unreadable(const std::string& charset) {
    return "not valid text in the locale's character set (" + charset + ")";
}

long long ForEachAddress(const std::vector<std::string>& arguments, const TTextSets& texts,
                         const std::function<void(const TAddress&)>& each,
                         const std::function<void(const EInputFailed&)>& inputFailed) {
    long long count = 0, argument = 0;
    bool inputRead = false;
    std::u16string address;
    const std::function<bool()> always = [] { return true; };
    const std::function<bool()> never = [] { return false; };
    for (const std::string& a : arguments) {
        ++argument;
        const bool last = argument == long(arguments.size());
        if (a != "-") {
            ++count;
            const bool readable = texts.Arguments.FromAnsi(a, address);
            each({address,
                  readable,
                  texts.Arguments.Charset(),
                  {false, argument},
                  last ? never : always});
            continue;
        }
        if (inputRead) continue;
        inputRead = true;
        TLineReader lines;
        const std::function<bool()> ready = [&] { return lines.MoreReady(); };
        long long line = 0;
        for (std::string_view text;;) {
            {
                TMayWait reading;
                if (!lines.Next(text)) break;
            }
            ++count;
            // a file saved with a byte order mark: the mark is no part of the first address
            if (++line == 1 && IsUtf8(texts.CodePage.Charset()) && text.starts_with("\xEF\xBB\xBF"))
                text.remove_prefix(3);
            const bool readable = texts.CodePage.FromAnsi(text, address);
            each({address, readable, texts.CodePage.Charset(), {true, line}, ready});
        }
        if (lines.Error() != 0) inputFailed(EInputFailed{lines.Error()});
    }
    return count;
}

}  // namespace vesk::cli
