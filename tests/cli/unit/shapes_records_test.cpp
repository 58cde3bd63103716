// Every record a run writes, written, read back and written again, against golden lines whose
// field names and order are the manual's: a field renamed in the writer and the reader alike
// still fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <optional>
#include <string>

#include "shapes/FixedText.h"
#include "shapes/JsonReader.h"
#include "shapes/Records.h"

namespace vesk::cli {
namespace {

const TUtc Start = TUtc(std::chrono::sys_days{std::chrono::year{2026} / 12 / 18}) +
                   std::chrono::hours(9) + std::chrono::milliseconds(250);
const TUtc First = Start + std::chrono::milliseconds(1500);

struct TRecordCase {
    const char* Name;
    std::string Golden;
    // the record written; and, from the fields of a line, the record read and written again
    std::function<std::string()> Write;
    std::function<std::optional<std::string>(const TJsonFields&)> Reread;
};

void PrintTo(const TRecordCase& c, std::ostream* os) { *os << c.Name; }

// A record of type T, written into a fixed text as a signal's last words write it, or into a
// string; read back by read, which must give the same record.
template <class T, class TRead>
TRecordCase Case(const char* name, std::string golden, T record, TRead read, bool fixed) {
    TRecordCase c{name, std::move(golden), {}, {}};
    c.Write = [record, fixed] {
        if (!fixed) {
            std::string s;
            Write(s, record);
            return s;
        }
        TFixedText t;
        if constexpr (requires { Write(t, record); }) Write(t, record);
        return std::string(t.Data(), t.Size());
    };
    c.Reread = [record, read](const TJsonFields& f) -> std::optional<std::string> {
        const auto back = read(f);
        if (!back) return std::nullopt;
        EXPECT_TRUE(*back == record);
        std::string s;
        Write(s, *back);
        return s;
    };
    return c;
}

// field by field: GCC 12 takes a brace-made one's strings for read before they are made
TDuplicateRecord DuplicateOf(long long line, const char* address, unsigned long long received,
                             unsigned long long expected, const char* stage) {
    TDuplicateRecord r;
    r.Line = line;
    r.Address.Text = address;
    r.Received = received;
    r.Expected = expected;
    r.Stage = stage;
    return r;
}

TVerdictCounts Counts() {
    TVerdictCounts c{4, 3, 1, 1, 2, 1, 0, 2, true, 7, 5};
    c.Timed = true;
    c.First = 0;
    c.Last = 1.25;
    c.Rate = 4;
    return c;
}

TListenerTotalsRecord ListenerTotals(bool withList) {
    TListenerTotalsRecord t{6, -1, 2, 1, 3, std::nullopt, std::nullopt, Start};
    if (withList) {
        t.Counts = Counts();
        t.FirstUtc = First;
    } else {
        t = {5, 0, 0, 0, 0, std::nullopt, std::nullopt, Start};
    }
    return t;
}

using TEnded = TSenderTotalsRecord::TEnded;

std::vector<TRecordCase> Cases() {
    return {
        Case("sender_totals",
             R"({"kind":"totals","sent":3,"failed":1,"refused":0,"seconds":1.500,"rate":2.667,)"
             R"("start_utc":"2026-12-18T09:00:00.250Z"})"
             "\n",
             TSenderTotalsRecord{3, 1, 0, 1.5, 2.667, 0, 0, TEnded::No, Start}, ReadSenderTotals,
             true),
        Case(
            "sender_totals_paced_ended_by_count",
            R"({"kind":"totals","sent":10,"failed":0,"refused":2,"seconds":10.000,"rate":1.000,)"
            R"("asked":1.000,"not_logged":4,"ended":"count","start_utc":"2026-12-18T09:00:00.250Z"})"
            "\n",
            TSenderTotalsRecord{10, 0, 2, 10, 1, 1, 4, TEnded::Count, Start}, ReadSenderTotals,
            true),
        Case("sender_totals_ended_by_duration",
             R"({"kind":"totals","sent":1,"failed":0,"refused":0,"seconds":2.000,"rate":0.500,)"
             R"("ended":"duration","start_utc":"2026-12-18T09:00:00.250Z"})"
             "\n",
             TSenderTotalsRecord{1, 0, 0, 2, 0.5, 0, 0, TEnded::Duration, Start}, ReadSenderTotals,
             false),
        Case("listener_totals",
             R"({"kind":"totals","received":5,"dropped":0,"unread":0,)"
             R"("start_utc":"2026-12-18T09:00:00.250Z"})"
             "\n",
             ListenerTotals(false), ReadListenTotals, true),
        Case("listener_totals_with_a_verdict",
             R"({"kind":"totals","received":6,"dropped":null,"dropped_buffers":2,"unread":1,)"
             R"("not_logged":3,"expected":4,"distinct":3,"missing":1,"duplicates":1,"unknown":2,)"
             R"("malformed":1,"reordered":0,"sources":2,"more_sources":true,)"
             R"("not_judged_for_order":7,"not_known":5,"first":0.000,"last":1.250,"rate":4.000,)"
             R"("first_utc":"2026-12-18T09:00:01.750Z","start_utc":"2026-12-18T09:00:00.250Z"})"
             "\n",
             ListenerTotals(true), ReadListenTotals, true),
        Case("sending_interval",
             R"({"kind":"interval","start":0.000,"end":1.000,"sent":100,"failed":0,)"
             R"("rate":100.000,"start_utc":"2026-12-18T09:00:00.250Z"})"
             "\n",
             TIntervalRecord{true, 0, 1, 100, 0, 0, 100, Start}, ReadInterval, true),
        Case("listening_interval_of_dropped_buffers",
             R"({"kind":"interval","start":1.000,"end":2.000,"received":50,"dropped":null,)"
             R"("dropped_buffers":3,"rate":50.000,"start_utc":"2026-12-18T09:00:00.250Z"})"
             "\n",
             TIntervalRecord{false, 1, 2, 50, -1, 3, 50, Start}, ReadInterval, true),
        Case("missing_line_of_a_round",
             R"({"kind":"missing","round":2,"line":3,"address":"c@x","count":1,"after":0.500,)"
             R"("before":0.750})"
             "\n",
             TMissingRecord{2, 3, 3, {"c@x", false}, {"c@x", false}, 1, 0.5, 0.75, ""}, ReadMissing,
             false),
        Case("missing_lines_shortened",
             R"({"kind":"missing","first_line":3,"last_line":9,"first_address":"a\"b…",)"
             R"("last_address":"d","count":7})"
             "\n",
             TMissingRecord{
                 0, 3, 9, {"a\"b", true}, {"d", false}, 7, std::nullopt, std::nullopt, ""},
             ReadMissing, false),
        Case("missing_at_a_stage",
             R"({"kind":"missing","stage":"service","line":4,"address":"d@x","count":1,)"
             R"("after":1.000})"
             "\n",
             TMissingRecord{
                 0, 4, 4, {"d@x", false}, {"d@x", false}, 1, 1.0, std::nullopt, "service"},
             ReadMissing, false),
        Case("duplicate",
             R"({"kind":"duplicate","line":2,"address":"b@x","received":2,"expected":1})"
             "\n",
             DuplicateOf(2, "b@x", 2, 1, ""), ReadDuplicate, false),
        Case("duplicate_at_a_stage",
             R"({"kind":"duplicate","stage":"in_the_service","line":2,"address":"b@x",)"
             R"("received":3,"expected":1})"
             "\n",
             DuplicateOf(2, "b@x", 3, 1, "in_the_service"), ReadDuplicate, false),
        Case("not_known",
             R"({"kind":"not_known","round":3,"first_line":6,"last_line":10,"count":5})"
             "\n",
             TNotKnownRecord{3, 6, 10, 5}, ReadNotKnown, false),
        Case(
            "evidence_capture",
            R"({"kind":"evidence","file":"service.pcap","format":"capture","link":276,)"
            R"("packets":1200,"datagrams":9998,"split_packets":70,"other":3,"fragments":0,)"
            R"("broken":0,"cut":0,"cut_short":true})"
            "\n",
            TEvidenceRecord{"service.pcap", true, 276, 1200, 9998, 70, 3, 0, 0, 0, true, false, -1},
            ReadEvidence, false),
        Case("stages",
             R"({"kind":"stages","not_sent":2,"on_the_way":100,"in_the_service":132})"
             "\n",
             TStagesRecord{2, 100, 132}, ReadStages, false),
        Case("stages_of_one_piece",
             R"({"kind":"stages","not_sent":0,"on_the_way":7})"
             "\n",
             TStagesRecord{0, 7, -1}, ReadStages, false),
        Case("evidence_watch",
             R"({"kind":"evidence","file":"eth0","format":"watch","link":1,"packets":50,)"
             R"("datagrams":3200,"split_packets":50,"other":0,"fragments":0,"broken":0,"cut":0,)"
             R"("dropped":7})"
             "\n",
             TEvidenceRecord{"eth0", true, 1, 50, 3200, 50, 0, 0, 0, 0, false, true, 7},
             ReadEvidence, false),
        Case("evidence_log",
             R"({"kind":"evidence","file":"service.log","format":"log","lines":10001,)"
             R"("digests":9998,"timed":9998,"no_digest":3})"
             "\n",
             TEvidenceRecord{"service.log", false, -1, 0, 0, 0, 0, 0, 0, 0, false, false, -1, 10001,
                             9998, 9998, 3},
             ReadEvidence, false),
    };
}

// The names the manual sets in bold (its .B, .BR and .BI lines) or in quotes, each a word.
std::set<std::string> ManualNames() {
    std::ifstream in(std::string(VESK_DOCS_DIR) + "/man/vesk.1");
    std::set<std::string> names;
    const auto words = [&names](const std::string& text) {
        std::string word;
        for (const char c : text + " ") {
            if ((c >= 'a' && c <= 'z') || c == '_') {
                word += c;
            } else {
                if (!word.empty()) names.insert(word);
                word.clear();
            }
        }
    };
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".B")) words(line.substr(3));
        for (std::size_t at = 0; (at = line.find("\\(dq", at)) != std::string::npos;) {
            const std::size_t end = line.find("\\(dq", at + 4);
            if (end == std::string::npos) break;
            words(line.substr(at + 4, end - at - 4));
            at = end + 4;
        }
    }
    return names;
}

class Records : public ::testing::TestWithParam<TRecordCase> {};

TEST_P(Records, AreWrittenAsTheManualSaysAndReadBackWhole) {
    const TRecordCase& c = GetParam();
    EXPECT_EQ(c.Write(), c.Golden);
    std::string line = c.Golden;
    line.pop_back();
    const std::optional<TJsonFields> fields = TJsonReader::Object(line);
    ASSERT_TRUE(fields);
    EXPECT_EQ(c.Reread(*fields), c.Golden);
    // what a run writes, a saved line's reader takes
    EXPECT_EQ(NotARunsFigures(*fields), "");
    static const std::set<std::string> manual = ManualNames();
    ASSERT_FALSE(manual.empty());
    for (const auto& [name, value] : *fields)
        EXPECT_TRUE(manual.count(name)) << name << " is not named in the manual";
}

INSTANTIATE_TEST_SUITE_P(Each, Records, ::testing::ValuesIn(Cases()),
                         [](const auto& row) { return std::string(row.param.Name); });

// A record of another kind, or none, is not read as this one.
TEST(RecordsOfAKind, AreNotReadAsAnother) {
    const auto f = TJsonReader::Object(R"({"kind":"duplicate","line":2,"received":2})");
    ASSERT_TRUE(f);
    EXPECT_FALSE(ReadMissing(*f));
    EXPECT_FALSE(ReadSenderTotals(*f));
    EXPECT_FALSE(ReadListenTotals(*f));
    EXPECT_FALSE(ReadInterval(*f));
    EXPECT_FALSE(ReadNotKnown(*f));
    EXPECT_TRUE(ReadDuplicate(*f));
    const auto none = TJsonReader::Object(R"({"source":"10.0.0.1","port":5})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(ReadDuplicate(*none));
}

}  // namespace
}  // namespace vesk::cli
