#include <sys/stat.h>
#include <unistd.h>

#include "console/Output.h"

namespace vesk::cli::platform {

void PutBytes(std::FILE* to, std::string_view bytes) { PutThroughStdio(to, bytes); }

void PutText(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage) {
    PutBytes(to, codePage.ToAnsi(text));
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

bool StatusMayShow() { return IsTerminal(stderr) && ::tcgetpgrp(2) == ::getpgrp(); }

bool OutputSharesErrorsTerminal() {
    static const bool shared = [] {
        struct stat out {
        }, err{};
        // Two different terminals would both pass isatty; an equal st_rdev, the device's number,
        // shows they are one.
        return IsTerminal(stdout) && IsTerminal(stderr) && ::fstat(1, &out) == 0 &&
               ::fstat(2, &err) == 0 && out.st_rdev == err.st_rdev;
    }();
    return shared;
}

}  // namespace vesk::cli::platform
