#include "Commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include <new>

#include "Addresses.h"
#include "Arguments.h"
#include "ClientDefaults.h"
#include "CommandNames.h"
#include "Digest.h"
#include "FieldTextRules.h"
#include "Listen.h"
#include "Load.h"
#include "Output.h"
#include "Shapes.h"
#include "Send.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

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

// A number from min to max, or a line saying why not.
template <typename T>
std::optional<T> NumberOption(const TComplaints& complain, TCommand command, const char* option,
                              const std::string& text, T min, T max,
                              const std::string& range = {}) {
    T value{};
    const std::string named = std::string(Prefix(command)) + ": " + option;
    switch (ReadNumber(text, min, max, value)) {
        case TNumberFault::None: return value;
        case TNumberFault::NotANumber: complain(named + " \"%s\" is not a number", text); break;
        case TNumberFault::NotWhole: complain(named + " %s is not a whole number", text); break;
        case TNumberFault::OutOfRange:
            complain(named + " %s is out of range: " +
                         (range.empty() ? NumberText(min) + " to " + NumberText(max) : range),
                     text);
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
        complain("vesk" + where + ": %s takes no value", fault.Word);
    else
        complain("vesk" + where + ": unknown option \"%s\"; an address that begins with - goes " +
                     "after --, as in: vesk" + (fault.Command.empty() ? " send" : where) + " -- %s",
                 fault.Word);
    return std::nullopt;
}

// What the commands take, as given; one of them is parsed in a run.
struct TSendArguments {
    TSendOptions Options;
    std::string Host = Utf16ToUtf8(DefaultHost), Port = Utf16ToUtf8(DefaultPortText);
    std::string Repeat = "1", Rate = "0", Interval = "0";
    std::vector<std::string> Addresses;
};
struct TListenArguments {
    TListenOptions Options;
    std::string Bind = Utf16ToUtf8(DefaultHost), Port = std::to_string(DefaultPort), Count = "0",
                Timeout = "0", Repeat = "1", Interval = "0",
                ReceiveBuffer = std::to_string(DefaultReceiveBuffer);
    std::vector<std::string> FilesGiven;  // the file options given, which must name one
};
struct TGiven {
    TSendArguments Sending;
    std::vector<std::string> DigestAddresses;
    TListenArguments Listening;
};

void AddSendOptions(CLI::App* command, TGiven& given) {
    TSendArguments& a = given.Sending;
    command
        ->add_option("--host", a.Host,
                     "Destination host: a name, a dotted IPv4 address or localhost")
        ->type_name("TEXT")
        ->capture_default_str();
    command
        ->add_option("--port", a.Port,
                     "Destination port, read as the window reads its port field; a text that is no "
                     "number gives " +
                         std::to_string(DefaultPort))
        ->type_name("TEXT")
        ->capture_default_str();
    command->add_flag("-v,--verbose", a.Options.Verbose,
                      "Print digest, destination and local port of each datagram");
    command->add_flag("--json", a.Options.Json,
                      "Print one JSON object per datagram on standard output");
    command->add_option("--repeat", a.Repeat, "Send each address this many times, 1 and up")
        ->type_name("N")
        ->capture_default_str();
    command
        ->add_option("--rate", a.Rate,
                     "At most this many datagrams a second (" + NumberText(MinimumRate) + " to " +
                         NumberText(MaximumRate) + "), evenly spaced; 0 for no limit")
        ->type_name("R")
        ->capture_default_str();
    command
        ->add_option("--interval", a.Interval,
                     "Report the counts and rate of each interval of this many seconds; 0 for none")
        ->type_name("SECONDS")
        ->capture_default_str();
    command
        ->add_option("ADDRESS", a.Addresses,
                     "Mail addresses; - reads them from standard input, one a line")
        ->required();
}

void AddDigestOptions(CLI::App* digest, TGiven& given) {
    digest
        ->add_option("ADDRESS", given.DigestAddresses,
                     "Mail addresses; - reads them from standard input, one a line")
        ->required();
}

void AddListenOptions(CLI::App* listen, TGiven& given) {
    TListenArguments& a = given.Listening;
    listen->add_option("--bind", a.Bind, "Address to listen on: a dotted IPv4 address or localhost")
        ->type_name("ADDRESS")
        ->capture_default_str();
    listen
        ->add_option("--port", a.Port,
                     "UDP port to listen on, 0 to 65535; 0 lets the system choose")
        ->type_name("N")
        ->capture_default_str();
    listen->add_option("--count", a.Count, "Stop after this many datagrams; 0 for no end")
        ->type_name("N")
        ->capture_default_str();
    listen
        ->add_option("--timeout", a.Timeout,
                     "Stop after this many seconds without a datagram; 0 for never (with "
                     "--expect: 5 once a datagram has come)")
        ->type_name("SECONDS")
        ->capture_default_str();
    listen->add_flag("--json", a.Options.Json,
                     "Print one JSON object per datagram, and the totals at the end");
    listen
        ->add_option("--expect", a.Options.Expect,
                     "The address list the senders used, one a line: name each datagram's "
                     "address, and end with what was missing, doubled or unknown")
        ->type_name("FILE")
        ->each([&a](const std::string&) { a.FilesGiven.push_back("--expect"); });
    listen
        ->add_option("--interval", a.Interval,
                     "Report what arrived in each interval of this many seconds; 0 for none")
        ->type_name("SECONDS")
        ->capture_default_str();
    listen
        ->add_option("--repeat", a.Repeat,
                     "With --expect: each address is expected this many times")
        ->type_name("N")
        ->capture_default_str();
    listen
        ->add_option("--ready", a.Options.Ready,
                     "Once ready (the socket bound and the list read), write the address and "
                     "port listened on to this file, for a script to wait on")
        ->type_name("FILE")
        ->each([&a](const std::string&) { a.FilesGiven.push_back("--ready"); });
    listen
        ->add_option("--rcvbuf", a.ReceiveBuffer,
                     "The socket's receive buffer to ask the system for, in bytes")
        ->type_name("BYTES")
        ->capture_default_str();
    listen->add_flag("-v,--verbose", a.Options.Verbose,
                     "Say what the system granted of the receive buffer");
}

// The ranges of the options, each once. --repeat multiplies a sender's datagrams, and a run of
// a trillion is a long one; the listener's multiplies what each line of its list expects, and
// a billion times the most lines a list may have (2^32) still fits in the 64 bits it counts in.
constexpr long long MostSenderRepeat = 1'000'000'000'000LL, MostListenerRepeat = 1'000'000'000LL;
constexpr double ShortestInterval = 0.01, LongestSeconds = 1e6;  // --interval, --timeout

// --interval: 0 for none, or from a hundredth of a second up.
std::optional<double> IntervalOption(const TComplaints& complain, TCommand name,
                                     const std::string& given) {
    const std::string range =
        "0 for none, or " + NumberText(ShortestInterval) + " to " + NumberText(LongestSeconds);
    auto seconds =
        NumberOption<double>(complain, name, "--interval", given, 0, LongestSeconds, range);
    if (seconds && *seconds > 0 && *seconds < ShortestInterval) {
        complain(std::string(Prefix(name)) + ": --interval %s is out of range: " + range, given);
        return std::nullopt;
    }
    return seconds;
}

// Every word the parser was handed as a stand-in, back as it was given.
void RestoreWords(const TParserWords& words, TGiven& given) {
    TSendArguments& s = given.Sending;
    for (std::string* text : {&s.Host, &s.Port, &s.Repeat, &s.Rate, &s.Interval})
        words.Restore(*text);
    words.Restore(s.Addresses);
    words.Restore(given.DigestAddresses);
    TListenArguments& l = given.Listening;
    for (std::string* text : {&l.Bind, &l.Port, &l.Count, &l.Timeout, &l.Repeat, &l.Interval,
                              &l.Options.Expect, &l.Options.Ready, &l.ReceiveBuffer})
        words.Restore(*text);
}

// send or load: its numbers and texts read into line, or false.
bool ReadSending(const TComplaints& complain, TCommand name, TGiven& given, TCommandLine& line) {
    TSendArguments& a = given.Sending;
    const auto repeat =
        NumberOption<long long>(complain, name, "--repeat", a.Repeat, 1, MostSenderRepeat);
    const std::string rates =
        "0 for no limit, or " + NumberText(MinimumRate) + " to " + NumberText(MaximumRate);
    auto perSecond = NumberOption<double>(complain, name, "--rate", a.Rate, 0, MaximumRate, rates);
    if (perSecond && *perSecond > 0 && *perSecond < MinimumRate) {
        complain(std::string(Prefix(name)) + ": --rate %s is out of range: " + rates, a.Rate);
        perSecond.reset();
    }
    const auto interval = IntervalOption(complain, name, a.Interval);
    if (!repeat || !perSecond || !interval) return false;
    a.Options.Interval = *interval;
    a.Options.Repeat = *repeat;
    a.Options.Rate = *perSecond;
    const auto hostText = ReadText(complain, name, "--host", a.Host);
    const auto portText = ReadText(complain, name, "--port", a.Port);
    if (!hostText || !portText) return false;
    a.Options.Host = *hostText;
    a.Options.Port = *portText;
    line.Sending = a.Options;
    line.Addresses = a.Addresses;
    return true;
}

bool ReadDigest(const TComplaints&, TCommand, TGiven& given, TCommandLine& line) {
    line.Addresses = given.DigestAddresses;
    return true;
}

// listen: its address and numbers read into line, or false.
bool ReadListening(const TComplaints& complain, TCommand name, TGiven& given, TCommandLine& line) {
    TListenArguments& a = given.Listening;
    const auto address = ReadBindAddress(complain, a.Bind);
    const auto port = NumberOption<int>(complain, name, "--port", a.Port, 0, 65535);
    const auto count = NumberOption<long long>(complain, name, "--count", a.Count, 0,
                                               std::numeric_limits<long long>::max());
    const auto timeout =
        NumberOption<double>(complain, name, "--timeout", a.Timeout, 0, LongestSeconds);
    const auto repeat =
        NumberOption<long long>(complain, name, "--repeat", a.Repeat, 1, MostListenerRepeat);
    const auto interval = IntervalOption(complain, name, a.Interval);
    // from a page up; the system may grant less, or twice what was asked
    const auto buffer =
        NumberOption<long long>(complain, name, "--rcvbuf", a.ReceiveBuffer, 4096, 1LL << 30);
    // an empty name would mean no list, or no file, where one was asked for
    bool named = true;
    for (const std::string& option : a.FilesGiven) {
        if (!(option == "--expect" ? a.Options.Expect : a.Options.Ready).empty()) continue;
        complain(std::string(Prefix(name)) + ": " + option + " names no file");
        named = false;
    }
    if (!address || !port || !count || !timeout || !repeat || !interval || !buffer || !named)
        return false;
    a.Options.ReceiveBuffer = *buffer;
    a.Options.Interval = *interval;
    a.Options.Address = *address;
    a.Options.Port = static_cast<std::uint16_t>(*port);
    a.Options.Count = *count;
    a.Options.TimeoutSeconds = *timeout;
    a.Options.Repeat = *repeat;
    line.Listening = a.Options;
    return true;
}

// Each command: what help says of it, its options, and how its words are read; in the order
// of TCommand.
struct TCommandEntry {
    TCommand Command;
    const char* Description;
    void (*AddOptions)(CLI::App*, TGiven&);
    bool (*Read)(const TComplaints&, TCommand, TGiven&, TCommandLine&);
};
constexpr TCommandEntry Commands[] = {
    {TCommand::Send,
     "Send one datagram per mail address, each from a fresh socket, as the window does.",
     AddSendOptions, ReadSending},
    {TCommand::Load,
     "Load-test a service: resolve the host once and send every datagram on one connected "
     "socket, many to a system call. Not what the window does; vesk send is.",
     AddSendOptions, ReadSending},
    {TCommand::Digest, "Print the 32-character text a send would carry; sends nothing.",
     AddDigestOptions, ReadDigest},
    {TCommand::Listen, "Print a line per datagram received: source, length, payload.",
     AddListenOptions, ReadListening},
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
        "vesk");
    app.set_version_flag("-V,--version", std::string("vesk ") + VESK_VERSION);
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
        c.AddOptions(parsers[int(c.Command)], given);
    }

    const std::string first = arguments.empty() ? std::string() : arguments[0];
    if (!first.empty() && first[0] != '-' && !CommandOfWord(first)) {
        complain("vesk: unknown command \"%s\"; see vesk --help", first);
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
        complain("vesk: %s; see vesk --help", words->Restored(e.what()));
        return ExitUsage;
    }
    RestoreWords(*words, given);
    for (const TCommandEntry& c : Commands) {
        if (!parsers[int(c.Command)]->parsed()) continue;
        TCommandLine line;
        line.Command = c.Command;
        if (!c.Read(complain, c.Command, given, line)) return ExitUsage;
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
        ReportOutOfMemory("vesk");
        return ExitFailed;
    }
}

}  // namespace vesk::cli
