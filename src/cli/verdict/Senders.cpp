#include "verdict/Senders.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

#include "console/Output.h"
#include "input/ListFile.h"
#include "shapes/JsonReader.h"
#include "shapes/Records.h"
#include "texts/Utf.h"

namespace vesk::cli {

namespace {

// Each line of the senders' saved lines, read a line at a time and holding no more of one than
// the longest object a sender writes (a failure's, its address shortened): a sender without
// --summary saves an object a datagram. A longer line is no sender's, and is passed over.
bool ForEachSavedLine(const std::string& path, std::string& why,
                      const std::function<void(const std::string&)>& each) {
    const std::unique_ptr<TListFile> file = OpenListFile(path, why);
    if (!file) return false;
    constexpr std::size_t LongestObject = 1 << 16;
    std::string piece(1 << 16, '\0'), line;
    bool tooLong = false;
    const auto endLine = [&] {
        if (!tooLong) each(line);
        line.clear();
        tooLong = false;
    };
    const auto keep = [&](std::string_view part) {
        tooLong = tooLong || line.size() + part.size() > LongestObject;
        if (!tooLong) line += part;
    };
    for (long long n; (n = file->Read(piece.data(), piece.size(), why)) != 0;) {
        if (n < 0) return false;
        std::string_view rest(piece.data(), std::size_t(n));
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
            keep(rest.substr(0, end));
            endLine();
            rest.remove_prefix(end + 1);
        }
        keep(rest);
    }
    endLine();
    return true;
}

}  // namespace

std::optional<std::uint64_t> SendersSent(const std::string& path, std::string& why) {
    std::uint64_t sent = 0, senders = 0;
    const bool read = ForEachSavedLine(path, why, [&](const std::string& line) {
        if (!line.starts_with(R"({"kind":"totals",)")) return;
        if (const auto fields = TJsonReader::Object(line))
            if (const std::optional<TSenderTotalsRecord> totals = ReadSenderTotals(*fields)) {
                // a datagram that failed took its place in the list as one sent did
                sent += std::uint64_t(std::max(totals->Sent, 0ll)) +
                        std::uint64_t(std::max(totals->Failed, 0ll));
                ++senders;
            }
    });
    if (!read) return std::nullopt;
    if (senders == 0) why = "no sender's totals in it (has every sender ended?)";
    return senders > 0 ? std::optional<std::uint64_t>(sent) : std::nullopt;
}

std::optional<TSendersFailed> SendersFailed(const std::string& path, std::string& why) {
    TSendersFailed failed;
    const bool read = ForEachSavedLine(path, why, [&](const std::string& line) {
        // a request's object that failed, and its totals: nothing else a sender writes
        if (line.find(R"("ok":false)") == std::string::npos &&
            !line.starts_with(R"({"kind":"totals",)"))
            return;
        const auto fields = TJsonReader::Object(line);
        if (!fields) return;
        if (const std::optional<TSenderTotalsRecord> totals = ReadSenderTotals(*fields)) {
            failed.Failed += std::max(totals->Failed, 0ll);
            return;
        }
        const auto ok = fields->find(field::Ok.Json);
        const std::string* digest = TextField(*fields, field::Digest.Json);
        if (ok != fields->end() && ok->second.Kind == TJsonValue::TKind::False && digest) {
            ++failed.Digests[*digest];
            ++failed.Named;
        }
    });
    if (!read) return std::nullopt;
    return failed;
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
