#include "program/Options.h"

#include <limits>
#include <stdexcept>

#include "program/Arguments.h"
#include "sockets/Spread.h"
#include "texts/ClientDefaults.h"
#include "texts/Utf.h"

namespace vesk::cli {

namespace {

// The limits of the numbers, each once. --repeat multiplies a sender's datagrams, and a run of a
// trillion is a long one; the listener's multiplies what each line of its list expects, and a
// billion times the most lines a list may have (2^32) still fits in the 64 bits it counts in.
constexpr double MostSenderRepeat = 1e12, MostListenerRepeat = 1e9;
constexpr double ShortestInterval = 0.01, LongestSeconds = 1e6;  // --interval, --timeout
// the receive buffer from a page up; the system may grant less, or twice what was asked
constexpr double LeastReceiveBuffer = 4096, MostReceiveBuffer = 1 << 30;

const char* const AddressesHelp = "Mail addresses; - reads them from standard input, one a line";

constexpr double MostCount = double(std::numeric_limits<long long>::max());
using K = TValueKind;

// send's and load's, and digest's
std::vector<TOptionRow> SendingRows() {
    const double mostCount = MostCount;
    return {
        {ForSending, &TSendOptions::Host, "--host", K::Host, "TEXT", Utf16ToUtf8(DefaultHost),
         "Destination host: a name, a dotted IPv4 address or localhost"},
        {ForSending, &TSendOptions::Port, "--port", K::Text, "TEXT", Utf16ToUtf8(DefaultPortText),
         "Destination port, read as the window reads its port field; a text that is no number "
         "gives " +
             std::to_string(DefaultPort)},
        {ForSending, &TSendOptions::Verbose, "-v,--verbose", K::Flag, nullptr, "",
         "Print digest, destination and local port of each datagram"},
        {ForSending, &TSendOptions::Json, "--json", K::Flag, nullptr, "",
         "Print one JSON object per datagram on standard output"},
        {ForSending, &TSendOptions::Repeat, "--repeat", K::Whole, "N", "1",
         "Send each address this many times, 1 and up", 1, MostSenderRepeat},
        {ForSending, &TSendOptions::Rate, "--rate", K::Real, "R", "0",
         "At most this many datagrams a second (" + NumberText(MinimumRate) + " to " +
             NumberText(MaximumRate) + "), evenly spaced; 0 for no limit",
         MinimumRate, MaximumRate, "no limit"},
        {ForSending, &TSendOptions::Interval, "--interval", K::Real, "SECONDS", "0",
         "Report the counts and rate of each interval of this many seconds; 0 for none",
         ShortestInterval, LongestSeconds, "none"},
        {ForSending, &TSendOptions::Count, "--count", K::Whole, "N", "0",
         "Go through the addresses again from the first until this many datagrams have gone; 0 "
         "for no limit",
         1, mostCount, "no limit"},
        {ForSending, &TSendOptions::Duration, "--duration", K::Real, "SECONDS", "0",
         "Go through the addresses again from the first until this many seconds have passed; 0 "
         "for no limit",
         ShortestInterval, LongestSeconds, "no limit"},
        {ForSending, &TSendOptions::Summary, "--summary", K::Flag, nullptr, "",
         "Print only the reports over time and the totals: no line or object for a datagram that "
         "went"},
        {ForLoad, &TSendOptions::NoOffload, "--no-offload", K::Flag, nullptr, "",
         "Send every datagram as a packet of its own, never one segmented send, so that a "
         "firewall counts each"},
        {ForSending, &TCommandLine::Addresses, "ADDRESS", K::Addresses, nullptr, "", AddressesHelp},
        {ForDigest, &TCommandLine::Addresses, "ADDRESS", K::Addresses, nullptr, "", AddressesHelp},
    };
}

std::vector<TOptionRow> ListeningRows() {
    const double mostCount = MostCount;
    return {
        {ForListen, &TListenOptions::Address, "--bind", K::Host, "ADDRESS",
         Utf16ToUtf8(DefaultHost), "Address to listen on: a dotted IPv4 address or localhost"},
        {ForListen, &TListenOptions::Port, "--port", K::Whole, "N", std::to_string(DefaultPort),
         "UDP port to listen on, 0 to 65535; 0 lets the system choose", 0, 65535},
        {ForListen, &TListenOptions::Count, "--count", K::Whole, "N", "0",
         "Stop after this many datagrams; 0 for no end", 0, mostCount},
        {ForListen, &TListenOptions::TimeoutSeconds, "--timeout", K::Real, "SECONDS", "0",
         "Stop after this many seconds without a datagram; 0 for never (with --expect: " +
             NumberText(ExpectQuietSeconds) + " once a datagram has come)",
         0, LongestSeconds},
        {ForListen, &TListenOptions::Json, "--json", K::Flag, nullptr, "",
         "Print one JSON object per datagram, and the totals at the end"},
        {ForListen, &TListenOptions::Expect, "--expect", K::File, "FILE", "",
         "The address list the senders used, one a line: name each datagram's address, and end "
         "with what was missing, doubled or unknown"},
        {ForListen, &TListenOptions::Interval, "--interval", K::Real, "SECONDS", "0",
         "Report what arrived in each interval of this many seconds; 0 for none", ShortestInterval,
         LongestSeconds, "none"},
        {ForListen, &TListenOptions::Repeat, "--repeat", K::Whole, "N", "1",
         "With --expect: each address is expected this many times", 1, MostListenerRepeat},
        {ForListen, &TListenOptions::SentCount, "--sent", K::Whole, "N", "0",
         "With --expect: the senders sent this many datagrams in all, going through the list "
         "again from its start (send --count): each address is expected as often as that sends "
         "it; 0 for once a line",
         1, mostCount, "once a line"},
        {ForListen, &TListenOptions::Rounds, "--rounds", K::Flag, nullptr, "",
         "With --expect: the senders went through the list again and again, for as long or as "
         "many as they were asked: each address is expected once in each round of it the "
         "datagrams came in, and the lines after the last one are said to be not known"},
        {ForListen, &TListenOptions::Senders, "--senders", K::File, "FILE", "",
         "With --expect: the senders' --json lines, read once the run has ended: as many "
         "datagrams as their totals say they sent or failed to send are expected, going through "
         "the list again from its start, each placed in its round as --rounds places it"},
        {ForListen, &TListenOptions::Ready, "--ready", K::File, "FILE", "",
         "Once ready (the socket bound and the list read), write the address and port listened on "
         "to this file, for a script to wait on"},
        {ForListen, &TListenOptions::ReceiveBuffer, "--rcvbuf", K::Whole, "BYTES",
         std::to_string(DefaultReceiveBuffer),
         "The socket's receive buffer to ask the system for, in bytes", LeastReceiveBuffer,
         MostReceiveBuffer},
        {ForListen, &TListenOptions::Sockets, "--sockets", K::Whole, "N", "1",
         "Receive on this many sockets sharing the port, each on a thread of its own: the system "
         "keeps each sender's datagrams on one of them, so a few senders may share one; one on "
         "Windows",
         1, MostListenSockets},
        {ForListen, &TListenOptions::Report, "--report", K::File, "FILE", "",
         "When the run ends, write one HTML page of it to this file: the verdict, the run's "
         "facts, a chart of datagrams a second, and what was missing or doubled"},
        {ForListen, &TListenOptions::Summary, "--summary", K::Flag, nullptr, "",
         "Print only the reports over time, the totals and the verdict: no line or object for a "
         "datagram"},
        {ForListen, &TListenOptions::NoOffload, "--no-offload", K::Flag, nullptr, "",
         "Receive every datagram as a packet of its own, never coalesced by the system"},
        {ForListen, &TListenOptions::Verbose, "-v,--verbose", K::Flag, nullptr, "",
         "Say what the system granted of the receive buffer"},
    };
}

std::vector<TOptionRow> ReportRows() {
    return {
        {ForReport, &TReportOptions::Output, "-o,--output", K::File, "FILE", "",
         "Write the page to this file, renamed into place once whole; without it, to standard "
         "output"},
        {ForReport, &TReportOptions::Files, "FILE", K::Files, nullptr, "",
         "Files of saved JSON lines: the listener's (listen --json) and any number of senders' "
         "(send or load --json); - reads standard input"},
    };
}

std::vector<TOptionRow> JudgingRows() {
    const double mostCount = MostCount;
    return {
        {ForJudge, &TJudgeOptions::Expect, "--expect", K::File, "FILE", "",
         "The address list the senders used, one a line"},
        {ForJudge, &TJudgeOptions::Capture, "--capture", K::File, "FILE", "",
         "A capture file (pcap or pcapng, as tcpdump writes it) taken on the service's host: "
         "its UDP datagrams to --port are the evidence"},
        {ForJudge, &TJudgeOptions::Watch, "--watch", K::Text, "INTERFACE", "",
         "In place of --capture: watch the datagrams to --port that reach this host on the "
         "interface (any for all) live, as a capture would, while the service owns its port; "
         "root or CAP_NET_RAW"},
        {ForJudge, &TJudgeOptions::Port, "--port", K::Whole, "N", std::to_string(DefaultPort),
         "With --capture or --watch: the service's UDP port, 1 to 65535", 1, 65535},
        {ForJudge, &TJudgeOptions::Quiet, "--timeout", K::Real, "SECONDS", "0",
         "With --watch: end after this many seconds without a datagram once one has come; 0 "
         "for " +
             NumberText(ExpectQuietSeconds),
         0, LongestSeconds},
        {ForJudge, &TJudgeOptions::Ready, "--ready", K::File, "FILE", "",
         "With --watch: once the watch has begun, write the interface and port to this file, "
         "for a script to wait on"},
        {ForJudge, &TJudgeOptions::Log, "--log", K::File, "FILE", "",
         "The service's own log, a line for each datagram it read, the digest anywhere in it "
         "and its time, where given, first; - reads standard input"},
        {ForJudge, &TJudgeOptions::DigestField, "--digest-field", K::Text, "NAME", "",
         "With --log: the lines are JSON objects, the digest in this field"},
        {ForJudge, &TJudgeOptions::TimeField, "--time-field", K::Text, "NAME", "",
         "With --digest-field: the time in this field, ISO 8601 or seconds since 1970"},
        {ForJudge, &TJudgeOptions::Repeat, "--repeat", K::Whole, "N", "1",
         "Each address is expected this many times", 1, MostListenerRepeat},
        {ForJudge, &TJudgeOptions::SentCount, "--sent", K::Whole, "N", "0",
         "The senders sent this many datagrams in all, going through the list again from its "
         "start: each address is expected as often as that sends it; 0 for once a line",
         1, mostCount, "once a line"},
        {ForJudge, &TJudgeOptions::Rounds, "--rounds", K::Flag, nullptr, "",
         "The senders went through the list again and again: each address is expected once in "
         "each round of it the datagrams came in"},
        {ForJudge, &TJudgeOptions::Senders, "--senders", K::File, "FILE", "",
         "The senders' --json lines: as many datagrams as their totals say they sent or failed to "
         "send are expected, each that failed named as not sent"},
        {ForJudge, &TJudgeOptions::Json, "--json", K::Flag, nullptr, "",
         "Print the run's facts, the verdict's objects, the evidence and the totals as JSON "
         "lines"},
        {ForJudge, &TJudgeOptions::Report, "--report", K::File, "FILE", "",
         "Write one HTML page of the verdict to this file"},
    };
}

// what a verdict passes by: listen's with --expect, judge's, and report's of the saved verdict
std::vector<TOptionRow> CriteriaRows() {
    const char* const limit = "N|P%";
    return {
        {ForVerdicts, &TCriteria::Missing, "--max-missing", K::Limit, limit, "",
         "Pass with at most this many expected datagrams missing, or this percentage of those "
         "expected (0.1%); 0 unless given"},
        {ForVerdicts, &TCriteria::Duplicates, "--max-duplicates", K::Limit, limit, "",
         "Pass with at most this many datagrams doubled, or this percentage of those received; 0 "
         "unless given"},
        {ForVerdicts, &TCriteria::Unknown, "--max-unknown", K::Limit, limit, "",
         "Pass with at most this many datagrams of no address of the list, or this percentage of "
         "those received; 0 unless given"},
        {ForVerdicts, &TCriteria::Reordered, "--max-reordered", K::Limit, limit, "",
         "Pass with at most this many datagrams out of order within their source, or this "
         "percentage of those received; no limit unless given"},
        {ForVerdicts, &TCriteria::MinRate, "--min-rate", K::Real, "R", "0",
         "Pass with at least this many datagrams a second arriving, from the first to the last; "
         "0 for no limit",
         1e-3, 1e12, "no limit"},
        {ForVerdicts, &TCriteria::Junit, "--junit", K::File, "FILE", "",
         "Write the criteria as a JUnit XML file, a test case each, for a CI's test reports"},
    };
}

std::vector<TOptionRow> MakeTable() {
    std::vector<TOptionRow> rows = SendingRows();
    for (TOptionRow& row : ListeningRows()) rows.push_back(std::move(row));
    for (TOptionRow& row : ReportRows()) rows.push_back(std::move(row));
    for (TOptionRow& row : JudgingRows()) rows.push_back(std::move(row));
    for (TOptionRow& row : CriteriaRows()) rows.push_back(std::move(row));
    return rows;
}

}  // namespace

std::string TOptionRow::LongName() const {
    const std::string names = Names;
    const auto comma = names.rfind(',');
    return comma == std::string::npos ? names : names.substr(comma + 1);
}

long long TOptionRow::Whole(double bound) {
    constexpr long long most = std::numeric_limits<long long>::max();
    return bound >= double(most) ? most : static_cast<long long>(bound);
}

std::string TOptionRow::RangeText() const {
    const std::string range = Kind == TValueKind::Whole
                                  ? NumberText(WholeLeast()) + " to " + NumberText(WholeMost())
                                  : NumberText(Least) + " to " + NumberText(Most);
    return ZeroMeans ? std::string("0 for ") + ZeroMeans + ", or " + range : range;
}

const std::vector<TOptionRow>& OptionTable() {
    static const std::vector<TOptionRow> table = MakeTable();
    return table;
}

const TOptionRow& OptionOf(const TOptionField& field) {
    for (const TOptionRow& row : OptionTable())
        if (row.Field == field) return row;
    throw std::logic_error("a field no option is read into");
}

std::string BashCompletion() {
    std::string words, hosts, files, nothing;
    const auto add = [](std::string& list, const std::string& word, const char* between) {
        // once: send's and load's rows are one
        if ((between + list + between).find(between + word + between) != std::string::npos) return;
        if (!list.empty()) list += between;
        list += word;
    };
    std::string cases;
    for (const TCommandName& command : CommandNames) {
        add(words, command.Word, " ");
        std::string offered;
        bool fileWords = false;  // the words that are no option are files
        for (const TOptionRow& row : OptionTable()) {
            if (!row.For(command.Command)) continue;
            if (row.Kind == TValueKind::Addresses || row.Kind == TValueKind::Files) {
                add(offered, "-", " ");
                fileWords = fileWords || row.Kind == TValueKind::Files;
                continue;
            }
            const std::string name = row.LongName();
            add(offered, name, " ");
            if (name != row.Names) add(offered, std::string(row.Names).substr(0, 2), " ");
            if (row.Kind == TValueKind::Host) add(hosts, name, "|");
            if (row.Kind == TValueKind::File) add(files, name, "|");
            if (row.Kind == TValueKind::Text || row.Kind == TValueKind::Whole ||
                row.Kind == TValueKind::Real || row.Kind == TValueKind::Limit)
                add(nothing, name, "|");
        }
        add(offered, "--help", " ");
        add(offered, "-h", " ");
        cases += std::string("        ") + command.Word + ") COMPREPLY=($(compgen -W \"" + offered +
                 "\" -- \"$cur\")" + (fileWords ? " $(compgen -f -- \"$cur\")" : "") + ") ;;\n";
    }
    std::string commands = words;
    for (char& c : commands)
        if (c == ' ') c = '|';
    return "# bash completion for vesk, made from its table of options\n"
           "_vesk() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command=\"\" word\n"
           "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
           "        case $word in " +
           commands +
           ") command=$word; break ;; esac\n"
           "    done\n"
           "    case $prev in\n"
           "        " +
           hosts + ") COMPREPLY=($(compgen -A hostname -- \"$cur\")); return ;;\n" + "        " +
           files + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n" + "        " + nothing +
           ") COMPREPLY=(); return ;;\n"
           "    esac\n"
           "    case $command in\n"
           "        \"\") COMPREPLY=($(compgen -W \"" +
           words + " --help --version -V\" -- \"$cur\")) ;;\n" + cases +
           "    esac\n"
           "}\n"
           "complete -F _vesk vesk\n";
}

}  // namespace vesk::cli
