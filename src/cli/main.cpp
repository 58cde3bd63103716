// vesk: the send request of the window, for scripts and load tests.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "FieldTextRules.h"
#include "Listen.h"
#include "Send.h"

namespace vesk::cli {
namespace {

// A whole number from min to max, or a line saying why not.
template <typename T>
std::optional<T> ReadNumber(const char* command, const char* option, const std::string& text, T min,
                            T max) {
    T value{};
    // from_chars skips no blanks and takes no leading plus sign, and it reads the same in any
    // locale. It stops at the first character that does not fit, so for "12x" end points at the x
    // and the comparison with the end of the text turns the word down.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
        std::fprintf(stderr, "vesk %s: %s \"%s\" is not a number\n", command, option, text.c_str());
        return std::nullopt;
    }
    // A number too large for T still matches as a number, with end past its last digit, so it gets
    // by the test above and is reported here. value then keeps its initial zero, which may lie
    // within min and max, so the error code has to be tested as well.
    if (error == std::errc::result_out_of_range || value < min || value > max) {
        std::fprintf(stderr, "vesk %s: %s %s is out of range: %s to %s\n", command, option,
                     text.c_str(), std::to_string(min).c_str(), std::to_string(max).c_str());
        return std::nullopt;
    }
    return value;
}

// The listener's address, read by the host field's rules: LOCALHOST, or a literal IPv4 address.
std::optional<TIPv4> ReadBindAddress(const std::string& text, const TAnsiConverter& codePage) {
    // The host rules work on UTF-16, so the argument's bytes are converted first. host is only a
    // view, so wide must stay alive until its last use.
    const std::u16string wide = codePage.FromAnsi(text);
    const std::u16string_view host = Trim(wide);
    if (IsLocalhost(host)) return TIPv4{127, 0, 0, 1};
    if (const auto literal = TryParseLiteralIPv4(host)) return *literal;
    std::fprintf(stderr, "vesk listen: --bind \"%s\" is not an IPv4 address or localhost\n",
                 text.c_str());
    return std::nullopt;
}

}  // namespace
}  // namespace vesk::cli

// Declares the three subcommands, reshapes and parses the arguments, checks the numbers and hands
// over to Send, Digest or Listen, whose result becomes the exit code. A fault found here in the
// arguments writes to standard error and returns ExitUsage before any of the three is called.
int main(int argc, char** argv) {
    using namespace vesk;
    using namespace vesk::cli;
    // Only the character type category follows the environment. Number formatting stays in the C
    // locale, so decimals are printed with a point.
    std::setlocale(LC_CTYPE, "");
    const TAnsiConverter codePage = TAnsiConverter::FromSystem();

    CLI::App app(
        "Sends the MD5 digest of a mail address as one UDP datagram, as the Vesk Push Mail "
        "test client does, and shows what a service would receive.",
        "vesk");
    app.set_version_flag("-V,--version", std::string("vesk ") + VESK_VERSION);
    app.require_subcommand(1);

    TSendOptions sending;
    // Defaults are brought into the code page of the command line, so that Host and Port hold the
    // same kind of text whether typed or not.
    sending.Host = codePage.ToAnsi(DefaultHost);
    sending.Port = codePage.ToAnsi(DefaultPortText);
    // Bound as text, so that ReadNumber judges them and words the message. Their values must be
    // set before add_option, since capture_default_str records what the variable holds at that
    // moment for the help text.
    std::string repeat = "1", rate = "0";
    std::vector<std::string> sendAddresses;
    CLI::App* send =
        app.add_subcommand("send", "Send one datagram per mail address, each from a fresh socket.");
    send->add_option("--host", sending.Host,
                     "Destination host: a name, a dotted IPv4 address or localhost")
        ->type_name("TEXT")
        ->capture_default_str();
    send->add_option(
            "--port", sending.Port,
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
    std::string bind = codePage.ToAnsi(DefaultHost), listenPort = std::to_string(DefaultPort),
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

    // Catches a mistyped command before the parser does, so that the message can name it. A new
    // subcommand must be added to this list too, or it is refused here. Words starting with a
    // dash, such as --help, go on to the parser.
    if (argc > 1 && argv[1][0] != '-' && std::string_view(argv[1]) != "send" &&
        std::string_view(argv[1]) != "digest" && std::string_view(argv[1]) != "listen") {
        std::fprintf(stderr, "vesk: unknown command \"%s\"; see vesk --help\n", argv[1]);
        return ExitUsage;
    }

    // The parser would take "--host=" as "--host" wanting the next argument; it means the empty
    // text. CLI11 takes a vector of words last first (it pops them off the back), so it is built
    // that way.
    std::vector<std::string> words;
    for (int i = argc - 1; i >= 1; --i) {
        const std::string word = argv[i];
        const bool emptyValue =
            word.size() > 3 && word.compare(0, 2, "--") == 0 && word.back() == '=';
        // After a lone "--" words are plain arguments and stay as they are. Before it, the empty
        // text is pushed ahead of the option's name because the order is reversed: "send --host=
        // x" becomes x, empty, --host, send, and is popped as send, --host, empty, x.
        if (emptyValue && std::find(argv + 1, argv + i, std::string("--")) == argv + i) {
            words.emplace_back();
            words.push_back(word.substr(0, word.size() - 1));
        } else {
            words.push_back(word);
        }
    }

    try {
        app.parse(words);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vesk: %s; see vesk --help\n", e.what());
        return ExitUsage;
    }

    if (send->parsed()) {
        const auto times =
            ReadNumber<long long>("send", "--repeat", repeat, 1, 1'000'000'000'000LL);
        const auto perSecond = ReadNumber<double>("send", "--rate", rate, 0, 1e9);
        // Both options are read before either is tested, so one run reports the faults of both.
        if (!times || !perSecond) return ExitUsage;
        sending.Repeat = *times;
        sending.Rate = *perSecond;
        return Send(sending, sendAddresses, codePage);
    }
    if (digest->parsed()) return Digest(digestAddresses, codePage);
    // require_subcommand(1) lets the parse succeed with exactly one command, so what is neither
    // send nor digest is listen.
    const auto address = ReadBindAddress(bind, codePage);
    // Read as int, so that -1 is reported as out of range; for an unsigned type from_chars would
    // call it no number. The bounds make the later cast to 16 bits lossless.
    const auto port = ReadNumber<int>("listen", "--port", listenPort, 0, 65535);
    const auto most =
        ReadNumber<long long>("listen", "--count", count, 0, std::numeric_limits<long long>::max());
    const auto quiet = ReadNumber<double>("listen", "--timeout", timeout, 0, 1e6);
    if (!address || !port || !most || !quiet) return ExitUsage;
    listening.Address = *address;
    listening.Port = static_cast<std::uint16_t>(*port);
    listening.Count = *most;
    listening.TimeoutSeconds = *quiet;
    return Listen(listening);
}
