/*
 * Turns the words of the command line into one call of Send, Digest or Listen and gives its exit
 * code. RunCommand binds each option to a local variable, lets CLI11 fill them, then checks the
 * numbers and copies the results into the option structs. Most values travel as text until the
 * parse is over, so that ReadNumber and ReadBindAddress can word their own complaints. Those go
 * through Complain, which needs the file-wide CodePage pointer, so RunCommand sets that before
 * anything else.
 */
#include "Commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "FieldTextRules.h"
#include "Listen.h"
#include "Output.h"
#include "Send.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

// Borrowed from RunCommand's caller, not owned. Complain dereferences it without a test, so no
// helper that complains may run before RunCommand has set it.
const TAnsiConverter* CodePage = nullptr;

// A line for a person on standard error, made in UTF-8.
void Complain(const std::string& line) { Say(stderr, Utf8ToUtf16(line + "\n"), *CodePage); }

std::vector<std::u16string> Wide(const std::vector<std::string>& texts) {
    std::vector<std::u16string> out;
    out.reserve(texts.size());
    for (const std::string& t : texts) out.push_back(Utf8ToUtf16(t));
    return out;
}

// A number as a person writes it: 0 and 1000000, not 0.000000 and 1000000.000000.
template <typename T>
std::string Plain(T value) {
    // Ample for the limits printed here, the longest being the 19 digits of the largest long long.
    // A T or a limit with a longer fixed form needs a larger buffer: a double near its maximum
    // takes over 300 digits.
    char text[64];
    const auto written = [&] {
        if constexpr (std::is_floating_point_v<T>)
            return std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
        else
            return std::to_chars(text, text + sizeof text, value);
    }();
    // to_chars writes no terminating zero, so the end of the string has to come from written.ptr.
    return std::string(text, written.ptr);
}

// A whole number from min to max, or a line saying why not.
template <typename T>
std::optional<T> ReadNumber(const char* command, const char* option, const std::string& text, T min,
                            T max) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: 12x leaves end before the x and is
    // refused here, and a leading space or + is invalid from the start. A number too large for T
    // still gets past this test, with end at the end of the text, and is told apart below.
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
        Complain(std::string("vesk ") + command + ": " + option + " \"" + text +
                 "\" is not a number");
        return std::nullopt;
    }
    // On overflow value keeps its initial 0, which may lie within the limits, so the error code is
    // tested too. Without it a --count of twenty nines would read as 0, which means no end.
    if (error == std::errc::result_out_of_range || value < min || value > max) {
        Complain(std::string("vesk ") + command + ": " + option + " " + text +
                 " is out of range: " + Plain(min) + " to " + Plain(max));
        return std::nullopt;
    }
    return value;
}

// The listener's address, read by the host field's rules: LOCALHOST, or a literal IPv4 address.
std::optional<TIPv4> ReadBindAddress(const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    if (const auto literal = TryReadLiteralHost(Trim(wide))) return *literal;
    Complain("vesk listen: --bind \"" + text + "\" is not an IPv4 address or localhost");
    return std::nullopt;
}

}  // namespace

// Gives the command's exit code, the parser's own code after help or version, or ExitUsage when
// the words or numbers are refused. codePage must stay alive during the call, since CodePage holds
// its address.
int RunCommand(const std::vector<std::string>& arguments, const TAnsiConverter& codePage) {
    CodePage = &codePage;

    CLI::App app(
        "Sends the MD5 digest of a mail address as one UDP datagram, as the Vesk Push Mail "
        "test client does, and shows what a service would receive.",
        "vesk");
    app.set_version_flag("-V,--version", std::string("vesk ") + VESK_VERSION);
    // Exactly one subcommand must be given. The code after the parse relies on this: what is
    // neither send nor digest is taken to be listen, without a test.
    app.require_subcommand(1);

    TSendOptions sending;
    // The parser writes into these variables by reference, so they must outlive the parse. Their
    // first values are the defaults, and they have to be set before the options are added, because
    // capture_default_str copies them into the help text at that moment.
    std::string host = Utf16ToUtf8(DefaultHost), port = Utf16ToUtf8(DefaultPortText);
    std::string repeat = "1", rate = "0";
    std::vector<std::string> sendAddresses;
    CLI::App* send =
        app.add_subcommand("send", "Send one datagram per mail address, each from a fresh socket.");
    send->add_option("--host", host, "Destination host: a name, a dotted IPv4 address or localhost")
        ->type_name("TEXT")
        ->capture_default_str();
    send->add_option(
            "--port", port,
            "Destination port, read as the window reads its port field; a text that is no number "
            "gives " +
                std::to_string(DefaultPort))
        ->type_name("TEXT")
        ->capture_default_str();
    send->add_flag("-v,--verbose", sending.Verbose,
                   "Print digest, destination and local port of each datagram");
    send->add_flag("--json", sending.Json, "Print one JSON object per request on standard output");
    send->add_option("--repeat", repeat, "Send each address this many times, 1 and up")
        ->type_name("N")
        ->capture_default_str();
    send->add_option("--rate", rate,
                     "At most this many datagrams a second, evenly spaced; 0 for no limit")
        ->type_name("R")
        ->capture_default_str();
    send->add_option("ADDRESS", sendAddresses,
                     "Mail addresses; - reads them from standard input, one a line")
        ->required();

    std::vector<std::string> digestAddresses;
    CLI::App* digest = app.add_subcommand(
        "digest", "Print the 32-character text a send would carry; sends nothing.");
    digest
        ->add_option("ADDRESS", digestAddresses,
                     "Mail addresses; - reads them from standard input, one a line")
        ->required();

    TListenOptions listening;
    // These are separate from send's variables: the port here must be a number from 0 to 65535,
    // while send passes its port on as free text.
    std::string bind = Utf16ToUtf8(DefaultHost), listenPort = std::to_string(DefaultPort),
                count = "0", timeout = "0";
    CLI::App* listen = app.add_subcommand(
        "listen", "Print a line per datagram received: source, length, payload.");
    listen->add_option("--bind", bind, "Address to listen on: a dotted IPv4 address or localhost")
        ->type_name("ADDRESS")
        ->capture_default_str();
    listen
        ->add_option("--port", listenPort,
                     "UDP port to listen on, 0 to 65535; 0 lets the system choose")
        ->type_name("N")
        ->capture_default_str();
    listen->add_option("--count", count, "Stop after this many datagrams; 0 for no end")
        ->type_name("N")
        ->capture_default_str();
    listen
        ->add_option("--timeout", timeout,
                     "Stop after this many seconds without a datagram; 0 for never")
        ->type_name("SECONDS")
        ->capture_default_str();
    listen->add_flag("--json", listening.Json,
                     "Print one JSON object per datagram, and the totals at the end");

    // A wrong first word is caught before the parse so that the message can name it. Words that
    // begin with a dash, such as --version, go on to the parser, and so does an empty command
    // line, which then fails for want of a subcommand.
    const std::string first = arguments.empty() ? std::string() : arguments[0];
    if (!first.empty() && first[0] != '-' && first != "send" && first != "digest" &&
        first != "listen") {
        Complain("vesk: unknown command \"" + first + "\"; see vesk --help");
        return ExitUsage;
    }

    // The parser would take "--host=" as "--host" wanting the next argument; it means the empty
    // text. CLI11 takes a vector of words last first (it pops them off the back), so it is built
    // that way.
    std::vector<std::string> words;
    // The test comes before the decrement, so i runs from the last index down to 0 and an empty
    // list never enters the loop, though the type is unsigned.
    for (std::size_t i = arguments.size(); i-- > 0;) {
        const std::string& word = arguments[i];
        // More than 3 characters means two dashes, at least one character of name and the =, so
        // --= alone is not split.
        const bool emptyValue =
            word.size() > 3 && word.compare(0, 2, "--") == 0 && word.back() == '=';
        const auto before = arguments.begin() + std::ptrdiff_t(i);
        if (emptyValue && std::find(arguments.begin(), before, std::string("--")) == before) {
            // The empty value goes in before its name because the order is reversed: send --host=
            // x becomes x, the empty text, --host, send, and the parser pops --host and then its
            // value.
            words.emplace_back();
            words.push_back(word.substr(0, word.size() - 1));
        } else {
            words.push_back(word);
        }
    }

    // In CLI11 the help and version calls derive from ParseError, so their handlers must stand
    // before it. Otherwise asking for help would end as a usage error.
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        Complain(std::string("vesk: ") + e.what() + "; see vesk --help");
        return ExitUsage;
    }

    if (send->parsed()) {
        const auto times =
            ReadNumber<long long>("send", "--repeat", repeat, 1, 1'000'000'000'000LL);
        const auto perSecond = ReadNumber<double>("send", "--rate", rate, 0, 1e9);
        // Both numbers are read before either is tested, so a command line with two bad ones gets
        // two complaints.
        if (!times || !perSecond) return ExitUsage;
        sending.Host = Utf8ToUtf16(host);
        sending.Port = Utf8ToUtf16(port);
        sending.Repeat = *times;
        sending.Rate = *perSecond;
        return Send(sending, Wide(sendAddresses), codePage);
    }
    if (digest->parsed()) return Digest(Wide(digestAddresses), codePage);
    const auto address = ReadBindAddress(bind);
    const auto listenOn = ReadNumber<int>("listen", "--port", listenPort, 0, 65535);
    const auto most =
        ReadNumber<long long>("listen", "--count", count, 0, std::numeric_limits<long long>::max());
    const auto quiet = ReadNumber<double>("listen", "--timeout", timeout, 0, 1e6);
    // As with send, all four values have been read by now, and each bad one has had its own line.
    if (!address || !listenOn || !most || !quiet) return ExitUsage;
    listening.Address = *address;
    // The cast loses nothing, as ReadNumber has held the port to 0 to 65535.
    listening.Port = static_cast<std::uint16_t>(*listenOn);
    listening.Count = *most;
    listening.TimeoutSeconds = *quiet;
    return Listen(listening);
}

}  // namespace vesk::cli
