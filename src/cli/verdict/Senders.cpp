#include "verdict/Senders.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "console/Output.h"
#include "input/ListFile.h"
#include "shapes/JsonReader.h"
#include "shapes/Records.h"
#include "texts/Utf.h"

namespace vesk::cli {

// Read a line at a time, holding no more of one than a totals object takes: a sender without
// --summary saves an object a datagram.
std::optional<std::uint64_t> SendersSent(const std::string& path, std::string& why) {
    const std::unique_ptr<TListFile> file = OpenListFile(path, why);
    if (!file) return std::nullopt;
    constexpr std::size_t LongestTotals = 4096;
    std::uint64_t sent = 0, senders = 0;
    std::string piece(1 << 16, '\0'), line;
    bool tooLong = false;
    const auto endLine = [&] {
        if (!tooLong && line.starts_with(R"({"kind":"totals",)"))
            if (const auto fields = TJsonReader::Object(line))
                if (const std::optional<TSenderTotalsRecord> totals = ReadSenderTotals(*fields)) {
                    sent += std::uint64_t(std::max(totals->Sent, 0ll));
                    ++senders;
                }
        line.clear();
        tooLong = false;
    };
    const auto keep = [&](std::string_view part) {
        tooLong = tooLong || line.size() + part.size() > LongestTotals;
        if (!tooLong) line += part;
    };
    for (long long n; (n = file->Read(piece.data(), piece.size(), why)) != 0;) {
        if (n < 0) return std::nullopt;
        std::string_view rest(piece.data(), std::size_t(n));
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
            keep(rest.substr(0, end));
            endLine();
            rest.remove_prefix(end + 1);
        }
        keep(rest);
    }
    endLine();
    if (senders == 0) why = "no sender's totals in it (has every sender ended?)";
    return senders > 0 ? std::optional<std::uint64_t>(sent) : std::nullopt;
}

void Settle(TExpectedList& list, const std::string& senders, const char* command,
            const TAnsiConverter& codePage) {
    if (senders.empty()) return list.SettleRounds();
    std::string why;
    if (const std::optional<std::uint64_t> sent = SendersSent(senders, why))
        return list.SettleSent(*sent);
    Say(stderr,
        Utf8ToUtf16(std::string(command) + ": --senders " + senders + ": " + why +
                    "; judged from the rounds alone\n"),
        codePage);
    list.SettleRounds();
}

}  // namespace vesk::cli
