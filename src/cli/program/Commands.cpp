#include "program/Commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include <new>

#include "console/Output.h"
#include "input/Addresses.h"
#include "listener/Listen.h"
#include "outbound/Load.h"
#include "outbound/Send.h"
#include "program/Arguments.h"
#include "program/Digest.h"
#include "program/Options.h"
#include "program/Report.h"
#include "shapes/CommandNames.h"
#include "shapes/Shapes.h"
#include "texts/ClientDefaults.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

// the end of a line that refuses a command line
const std::string SeeHelp = std::string("; see ") + ProgramName + " --help";

// Says why a command line is refused, on standard error.
class TComplaints {
public:
    explicit TComplaints(const TTextSets& texts) : fTexts(texts) {}
    // line: ASCII, with the user's own words (in the arguments' character set) wherever %s stands
    void operator()(const std::string& line, const std::string& given = {}) const {
        std::u16string text;
        std::size_t from = 0;
        for (std::size_t at; (at = line.find("%s", from)) != std::string::npos; from = at + 2)
            text +=
                Ascii(line.substr(from, at - from)) + Printable(fTexts.Arguments.FromAnsi(given));
        Say(stderr, text + Ascii(line.substr(from)) + u"\n", fTexts.CodePage);
    }
    const TTextSets& Texts() const { return fTexts; }

private:
    const TTextSets& fTexts;
};

// An option's number, in its row's range, or a line saying why not.
template <typename T>
std::optional<T> NumberOption(const TComplaints& complain, TCommand command, const TOptionRow& row,
                              const std::string& text) {
    const std::string named = std::string(Prefix(command)) + ": " + row.LongName();
    TNumberFault fault = TNumberFault::None;
    T value{};
    if (row.Kind == TValueKind::Whole) {
        long long read = 0;
        fault = ReadWholeNumber(text, row.ZeroMeans ? 0 : row.WholeLeast(), row.WholeMost(), read);
        if (fault == TNumberFault::None && read != 0 && read < row.WholeLeast())
            fault = TNumberFault::OutOfRange;
        value = static_cast<T>(read);
    } else {
        double read = 0;
        fault = ReadRealNumber(text, row.ZeroMeans ? 0 : row.Least, row.Most, read);
        if (fault == TNumberFault::None && read != 0 && read < row.Least)
            fault = TNumberFault::OutOfRange;
        value = static_cast<T>(read);
    }
    switch (fault) {
        case TNumberFault::None: return value;
        case TNumberFault::NotANumber: complain(named + " \"%s\" is not a number", text); break;
        case TNumberFault::NotWhole: complain(named + " %s is not a whole number", text); break;
        case TNumberFault::OutOfRange:
            complain(named + " %s is out of range: " + row.RangeText(), text);
            break;
    }
    return std::nullopt;
}

// An option's text as a field text; one that is no text in its character set is refused.
std::optional<std::u16string> ReadText(const TComplaints& complain, TCommand command,
                                       const char* option, const std::string& given) {
    std::u16string text;
    if (complain.Texts().Arguments.FromAnsi(given, text)) return text;
    complain(std::string(Prefix(command)) + ": " + option + " is " +
             Unreadable(complain.Texts().Arguments.Charset()) + "; nothing was sent");
    return std::nullopt;
}

// The listener's address, read by the host field's rules: LOCALHOST, or a literal IPv4 address.
std::optional<TIPv4> ReadBindAddress(const TComplaints& complain, const std::string& text) {
    const std::u16string wide = complain.Texts().Arguments.FromAnsi(text);
    if (const auto literal = TryReadLiteralHost(Trim(wide))) return *literal;
    complain(std::string(Prefix(TCommand::Listen)) +
                 ": --bind \"%s\" is not an IPv4 address or localhost",
             text);
    return std::nullopt;
}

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

// What the commands take, as given, a value for each row of the table of options; one
// command is parsed in a run.
class TGiven {
public:
    TGiven() {
        for (std::size_t i = 0; i < OptionTable().size(); ++i) fTexts[i] = OptionTable()[i].Default;
    }
    TGiven(const TGiven&) = delete;
    TGiven& operator=(const TGiven&) = delete;

    void AddOptions(CLI::App* parser, TCommand command) {
        for (std::size_t i = 0; i < OptionTable().size(); ++i) {
            const TOptionRow& row = OptionTable()[i];
            if (!row.For(command)) continue;
            if (row.Kind == TValueKind::Flag) {
                parser->add_flag(row.Names, fFlags[i], row.Help);
                continue;
            }
            if (row.Kind == TValueKind::Addresses || row.Kind == TValueKind::Files) {
                parser->add_option(row.Names, fLists[i], row.Help)->required();
                continue;
            }
            CLI::Option* option = parser->add_option(row.Names, fTexts[i], row.Help);
            option->type_name(row.Value);
            if (!row.Default.empty()) option->capture_default_str();
            // an empty name would mean no list, or no file, where one was asked for
            if (row.Kind == TValueKind::File)
                option->each([this, &row](const std::string&) { fFilesGiven.push_back(&row); });
        }
    }
    const std::string& Text(TCommand command, const char* name) const {
        return fTexts[Index(command, name)];
    }
    bool Flag(TCommand command, const char* name) const { return fFlags[Index(command, name)]; }
    const std::vector<std::string>& Addresses(TCommand command) const {
        return fLists[Index(command, "ADDRESS")];
    }
    const std::vector<std::string>& Files(TCommand command) const {
        return fLists[Index(command, "FILE")];
    }
    // The file options given, in the order given, each as often as given.
    const std::vector<const TOptionRow*>& FilesGiven() const { return fFilesGiven; }

    // Every word the parser was handed as a stand-in, back as it was given.
    void Restore(const TParserWords& words) {
        for (std::string& text : fTexts) words.Restore(text);
        for (std::vector<std::string>& list : fLists) words.Restore(list);
    }

private:
    static std::size_t Index(TCommand command, const char* name) {
        return std::size_t(&OptionOf(command, name) - OptionTable().data());
    }
    std::vector<std::string> fTexts = std::vector<std::string>(OptionTable().size());
    std::deque<bool> fFlags = std::deque<bool>(OptionTable().size());
    std::vector<std::vector<std::string>> fLists =
        std::vector<std::vector<std::string>>(OptionTable().size());
    std::vector<const TOptionRow*> fFilesGiven;
};

// Each file option given names a file: an empty name would mean none where one was asked for.
bool FilesNamed(const TComplaints& complain, TCommand name, const TGiven& given) {
    bool named = true;
    for (const TOptionRow* file : given.FilesGiven()) {
        const std::string option = file->LongName();
        if (!given.Text(name, option.c_str()).empty()) continue;
        complain(std::string(Prefix(name)) + ": " + option + " names no file");
        named = false;
    }
    return named;
}

// A number option of the command parsed.
template <typename T>
std::optional<T> Number(const TComplaints& complain, TCommand command, const TGiven& given,
                        const char* name) {
    return NumberOption<T>(complain, command, OptionOf(command, name), given.Text(command, name));
}

// send or load: its numbers and texts read into line, or false.
bool ReadSending(const TComplaints& complain, TCommand name, const TGiven& given,
                 TCommandLine& line) {
    TSendOptions& o = line.Sending;
    const auto repeat = Number<long long>(complain, name, given, "--repeat");
    const auto perSecond = Number<double>(complain, name, given, "--rate");
    const auto interval = Number<double>(complain, name, given, "--interval");
    const auto count = Number<long long>(complain, name, given, "--count");
    const auto duration = Number<double>(complain, name, given, "--duration");
    if (!repeat || !perSecond || !interval || !count || !duration) return false;
    o.Count = *count;
    o.Duration = *duration;
    o.Summary = given.Flag(name, "--summary");
    o.NoOffload = name == TCommand::Load && given.Flag(name, "--no-offload");
    o.Interval = *interval;
    o.Repeat = *repeat;
    o.Rate = *perSecond;
    const auto hostText = ReadText(complain, name, "--host", given.Text(name, "--host"));
    const auto portText = ReadText(complain, name, "--port", given.Text(name, "--port"));
    if (!hostText || !portText) return false;
    o.Host = *hostText;
    o.Port = *portText;
    o.Verbose = given.Flag(name, "--verbose");
    o.Json = given.Flag(name, "--json");
    line.Addresses = given.Addresses(name);
    return true;
}

bool ReadDigest(const TComplaints&, TCommand name, const TGiven& given, TCommandLine& line) {
    line.Addresses = given.Addresses(name);
    return true;
}

// listen: its address and numbers read into line, or false.
bool ReadListening(const TComplaints& complain, TCommand name, const TGiven& given,
                   TCommandLine& line) {
    TListenOptions& o = line.Listening;
    const auto address = ReadBindAddress(complain, given.Text(name, "--bind"));
    const auto port = Number<int>(complain, name, given, "--port");
    const auto count = Number<long long>(complain, name, given, "--count");
    const auto timeout = Number<double>(complain, name, given, "--timeout");
    const auto repeat = Number<long long>(complain, name, given, "--repeat");
    const auto interval = Number<double>(complain, name, given, "--interval");
    const auto buffer = Number<long long>(complain, name, given, "--rcvbuf");
    const auto sockets = Number<int>(complain, name, given, "--sockets");
    const auto sent = Number<long long>(complain, name, given, "--sent");
    // what the senders sent says nothing without the list they sent
    const bool counted = sent && *sent > 0, repeated = repeat && *repeat != 1,
               rounds = given.Flag(name, "--rounds"),
               senders = !given.Text(name, "--senders").empty();
    for (const auto& [option, set] :
         {std::pair{"--sent", counted}, std::pair{"--repeat", repeated},
          std::pair{"--rounds", rounds}, std::pair{"--senders", senders}})
        if (set && given.Text(name, "--expect").empty()) {
            complain(std::string(Prefix(name)) + ": " + option + " goes with --expect");
            return false;
        }
    // rounds judged as they come, each address once in each
    for (const auto& [option, set] :
         {std::pair{"--rounds", rounds}, std::pair{"--senders", senders}})
        if (set && (counted || repeated)) {
            complain(std::string(Prefix(name)) + ": " + option +
                     " goes with neither --sent nor --repeat");
            return false;
        }
    const bool named = FilesNamed(complain, name, given);
    if (!address || !port || !count || !timeout || !repeat || !interval || !buffer || !named ||
        !sent || !sockets)
        return false;
    o.Sockets = *sockets;
    o.SentCount = *sent;
    o.Rounds = rounds;
    o.Senders = given.Text(name, "--senders");
    o.Summary = given.Flag(name, "--summary");
    o.NoOffload = given.Flag(name, "--no-offload");
    o.ReceiveBuffer = *buffer;
    o.Interval = *interval;
    o.Address = *address;
    o.Port = static_cast<std::uint16_t>(*port);
    o.Count = *count;
    o.TimeoutSeconds = *timeout;
    o.Repeat = *repeat;
    o.Json = given.Flag(name, "--json");
    o.Verbose = given.Flag(name, "--verbose");
    o.Expect = given.Text(name, "--expect");
    o.Ready = given.Text(name, "--ready");
    o.Report = given.Text(name, "--report");
    return true;
}

// report: its files and its page's file.
bool ReadReport(const TComplaints& complain, TCommand name, const TGiven& given,
                TCommandLine& line) {
    if (!FilesNamed(complain, name, given)) return false;
    line.Report.Files = given.Files(name);
    line.Report.Output = given.Text(name, "--output");
    return true;
}

// Each command: what help says of it, its options, and how its words are read; in the order
// of TCommand.
struct TCommandEntry {
    TCommand Command;
    const char* Description;
    bool (*Read)(const TComplaints&, TCommand, const TGiven&, TCommandLine&);
};
constexpr TCommandEntry Commands[] = {
    {TCommand::Send,
     "Send one datagram per mail address, each from a fresh socket, as the window does.",
     ReadSending},
    {TCommand::Load,
     "Load-test a service: resolve the host once and send every datagram on one connected "
     "socket, many to a system call. Not what the window does; vesk send is.",
     ReadSending},
    {TCommand::Digest, "Print the 32-character text a send would carry; sends nothing.",
     ReadDigest},
    {TCommand::Listen, "Print a line per datagram received: source, length, payload.",
     ReadListening},
    {TCommand::Report,
     "Make the HTML page of a run from the JSON lines its listener and senders saved, on one "
     "time axis: the verdict, a chart of datagrams a second, what was missing.",
     ReadReport},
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
    }
    parsers[int(TCommand::Report)]->footer(
        "Every argument that is no option is one file, exactly as given; after -- so is one "
        "that looks like an option.");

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
        if (!c.Read(complain, c.Command, given, line)) return ExitUsage;
        line.Listening.CommandLine = ProgramName;
        for (const std::string& word : arguments)
            line.Listening.CommandLine += " " + Utf16ToUtf8(texts.Arguments.FromAnsi(word));
        line.Sending.CommandLine = line.Listening.CommandLine;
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
