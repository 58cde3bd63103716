#include "program/Commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "console/Output.h"
#include "input/Addresses.h"
#include "judge/Judge.h"
#include "listener/Listen.h"
#include "outbound/Load.h"
#include "outbound/Send.h"
#include "program/Digest.h"
#include "program/OptionValues.h"
#include "program/Report.h"
#include "shapes/CommandNames.h"
#include "shapes/Shapes.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

// the end of a line that refuses a command line
const std::string SeeHelp = std::string("; see ") + ProgramName + " --help";

// The option a word names, or null. The parser's own lookup may not throw, so that memory
// running out in it would end the program at once; this one lets bad_alloc climb.
const CLI::Option* OptionNamed(const CLI::App& app, const std::string& name) {
    for (const CLI::Option* option : app.get_options())
        if (option->check_name(name)) return option;
    return nullptr;
}

// The words for the parser, each value a stand-in; an option it does not know is named as
// such here, with the way to send an address that looks like one.
std::optional<TParserWords> WordsForParser(const TComplaints& complain, const CLI::App& app,
                                           const std::vector<std::string>& arguments) {
    TParserWords words(
        arguments,
        [&](std::string_view command, std::string_view name) -> std::optional<bool> {
            const CLI::Option* option =
                OptionNamed(command.empty() ? app : *app.get_subcommand(std::string(command)),
                            std::string(name));
            if (!option) return std::nullopt;
            return option->get_items_expected_min() > 0;
        },
        [](std::string_view word) { return CommandOfWord(word).has_value(); });
    if (!words.Fault()) return words;
    const TParserWords::TFault& fault = *words.Fault();
    const std::string where = fault.Command.empty() ? std::string() : " " + fault.Command;
    if (fault.Kind == TParserWords::TFault::TKind::ValueOfFlag)
        complain(ProgramName + where + ": %s takes no value", fault.Word);
    else
        complain(ProgramName + where +
                     ": unknown option \"%s\"; an address that begins with - goes " +
                     "after --, as in: " + ProgramName + (fault.Command.empty() ? " send" : where) +
                     " -- %s",
                 fault.Word);
    return std::nullopt;
}

// Each command: what help says of it, its options, and how its words are read; in the order
// of TCommand.
struct TCommandEntry {
    TCommand Command;
    const char* Description;
    const char* Footer = nullptr;  // in place of the program's
};
constexpr TCommandEntry Commands[] = {
    {TCommand::Send,
     "Send one datagram per mail address, each from a fresh socket, as the window does."},
    {TCommand::Load,
     "Load-test a service: resolve the host once and send every datagram on one connected "
     "socket, many to a system call. Not what the window does; vesk send is."},
    {TCommand::Digest, "Print the 32-character text a send would carry; sends nothing."},
    {TCommand::Listen, "Print a line per datagram received: source, length, payload."},
    {TCommand::Report,
     "Make the HTML page of a run from the JSON lines its listener and senders saved, on one "
     "time axis: the verdict, a chart of datagrams a second, what was missing.",
     "Every argument that is no option is one file, exactly as given; after -- so is one that "
     "looks like an option."},
    {TCommand::Judge,
     "Judge a real service, which owns its port, from evidence gathered beside it: a capture "
     "of what reached its host, or its own log. The listener's verdict, without the listener.",
     "A capture sees what reached the service's host, not what the service read; a log sees "
     "what the service wrote, not what it was sent. Where the evidence names no source (a log), "
     "order is not judged."},
};
// tied to the table of names by their order, which this holds
static_assert([] {
    for (std::size_t i = 0; i < std::size(Commands); ++i)
        if (int(Commands[i].Command) != int(i) || CommandNames[i].Command != Commands[i].Command)
            return false;
    return std::size(Commands) == std::size(CommandNames);
}());

}  // namespace

std::variant<TCommandLine, int> ReadCommandLine(const std::vector<std::string>& arguments,
                                                const TTextSets& texts) {
    const TComplaints complain(texts);
    CLI::App app(
        "Sends the MD5 digest of a mail address as one UDP datagram, as the Vesk Push Mail "
        "test client does, and shows what a service would receive.",
        ProgramName);
    app.set_version_flag("-V,--version", std::string(ProgramName) + " " + VESK_VERSION);
    app.footer(
        "Every argument that is no option is one mail address, exactly as given; after -- so "
        "is one that looks like an option. Numbers take a fraction and an exponent (2.5e3); a "
        "count must come out whole. send's and load's port is read as the window reads it.");
    app.require_subcommand(1);
    TGiven given;
    CLI::App* parsers[std::size(Commands)];
    for (const TCommandEntry& c : Commands) {
        parsers[int(c.Command)] =
            app.add_subcommand(CommandNames[int(c.Command)].Word, c.Description);
        given.AddOptions(parsers[int(c.Command)], c.Command);
        if (c.Footer) parsers[int(c.Command)]->footer(c.Footer);
    }

    const std::string first = arguments.empty() ? std::string() : arguments[0];
    if (!first.empty() && first[0] != '-' && !CommandOfWord(first)) {
        complain(std::string(ProgramName) + ": unknown command \"%s\"" + SeeHelp, first);
        return ExitUsage;
    }
    const std::optional<TParserWords> words = WordsForParser(complain, app, arguments);
    if (!words) return ExitUsage;
    try {
        app.parse(std::vector<std::string>(words->LastFirst()));
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        complain(std::string(ProgramName) + ": %s" + SeeHelp, words->Restored(e.what()));
        return ExitUsage;
    }
    given.Restore(*words);
    for (const TCommandEntry& c : Commands) {
        if (!parsers[int(c.Command)]->parsed()) continue;
        TCommandLine line;
        line.Command = c.Command;
        if (!ReadCommand(complain, c.Command, given, line)) return ExitUsage;
        line.Listening.CommandLine = ProgramName;
        for (const std::string& word : arguments)
            line.Listening.CommandLine += " " + Utf16ToUtf8(texts.Arguments.FromAnsi(word));
        line.Sending.CommandLine = line.Judging.CommandLine = line.Listening.CommandLine;
        return line;
    }
    return ExitUsage;  // the parser requires one command
}

namespace {

int Run(const std::vector<std::string>& arguments, const TTextSets& texts) {
    auto read = ReadCommandLine(arguments, texts);
    if (const int* code = std::get_if<int>(&read)) return *code;
    const TCommandLine& line = std::get<TCommandLine>(read);
    try {
        switch (line.Command) {
            case TCommand::Send: return Send(line.Sending, line.Addresses, texts);
            case TCommand::Load: return Load(line.Sending, line.Addresses, texts);
            case TCommand::Digest: return Digest(line.Addresses, texts);
            case TCommand::Listen: return Listen(line.Listening, texts);
            case TCommand::Report: return Report(line.Report, texts);
            case TCommand::Judge: return Judge(line.Judging, texts);
        }
    } catch (const std::bad_alloc&) {
        // wherever in a command memory ran out, its line names the command
        ReportOutOfMemory(Prefix(line.Command));
        return ExitFailed;
    }
    return ExitUsage;
}

}  // namespace

int RunCommand(const std::vector<std::string>& arguments, const TTextSets& texts) {
    try {
        return Run(arguments, texts);
    } catch (const EWriteFailed& e) {
        ReportWriteError(e);
        return ExitFailed;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(ProgramName);
        return ExitFailed;
    }
}

}  // namespace vesk::cli
