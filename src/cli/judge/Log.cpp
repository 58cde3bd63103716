#include "judge/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vesk::cli {
namespace {

constexpr std::size_t Piece = 1 << 20;
constexpr std::size_t ShownBytes = 200;  // of a line without a digest, as shown

struct TClose {
    void operator()(std::FILE* f) const noexcept {
        if (f != stdin) std::fclose(f);
    }
};

void OneLine(std::string_view line, long long number, const TLogFormat& format,
             const std::function<void(const TArrival&)>& each, TLogFacts& facts) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
    ++facts.Lines;
    const TLogLine read = ReadLogLine(line, format);
    if (read.Kind != TLogLine::TKind::Digest) {
        ++facts.NoDigest;
        if (read.Kind == TLogLine::TKind::NotAnObject) ++facts.NotObjects;
        if (facts.FirstWithout.size() < TLogFacts::Shown)
            facts.FirstWithout.emplace_back(number, std::string(line.substr(0, ShownBytes)));
        return;
    }
    ++facts.Digests;
    if (read.Seconds >= 0) ++facts.Timed;
    each(TArrival{read.Digest.data(), read.Digest.size(), read.Seconds, TSource{}});
}

}  // namespace

bool ReadLog(const std::string& path, const TLogFormat& format,
             const std::function<void(const TArrival&)>& each, TLogFacts& facts, std::string& why) {
    const std::unique_ptr<std::FILE, TClose> file(path == "-" ? stdin
                                                              : std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    std::vector<char> piece(Piece);
    std::string open;  // a line begun in the piece before
    long long number = 0;
    for (;;) {
        const std::size_t n = std::fread(piece.data(), 1, piece.size(), file.get());
        if (n == 0) break;
        std::string_view text(piece.data(), n);
        for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
            ++number;
            if (open.empty()) {
                OneLine(text.substr(0, end), number, format, each, facts);
            } else {
                open.append(text.substr(0, end));
                OneLine(open, number, format, each, facts);
                open.clear();
            }
            text.remove_prefix(end + 1);
        }
        open.append(text);
    }
    if (std::ferror(file.get())) {
        why = std::strerror(errno);
        return false;
    }
    if (!open.empty()) OneLine(open, ++number, format, each, facts);
    return true;
}

}  // namespace vesk::cli
