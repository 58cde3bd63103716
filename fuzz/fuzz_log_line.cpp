// A service's log line of any bytes, plain or JSON: a digest found is 32 lowercase hexadecimal
// digits, in a plain line ones that it holds (in any case), and a time is a finite number of
// seconds from 1970 on.
#include <cmath>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "judge/LogLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vesk::fuzz::TBytes in(data, size);
    const std::uint8_t how = in.Byte();
    vesk::cli::TLogFormat format;
    if (how & 1) format.DigestField = "digest";
    if (how & 2) format.TimeField = "time";
    const std::string line(in.Rest());
    const vesk::cli::TLogLine read = vesk::cli::ReadLogLine(line, format);
    if (read.Kind == vesk::cli::TLogLine::TKind::NotAnObject && format.DigestField.empty())
        std::abort();
    if (read.Kind == vesk::cli::TLogLine::TKind::Digest) {
        std::string lower = line;
        for (char& c : lower)
            if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        const std::string digest(read.Digest.data(), read.Digest.size());
        for (const char c : digest)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
        if (format.DigestField.empty() && lower.find(digest) == std::string::npos) std::abort();
    }
    if (read.Seconds >= 0 && !std::isfinite(read.Seconds)) std::abort();
    return 0;
}
