// vesk: the send request of the window, for scripts.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "ErrorText.h"
#include "FieldTextRules.h"
#include "Listen.h"
#include "SendRequest.h"

namespace vesk::cli {
namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

void PrintText(std::FILE* to, const TAnsiConverter& codePage, std::u16string text) {
    // the box's line break; a terminal wants a plain one
    for (std::size_t at; (at = text.find(u"\r\n")) != std::u16string::npos;) text.erase(at, 1);
    std::fprintf(to, "%s\n", codePage.ToAnsi(text).c_str());
}

// The addresses as given, with "-" standing for the lines of standard input.
std::vector<std::u16string> Addresses(const std::vector<std::string>& arguments,
                                      const TAnsiConverter& codePage) {
    std::vector<std::u16string> addresses;
    bool stdinRead = false;
    for (const std::string& argument : arguments) {
        if (argument != "-") {
            addresses.push_back(codePage.FromAnsi(argument));
            continue;
        }
        if (stdinRead) continue;
        stdinRead = true;
        for (std::string line; std::getline(std::cin, line);)
            addresses.push_back(codePage.FromAnsi(line));
    }
    return addresses;
}

int Send(const std::string& hostArgument, const std::string& portArgument, bool verbose,
         const std::vector<std::string>& arguments, const TAnsiConverter& codePage) {
    const std::u16string host = codePage.FromAnsi(hostArgument);
    const std::u16string port = codePage.FromAnsi(portArgument);
    const std::vector<std::u16string> addresses = Addresses(arguments, codePage);
    if (Trim(host).empty()) {
        std::fprintf(stderr, "vesk send: the host is empty; nothing was sent\n");
        return ExitUsage;
    }
    if (addresses.empty()) {
        std::fprintf(stderr, "vesk send: no mail address given; nothing was sent\n");
        return ExitUsage;
    }
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (Trim(addresses[i]).empty()) {
            std::fprintf(stderr, "vesk send: mail address %zu of %zu is empty; nothing was sent\n",
                         i + 1, addresses.size());
            return ExitUsage;
        }
    }
    if (!TryReadInteger(port))
        std::fprintf(stderr, "vesk send: port \"%s\" is not a number; sending to port %u\n",
                     portArgument.c_str(), unsigned(DefaultPort));

    TIdUDPClient client(SystemSocketLayer());
    TFixedFieldTexts fields({}, host, port);
    int status = 0;
    for (const std::u16string& address : addresses) {
        fields.Mail = address;
        try {
            const auto report = RunSendRequest(fields, client, codePage, [] {});
            if (report && verbose)
                std::printf("%s %s:%u from port %u\n", report->HexText.c_str(),
                            ToDottedText(report->Destination.Address).c_str(),
                            unsigned(report->Destination.Port), unsigned(report->LocalPort));
        } catch (...) {
            if (const auto text = ErrorDisplayText(std::current_exception()))
                PrintText(stderr, codePage, *text);
            status = ExitFailed;
        }
        std::fflush(stdout);
    }
    return status;
}

int Digest(const std::vector<std::string>& arguments, const TAnsiConverter& codePage) {
    const std::vector<std::u16string> addresses = Addresses(arguments, codePage);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (Trim(addresses[i]).empty()) {
            std::fprintf(stderr, "vesk digest: mail address %zu of %zu is empty\n", i + 1,
                         addresses.size());
            return ExitUsage;
        }
    }
    for (const std::u16string& address : addresses)
        std::printf("%s\n", MailDigestText(address, codePage).c_str());
    return 0;
}

}  // namespace
}  // namespace vesk::cli

int main(int argc, char** argv) {
    using namespace vesk;
    std::setlocale(LC_CTYPE, "");
    const TAnsiConverter codePage = TAnsiConverter::FromSystem();

    CLI::App app(
        "Sends the MD5 digest of a mail address as one UDP datagram, as the Vesk Push Mail "
        "test client does, and shows what a service would receive.",
        "vesk");
    app.set_version_flag("--version", std::string("vesk ") + VESK_VERSION);
    app.require_subcommand(1);

    std::string host = codePage.ToAnsi(DefaultHost), port = codePage.ToAnsi(DefaultPortText);
    bool verbose = false;
    std::vector<std::string> sendAddresses;
    CLI::App* send =
        app.add_subcommand("send", "Send one datagram per mail address, each from a fresh socket.");
    send->add_option("--host", host, "Destination host: a name or a dotted IPv4 address")
        ->capture_default_str();
    send->add_option("--port", port,
                     "Destination port, read as the window reads its port field; "
                     "a text that is no number gives " +
                         std::to_string(DefaultPort))
        ->capture_default_str();
    send->add_flag("-v,--verbose", verbose,
                   "Print digest, destination and local port of each datagram");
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

    std::string bindAddress = codePage.ToAnsi(DefaultHost);
    int listenPort = DefaultPort;
    long count = 0;
    CLI::App* listen = app.add_subcommand(
        "listen", "Print a line per datagram received: source, length, payload.");
    listen->add_option("--bind", bindAddress, "IPv4 address to listen on")->capture_default_str();
    listen->add_option("--port", listenPort, "UDP port to listen on; 0 lets the system choose")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    listen->add_option("--count", count, "Stop after this many datagrams; 0 for no end")
        ->capture_default_str()
        ->check(CLI::Range(0L, std::numeric_limits<long>::max()));

    if (argc > 1 && argv[1][0] != '-' && std::string_view(argv[1]) != "send" &&
        std::string_view(argv[1]) != "digest" && std::string_view(argv[1]) != "listen") {
        std::fprintf(stderr, "vesk: unknown command \"%s\"; see vesk --help\n", argv[1]);
        return cli::ExitUsage;
    }

    // The parser would take "--host=" as "--host" wanting the next argument; it means the empty
    // text. CLI11 takes a vector of words last first (it pops them off the back), so it is built
    // that way.
    std::vector<std::string> words;
    for (int i = argc - 1; i >= 1; --i) {
        const std::string word = argv[i];
        const bool emptyValue =
            word.size() > 3 && word.compare(0, 2, "--") == 0 && word.back() == '=';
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
        app.exit(e);
        return cli::ExitUsage;
    }

    if (send->parsed()) return cli::Send(host, port, verbose, sendAddresses, codePage);
    if (digest->parsed()) return cli::Digest(digestAddresses, codePage);
    return cli::Listen(bindAddress, static_cast<std::uint16_t>(listenPort), count);
}
