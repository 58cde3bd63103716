// The command line as a process: each argument as given, the refusals of a wrong one, help,
// the version, and the documents that name every option.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "CliProcess.h"
#include "LoopbackAddress.h"
#include "md5ansi/md5ansi.h"
#include "texts/ClientDefaults.h"

#include "ArgumentCases.h"

namespace vesk::process {
namespace {

// Every argument is one address as given, whatever a parser could read into it: digest
// prints, and send and load put on the wire, the digest of the argument trimmed, one each.
class CliArguments : public Cli, public ::testing::WithParamInterface<std::string> {
protected:
    // Gives the words both tests start from, with the options placed before any address. The test
    // parameter is itself the command word; send and load are pointed at the fixture's port, while
    // digest gets none because its result is read from standard output.
    std::vector<std::string> Command() {
        std::vector<std::string> argv{Vesk, GetParam()};
        if (GetParam() != "digest") argv.insert(argv.end(), {"--port", Port()});
        return argv;
    }
    // Runs the command once with all the addresses and compares the complete list, so a lost,
    // doubled, split or reordered address fails as surely as a wrong digest. The exit code is
    // checked with EXPECT, so a failing run still shows what it did produce.
    void ExpectEachAsGiven(const std::vector<std::string>& argv,
                           const std::vector<std::string>& digests) {
        const auto r = RunProcess(argv);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        std::vector<std::string> got;
        // A final newline adds no entry here, but a blank line would count as one and break the
        // comparison.
        if (GetParam() == "digest") {
            std::istringstream lines(r.Out);
            for (std::string line; std::getline(lines, line);) got.push_back(line);
        } else {
            for (const auto& d : DrainUpToMarker()) got.push_back(d.Payload);
        }
        EXPECT_EQ(got, digests);
    }
};

// The two lists grow in step, one digest for each argument, and the comparison relies on that
// order. The "--" has to follow the words from Command(), as an option after it would be read as
// an address. No case is left out here, not even one that begins with a minus.
TEST_P(CliArguments, AfterTheTwoDashesEachIsOneAddressAsGiven) {
    std::vector<std::string> argv = Command(), digests;
    argv.push_back("--");
    for (const auto& c : support::ArgumentCases()) {
        argv.push_back(c.Argument);
        digests.push_back(support::DigestTextOf(c.Digested));
    }
    ExpectEachAsGiven(argv, digests);
}

// Here the arguments stand where options may, so one like "-x@y" (four characters, the first a
// minus) is skipped together with its digest, which keeps the lists aligned. The refusal table
// below has that same word turned down by digest as an unknown option. The size test lets an empty
// argument and a lone "-" through.
TEST_P(CliArguments, AmongTheOptionsEachIsOneAddressAsGiven) {
    std::vector<std::string> argv = Command(), digests;
    for (const auto& c : support::ArgumentCases()) {
        if (c.Argument.size() > 1 && c.Argument[0] == '-') continue;  // an option's place
        argv.push_back(c.Argument);
        digests.push_back(support::DigestTextOf(c.Digested));
    }
    ExpectEachAsGiven(argv, digests);
}

INSTANTIATE_TEST_SUITE_P(Commands, CliArguments, ::testing::Values("digest", "send", "load"),
                         support::TValueName());

// One refused command line: the words after the program's name, what it gets on standard input,
// and a piece of text its error output has to contain. A word that is exactly "PORT" stands for
// the fixture's port, known only once the test runs.
struct TUsageCase {
    std::vector<std::string> Args;
    std::string Input;
    std::string ErrHas;
};

// GoogleTest finds this by its name and argument type when it reports a case. The brackets keep
// empty and blank words visible: send with an empty host shows as "[send] [--host=] [--port]
// [PORT] [a] ", the placeholder not yet replaced.
void PrintTo(const TUsageCase& c, std::ostream* os) {
    for (const auto& a : c.Args) *os << '[' << a << "] ";
}

class CliRefuses : public Cli, public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(CliRefuses, WithExitCodeTwoAndSendsNothing) {
    std::vector<std::string> argv{Vesk};
    // Only a whole word is replaced; "--port=PORT" would reach the program as it stands.
    for (const auto& a : GetParam().Args) argv.push_back(a == "PORT" ? Port() : a);
    const auto r = RunProcess(argv, GetParam().Input);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find(GetParam().ErrHas), std::string::npos) << r.Err;
    // The drain comes after the process has ended, so it also catches a datagram sent before the
    // refusal.
    EXPECT_TRUE(DrainUpToMarker().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefuses,
    ::testing::Values(
        TUsageCase{{"send", "--host=", "--port", "PORT", "a"}, "", "vesk send: the host is empty"},
        TUsageCase{
            {"send", "--host", " \t", "--port", "PORT", "a"}, "", "vesk send: the host is empty"},
        TUsageCase{{"send", "--port", "PORT"}, "", "vesk: ADDRESS is required"},
        TUsageCase{{"send", "--port", "PORT", "-"}, "", "vesk send: no mail address given"},
        TUsageCase{
            {"send", "--bogus", "a"},
            "",
            "vesk send: unknown option \"--bogus\"; an address that begins with - goes after "
            "--, as in: vesk send -- --bogus"},
        TUsageCase{{"send", "--port", "PORT", "--repeat", "0", "a"},
                   "",
                   "--repeat 0 is out of range: 1 to"},
        TUsageCase{{"send", "--port", "PORT", "--rate", "fast", "a"},
                   "",
                   "--rate \"fast\" is not a number"},
        TUsageCase{{"frobnicate"}, "", "vesk: unknown command \"frobnicate\""},
        TUsageCase{{}, "", "vesk: A subcommand is required"},
        TUsageCase{{"listen", "--port", "70000"},
                   "",
                   "vesk listen: --port 70000 is out of range: 0 to 65535"},
        TUsageCase{
            {"listen", "--count", "abc"}, "", "vesk listen: --count \"abc\" is not a number"},
        TUsageCase{{"listen", "--timeout", "-1"}, "", "vesk listen: --timeout -1 is out of range"},
        TUsageCase{{"listen", "--bind", "mail.example", "--port", "0"},
                   "",
                   "vesk listen: --bind \"mail.example\" is not an IPv4 address or localhost"},
        TUsageCase{{"digest", "-"}, "", "vesk digest: no mail address given"},
        TUsageCase{{"digest", "-x@y"},
                   "",
                   "vesk digest: unknown option \"-x@y\"; an address that begins with - goes after "
                   "--, as in: vesk digest -- -x@y"},
        TUsageCase{{"send", "--port", "PORT", "--rate", "inf", "a"},
                   "",
                   "vesk send: --rate inf is out of range: 0 for no limit, or 0.001 to 10000000"},
        TUsageCase{{"send", "--port", "PORT", "--rate", "1e-11", "a"},
                   "",
                   "vesk send: --rate 1e-11 is out of range: 0 for no limit, or 0.001 to 10000000"},
        TUsageCase{{"send", "--port", "PORT", "--host", "caf\xE9", "a"},
                   "",
                   "vesk send: --host is not valid text in the locale's character set"},
        // words a command takes none of are named in the order given
        TUsageCase{{"listen", "--", "--count", "3"},
                   "",
                   "vesk: The following arguments were not expected: --count 3; see vesk --help"},
        TUsageCase{{"send", "--port", "PORT", "--repeat", "1.5", "a"},
                   "",
                   "vesk send: --repeat 1.5 is not a whole number"},
        TUsageCase{
            {"listen", "--count", "2e-1"}, "", "vesk listen: --count 2e-1 is not a whole number"},
        TUsageCase{
            {"send", "--port", "PORT", "--json=yes", "a"}, "", "vesk send: --json takes no value"},
        // an empty name would be no list, or no file, where one was asked for
        TUsageCase{{"listen", "--expect="}, "", "vesk listen: --expect names no file"},
        TUsageCase{{"listen", "--ready", ""}, "", "vesk listen: --ready names no file"},
        TUsageCase{{"listen", "--rcvbuf", "100"},
                   "",
                   "vesk listen: --rcvbuf 100 is out of range: 4096 to"},
        TUsageCase{{"listen", "--bind", "\x1b]2;x\x07"},
                   "",
                   "vesk listen: --bind \"\\x1b]2;x\\x07\" is not an IPv4 address or localhost"},
        // judge: a list, some evidence, and the options that go with each kind of it
        TUsageCase{{"judge", "--log", "l"},
                   "",
                   "vesk judge: give the list the senders used with --expect"},
        TUsageCase{{"judge", "--expect", "l"},
                   "",
                   "vesk judge: give the evidence: --capture FILE or --watch INTERFACE, --log "
                   "FILE, or both"},
        TUsageCase{{"judge", "--expect", "l", "--capture", "c", "--digest-field", "d"},
                   "",
                   "vesk judge: --digest-field goes with --log"},
        TUsageCase{{"judge", "--expect", "l", "--log", "g", "--time-field", "t"},
                   "",
                   "vesk judge: --time-field goes with --digest-field"},
        TUsageCase{{"judge", "--expect", "l", "--log", "g", "--rounds", "--sent", "9"},
                   "",
                   "vesk judge: --rounds goes with neither --sent nor --repeat"},
        TUsageCase{{"judge", "--expect", "l", "--capture", "c", "--port", "0"},
                   "",
                   "vesk judge: --port 0 is out of range: 1 to 65535"},
        TUsageCase{{"judge", "--expect", "l", "--capture", "c", "--watch", "lo"},
                   "",
                   "vesk judge: --watch goes in place of --capture"},
        TUsageCase{{"judge", "--expect", "l", "--log", "g", "--timeout", "2"},
                   "",
                   "vesk judge: --timeout goes with --watch"},
        // the criteria: a count or a percentage, on a verdict
        TUsageCase{{"judge", "--expect", "l", "--log", "g", "--max-missing", "2.5"},
                   "",
                   "vesk judge: --max-missing 2.5 is not a whole number (a percentage ends in %)"},
        TUsageCase{{"listen", "--port", "0", "--max-unknown", "101%", "--expect", "l"},
                   "",
                   "vesk listen: --max-unknown 101% is out of range: a count from 0, or 0% to "
                   "100%"},
        TUsageCase{{"report", "--max-duplicates", "", "f"},
                   "",
                   "vesk report: --max-duplicates \"\" is neither a count nor a percentage"},
        TUsageCase{{"listen", "--port", "0", "--max-missing", "1%"},
                   "",
                   "vesk listen: --max-missing goes with --expect"},
        TUsageCase{{"listen", "--port", "0", "--junit", "j.xml"},
                   "",
                   "vesk listen: --junit goes with --expect"},
        TUsageCase{{"judge", "--expect", "l", "--log", "g", "--min-rate", "-1"},
                   "",
                   "vesk judge: --min-rate -1 is out of range"},
        TUsageCase{{"judge", "--expect", "l", "--log", "g", "--junit", ""},
                   "",
                   "vesk judge: --junit names no file"},
        TUsageCase{{"judge", "--expect", "l", "--log", "g", "stray"},
                   "",
                   "vesk: The following argument was not expected: stray"}),
    vesk::support::TValueName());

TEST(CliHelp, EveryCommandHasHelpAndThereIsAVersion) {
    // The first element spells out its type because the loop deduces the list's element type from
    // it; the others can then be plain braces.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"send", "--help"},
                                                 {"load", "--help"},
                                                 {"digest", "--help"},
                                                 {"listen", "--help"}}) {
        std::vector<std::string> argv{Vesk};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = RunProcess(argv);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_NE(r.Out.find("Usage: vesk"), std::string::npos) << r.Out;
    }
    const auto v = RunProcess({Vesk, "--version"});
    EXPECT_EQ(v.ExitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this asks for a
    // prefix, where the help check above accepts its text anywhere.
    EXPECT_EQ(v.Out.rfind("vesk ", 0), 0u) << v.Out;
}

// Every option the program takes, as its help lists them: "--name" and "-x".
std::set<std::string> OptionsInHelp() {
    std::set<std::string> options;
    // The empty string stands for the program's own help. It must add no word to the command line,
    // or the program would be handed an empty argument.
    for (const char* command : {"", "send", "load", "digest", "listen"}) {
        std::vector<std::string> argv{Vesk};
        if (*command) argv.emplace_back(command);
        argv.emplace_back("--help");
        // Kept in a named string because the regex iterator refers to the text and doesn't copy
        // it.
        const std::string help = RunProcess(argv).Out;
        // The first group wants a line's beginning, a space or a comma before the minus, so the
        // hyphen inside a word isn't taken for an option. The second group is the option: "
        // -x,--name" matches twice and gives "-x" and "--name". Only lower-case letters and
        // hyphens are taken.
        const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
        for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i)
            options.insert((*i)[2]);
    }
    return options;
}

// The manual page is the command line's reference, and the Windows users' README their only
// one: each names every option the program takes.
TEST(CliDocumentation, EveryOptionTheProgramTakesIsInItsPageAndInTheWindowsReadme) {
    const std::set<std::string> options = OptionsInHelp();
    // Help that failed or changed its layout would yield few options or none, and the loop below
    // would then pass with nothing to check.
    ASSERT_GE(options.size(), 12u);
    const std::string page = FileText(std::string(VESK_DOCS_DIR) + "/man/vesk.1");
    const std::string windows = FileText(std::string(VESK_DOCS_DIR) + "/windows/README.txt");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(windows.empty());
    for (const std::string& option : options) {
        // roff writes each minus as \-
        const std::string roff = std::regex_replace(option, std::regex("-"), "\\-");
        // The page is searched for the escaped form, so "--port" is looked up as "\-\-port".
        EXPECT_NE(page.find(roff), std::string::npos) << option << " is not in vesk(1)";
        // a short option is enough there in its long form
        if (option.size() > 2) {
            // The README is plain text, so the option is sought as the help spells it, without the
            // roff escapes.
            EXPECT_NE(windows.find(option), std::string::npos) << option << " is not in README.txt";
        }
    }
}

// The bash completion offers every option each command's help lists.
TEST(CliDocumentation, TheCompletionOffersEveryOptionOfEveryCommand) {
    // Bash receives this path as $0 and the command as $1, so neither needs quoting inside the
    // script's text.
    const std::string completion = VESK_COMPLETION_FILE;
    for (const char* command : {"send", "load", "digest", "listen"}) {
        const std::string help = RunProcess({Vesk, command, "--help"}).Out;
        std::set<std::string> options;
        // The same pattern as in OptionsInHelp; a change to how options are recognised belongs in
        // both.
        const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
        for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i)
            options.insert((*i)[2]);
        ASSERT_GE(options.size(), 2u) << command;
        // what the completion offers after "vesk COMMAND -"
        const auto r =
            RunProcess({"/bin/bash", "-c",
                        "source \"$0\"; COMP_WORDS=(vesk \"$1\" -); COMP_CWORD=2; _vesk; "
                        "printf '%s\\n' \"${COMPREPLY[@]}\"",
                        completion, command});
        // The status is that of printf, the script's last command. When nothing was offered,
        // printf still writes one empty line, and the loop below then reports each option as
        // missing.
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        std::set<std::string> offered;
        std::istringstream lines(r.Out);
        for (std::string line; std::getline(lines, line);) offered.insert(line);
        // Checked one way only: the completion may offer more than the help lists.
        for (const std::string& o : options)
            EXPECT_TRUE(offered.count(o)) << "vesk " << command << " " << o << " is not completed";
    }
}

// The messages of the window's page, each with its number or words, are in the Windows
// users' README too.
TEST(CliDocumentation, TheWindowsReadmeListsTheMessagesOfTheWindowsPage) {
    const std::string page = FileText(std::string(VESK_DOCS_DIR) + "/man/VeskClientTest.1");
    const std::string windows = FileText(std::string(VESK_DOCS_DIR) + "/windows/README.txt");
    const std::regex numbered("Socket Error # ([0-9]+)");
    // Counts each match on the page, repeats included. The increment sits in the loop's header, so
    // a skipped "0" counts too: numbers 0, 5 and 5 would give three seen and two lookups.
    int seen = 0;
    for (std::sregex_iterator i(page.begin(), page.end(), numbered), end; i != end; ++i, ++seen) {
        const std::string number = (*i)[1];
        // the IPv6 host's number is the resolver's own on Windows
        if (number == "0") continue;
        EXPECT_NE(windows.find("Socket Error # " + number), std::string::npos) << number;
    }
    // Guards against a page whose wording no longer fits the pattern, which would leave the loop
    // with nothing to compare.
    EXPECT_GE(seen, 9);
    // These messages carry no number to extract, so they are listed by hand and sought in the page
    // as well as the README. The search compares bytes, so this source and both documents have to
    // share one encoding.
    for (const char* words :
         {"Could not bind socket.", "システムエラー。コード：", "アプリケーション エラー"}) {
        EXPECT_NE(page.find(words), std::string::npos) << words;
        EXPECT_NE(windows.find(words), std::string::npos) << words;
    }
}

}  // namespace
}  // namespace vesk::process
