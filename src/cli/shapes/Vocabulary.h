// What a run says, named once: each field of every record a run writes (its facts, a datagram
// or a failure, an interval, the totals, a missing run, a duplicate, what is not known) with
// its JSON name, its label on a page and its words in a line for a person. The writers and
// the readers of every record take their names from here, and nowhere else.
#pragma once

#include <string_view>

namespace vesk::cli {

struct TField {
    const char* Json;   // the JSON field's name
    const char* Label;  // a page's label
    const char* Text;   // the words after its figure in a line for a person
    constexpr std::string_view Name() const { return Json; }
};

// The records' kinds ("kind":"...").
namespace kind {
inline constexpr const char* Run = "run";
inline constexpr const char* Totals = "totals";
inline constexpr const char* Interval = "interval";
inline constexpr const char* Missing = "missing";
inline constexpr const char* Duplicate = "duplicate";
inline constexpr const char* NotKnown = "not_known";
inline constexpr const char* Evidence = "evidence";
inline constexpr const char* Stages = "stages";
inline constexpr const char* Criterion = "criterion";
}  // namespace kind

namespace field {
inline constexpr TField Kind{"kind", "kind", "kind"};
// the run's facts
inline constexpr TField Command{"command", "command", "command"};
inline constexpr TField StartUtc{"start_utc", "began (UTC)", "began"};
inline constexpr TField MachineHost{"host", "host", "host"};
inline constexpr TField Kernel{"kernel", "kernel", "kernel"};
inline constexpr TField Locale{"locale", "locale", "locale"};
inline constexpr TField Charset{"charset", "character set", "character set"};
inline constexpr TField Listening{"listening", "listening on", "listening on"};
inline constexpr TField Sockets{"sockets", "receiving sockets", "receiving sockets"};
inline constexpr TField ReceiveBuffer{"receive_buffer", "receive buffer granted", "granted"};
inline constexpr TField Coalescing{"coalescing", "coalescing", "coalescing"};
inline constexpr TField Destination{"destination", "destination host", "destination host"};
inline constexpr TField DestinationPort{"port", "destination port", "destination port"};
inline constexpr TField Sending{"sending", "way of sending", "way of sending"};
// a sender's totals
inline constexpr TField Sent{"sent", "sent", "sent"};
inline constexpr TField Failed{"failed", "failed", "failed"};
inline constexpr TField Refused{"refused", "refused", "refused"};
inline constexpr TField Seconds{"seconds", "seconds", "s"};
inline constexpr TField Asked{"asked", "asked a second", "asked"};
inline constexpr TField Rate{"rate", "a second", "a second"};
inline constexpr TField NotLogged{"not_logged", "not logged", "not logged"};
inline constexpr TField Ended{"ended", "ended by", "ended by"};
// a listener's totals and its verdict's counts
inline constexpr TField Received{"received", "received", "received"};
inline constexpr TField Dropped{"dropped", "dropped by the system", "dropped by the system"};
inline constexpr TField DroppedBuffers{
    "dropped_buffers", "coalesced buffers dropped",
    "coalesced buffers dropped by the system (of one datagram or more each)"};
inline constexpr TField Unread{"unread", "left unread", "left unread"};
inline constexpr TField Expected{"expected", "expected", "expected"};
inline constexpr TField Distinct{"distinct", "distinct", "distinct"};
inline constexpr TField MissingCount{"missing", "missing", "missing"};
inline constexpr TField Duplicates{"duplicates", "duplicates", "duplicates"};
inline constexpr TField Unknown{"unknown", "unknown", "unknown"};
inline constexpr TField Malformed{"malformed", "not digests", "not digests"};
inline constexpr TField Reordered{"reordered", "reordered", "reordered"};
inline constexpr TField Sources{"sources", "sources", "sources"};
inline constexpr TField MoreSources{"more_sources", "more sources", "and more"};
inline constexpr TField NotJudgedForOrder{"not_judged_for_order", "not judged for order",
                                          "not judged for order"};
inline constexpr TField NotKnownCount{"not_known", "not known", "not known"};
inline constexpr TField First{"first", "first arrival (s)", "arrivals from"};
inline constexpr TField Last{"last", "last arrival (s)", "to"};
inline constexpr TField FirstUtc{"first_utc", "first datagram (UTC)", "first datagram"};
// an interval
inline constexpr TField Start{"start", "start (s)", "start"};
inline constexpr TField End{"end", "end (s)", "end"};
// a missing run, a duplicate, what is not known
inline constexpr TField Round{"round", "round", "round"};
inline constexpr TField Stage{"stage", "lost at", "missing"};
inline constexpr TField Line{"line", "line", "line"};
inline constexpr TField FirstLine{"first_line", "first line", "lines"};
inline constexpr TField LastLine{"last_line", "last line", "to"};
inline constexpr TField Address{"address", "address", "address"};
inline constexpr TField FirstAddress{"first_address", "first address", "from"};
inline constexpr TField LastAddress{"last_address", "last address", "to"};
inline constexpr TField Count{"count", "datagrams", "datagrams"};
inline constexpr TField After{"after", "after (s)", "after"};
inline constexpr TField Before{"before", "before (s)", "before"};
// a datagram's object (listen) and a request's (send, load)
inline constexpr TField Source{"source", "source", "source"};
inline constexpr TField Port{"port", "port", "port"};
inline constexpr TField Length{"length", "length", "bytes"};
// a shortened address's length in a datagram's object, whose length is the datagram's
inline constexpr TField AddressLength{"address_length", "address length", "bytes"};
inline constexpr TField Truncated{"truncated", "truncated", "truncated"};
inline constexpr TField Encoding{"encoding", "encoding", "encoding"};
inline constexpr TField Payload{"payload", "payload", "payload"};
inline constexpr TField Ok{"ok", "ok", "ok"};
inline constexpr TField Digest{"digest", "digest", "digest"};
inline constexpr TField Host{"host", "host", "host"};
inline constexpr TField LocalPort{"local_port", "local port", "local port"};
inline constexpr TField Error{"error", "error", "error"};
inline constexpr TField Message{"message", "message", "message"};
inline constexpr TField Mode{"mode", "mode", "mode"};
inline constexpr TField Argument{"argument", "argument", "argument"};
// the evidence a judge read: a capture or a service's log
inline constexpr TField EvidenceFile{"file", "evidence", "evidence"};
inline constexpr TField Format{"format", "format", "format"};
inline constexpr TField Link{"link", "link type", "link type"};
inline constexpr TField Packets{"packets", "packets", "packets"};
inline constexpr TField Datagrams{"datagrams", "datagrams", "datagrams for the port"};
inline constexpr TField SplitPackets{"split_packets", "packets split",
                                     "packets of several datagrams split by their digests"};
inline constexpr TField Other{"other", "other packets", "other"};
inline constexpr TField Fragments{"fragments", "fragments", "fragments"};
inline constexpr TField Broken{"broken", "broken packets", "broken"};
inline constexpr TField Cut{"cut", "cut by the snap length", "cut short by the snap length"};
inline constexpr TField CutShort{"cut_short", "file cut short", "the file ends inside a packet"};
inline constexpr TField Lines{"lines", "lines", "lines"};
inline constexpr TField Digests{"digests", "digests", "digests"};
inline constexpr TField Timed{"timed", "with a time", "with a time"};
inline constexpr TField NoDigest{"no_digest", "without a digest", "without a digest"};
// where the datagrams were lost, of several pieces of evidence
inline constexpr TField NotSent{"not_sent", "not sent", "not sent"};
inline constexpr TField OnTheWay{"on_the_way", "lost on the way to the host",
                                 "on the way to the host"};
inline constexpr TField InTheService{"in_the_service", "lost in the host or the service",
                                     "in the host or the service"};
// a pass criterion on the verdict: its limit, what was measured, and whether that passed
inline constexpr TField Criterion{"criterion", "criterion", "criterion"};
inline constexpr TField AtMost{"at_most", "at most", "at most"};
inline constexpr TField AtMostPercent{"at_most_percent", "at most (%)", "at most"};
inline constexpr TField AtLeast{"at_least", "at least (a second)", "at least"};
inline constexpr TField Value{"value", "measured", "measured"};
inline constexpr TField Percent{"percent", "percent", "%"};
inline constexpr TField Passed{"passed", "passed", "passed"};
}  // namespace field

// The facts and totals a page shows, in the order it shows them.
inline constexpr const TField* PageOrder[] = {
    &field::Command,        &field::StartUtc,     &field::MachineHost,     &field::Kernel,
    &field::Locale,         &field::Charset,      &field::Listening,       &field::ReceiveBuffer,
    &field::Coalescing,     &field::Destination,  &field::DestinationPort, &field::Sending,
    &field::Sent,           &field::Failed,       &field::Refused,         &field::Seconds,
    &field::Asked,          &field::Rate,         &field::Received,        &field::Dropped,
    &field::DroppedBuffers, &field::Unread,       &field::NotLogged,       &field::Expected,
    &field::Distinct,       &field::MissingCount, &field::Duplicates,      &field::Unknown,
    &field::Malformed,      &field::Reordered,    &field::Sources,         &field::First,
    &field::Last,           &field::Ended};

}  // namespace vesk::cli
