// vesk's commands: the word that names each and the prefix of the lines it writes.
#pragma once

#include <optional>
#include <string_view>

namespace vesk::cli {

// The program's name, which begins every line it writes of itself.
inline constexpr const char* ProgramName = "vesk";

enum class TCommand { Send, Load, Digest, Listen, Report, Judge };

struct TCommandName {
    TCommand Command;
    const char* Word;
    const char* Prefix;
};

// in the order of TCommand, which is the order help lists them in
inline constexpr TCommandName CommandNames[] = {
    {TCommand::Send, "send", "vesk send"},       {TCommand::Load, "load", "vesk load"},
    {TCommand::Digest, "digest", "vesk digest"}, {TCommand::Listen, "listen", "vesk listen"},
    {TCommand::Report, "report", "vesk report"}, {TCommand::Judge, "judge", "vesk judge"},
};

constexpr const char* Prefix(TCommand command) { return CommandNames[int(command)].Prefix; }

inline std::optional<TCommand> CommandOfWord(std::string_view word) {
    for (const TCommandName& name : CommandNames)
        if (word == name.Word) return name.Command;
    return std::nullopt;
}

}  // namespace vesk::cli
