// A service's log lines: where the digest is and when the line says it was, plain and JSON; and
// a log file read whole, its lines across the reader's pieces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "judge/Log.h"
#include "judge/LogLines.h"
#include "TestNames.h"

namespace vesk::cli {
namespace {

const std::string A = "0cc175b9c0f1b6a831c399e269772661";

struct TLineCase {
    std::string Line;
    TLogFormat Format;
    TLogLine::TKind Kind;
    std::string Digest;  // as handed on; empty for none
    double Seconds;      // -1 for none
};
void PrintTo(const TLineCase& c, std::ostream* os) { *os << c.Line; }

class LogLine : public ::testing::TestWithParam<TLineCase> {};

TEST_P(LogLine, GivesItsDigestAndItsTime) {
    const TLineCase& c = GetParam();
    const TLogLine read = ReadLogLine(c.Line, c.Format);
    EXPECT_EQ(read.Kind, c.Kind);
    if (!c.Digest.empty()) {
        EXPECT_EQ(std::string(read.Digest.data(), 32), c.Digest);
    }
    if (c.Seconds < 0) {
        EXPECT_LT(read.Seconds, 0);
    } else {
        EXPECT_NEAR(read.Seconds, c.Seconds, 1e-6);
    }
}

const TLogFormat Plain{}, Json{"digest", "time"};
constexpr double T = 1'767'607'200;  // 2026-01-05T10:00:00Z
using K = TLogLine::TKind;

INSTANTIATE_TEST_SUITE_P(
    Plain, LogLine,
    ::testing::Values(
        TLineCase{"got " + A, Plain, K::Digest, A, -1}, TLineCase{A, Plain, K::Digest, A, -1},
        TLineCase{"payload=" + A + ", from 10.0.0.1", Plain, K::Digest, A, -1},
        // read in lowercase, as a service that upper-cases what it logs still read the digest
        TLineCase{"got 0CC175B9C0F1B6A831C399E269772661", Plain, K::Digest, A, -1},
        // a run of 33, a run of 64 and one touched by a letter are no digest
        TLineCase{"got " + A + "0", Plain, K::NoDigest, "", -1},
        TLineCase{"sha " + A + A, Plain, K::NoDigest, "", -1},
        TLineCase{"idx" + A, Plain, K::NoDigest, "", -1},
        TLineCase{"x" + A + " " + A, Plain, K::Digest, A, -1},
        TLineCase{"service started", Plain, K::NoDigest, "", -1},
        // the line's first word, its time
        TLineCase{"2026-01-05T10:00:00Z " + A, Plain, K::Digest, A, T},
        TLineCase{"2026-01-05T10:00:00.123456Z " + A, Plain, K::Digest, A, T + 0.123456},
        TLineCase{"2026-01-05 10:00:00.5 " + A, Plain, K::Digest, A, T + 0.5},
        TLineCase{"[2026-01-05T19:00:00+09:00] " + A, Plain, K::Digest, A, T},
        TLineCase{"2026-01-05T05:30:00-0430 " + A, Plain, K::Digest, A, T},
        TLineCase{"1767607200.25 " + A, Plain, K::Digest, A, T + 0.25},
        TLineCase{"1767607200 got " + A + "\r", Plain, K::Digest, A, T},
        // what is no time: a short number, a date out of range, a time not first
        TLineCase{"12 " + A, Plain, K::Digest, A, -1},
        TLineCase{"2026-13-05T10:00:00Z " + A, Plain, K::Digest, A, -1},
        TLineCase{"2026-01-05T10:00:00Zulu " + A, Plain, K::Digest, A, -1},
        TLineCase{"got " + A + " at 2026-01-05T10:00:00Z", Plain, K::Digest, A, -1}),
    support::TValueName());

INSTANTIATE_TEST_SUITE_P(
    Json, LogLine,
    ::testing::Values(
        TLineCase{R"({"digest":")" + A + R"(","time":"2026-01-05T10:00:00Z"})", Json, K::Digest, A,
                  T},
        TLineCase{R"({"time":1767607200.5,"digest":")" + A + R"("})", Json, K::Digest, A, T + 0.5},
        TLineCase{R"({"digest":")" + A + R"("})", Json, K::Digest, A, -1},
        // the digest in another field, or not whole in its own, is none
        TLineCase{R"({"payload":")" + A + R"("})", Json, K::NoDigest, "", -1},
        TLineCase{R"({"digest":"got )" + A + R"("})", Json, K::NoDigest, "", -1},
        TLineCase{R"({"digest":42})", Json, K::NoDigest, "", -1},
        TLineCase{R"({"digest":")" + A + R"(","time":-5})", Json, K::Digest, A, -1},
        TLineCase{"got " + A, Json, K::NotAnObject, "", -1},
        TLineCase{R"({"digest":")" + A + R"(","nested":{"a":1}})", Json, K::NotAnObject, "", -1}),
    support::TValueName());

TEST(LogTime, ReadsTheFormsALogWrites) {
    EXPECT_NEAR(*LogTime("1970-01-01T00:00:00Z"), 0, 1e-9);
    EXPECT_NEAR(*LogTime("2000-02-29T12:00:00Z"), 951'825'600, 1e-6);
    EXPECT_FALSE(LogTime("2001-02-29T12:00:00Z"));  // no such day is read as the next
    EXPECT_FALSE(LogTime("2026-01-05T10:00:00."));
    EXPECT_FALSE(LogTime("2026-01-05T10:00:00+24:00"));
    EXPECT_FALSE(LogTime(""));
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        fDir = std::filesystem::path(::testing::TempDir()) /
               ("vesk-log-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(fDir);
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }
    std::string Write(const std::string& text) {
        const std::string path = (fDir / "service.log").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path fDir;
};

// Every line, the last without its break, blank lines apart; a line longer than the reader's
// piece is read whole; the first lines without a digest are kept as they were.
TEST_F(LogFile, ReadsEveryLineWhereverThePiecesEnd) {
    const std::string longLine = std::string(3 << 20, 'x') + " " + A;
    const std::string path = Write("1767607200 " + A + "\r\n\nnoise 1\n" + longLine +
                                   "\n  \nnoise 2\nnoise 3\nnoise 4\nnoise 5\nnoise 6\n" + A);
    std::vector<std::string> digests;
    std::vector<double> times;
    TLogFacts facts;
    std::string why;
    ASSERT_TRUE(ReadLog(
        path, {},
        [&](const TArrival& a) {
            digests.emplace_back(a.Data, a.Length);
            times.push_back(a.Seconds);
            EXPECT_EQ(a.From.Family, TSource::TFamily::Unknown);
        },
        facts, why))
        << why;
    EXPECT_EQ(digests, (std::vector<std::string>{A, A, A}));
    EXPECT_EQ(times[0], 1'767'607'200);
    EXPECT_LT(times[1], 0);
    EXPECT_EQ(facts.Lines, 9);
    EXPECT_EQ(facts.Digests, 3);
    EXPECT_EQ(facts.Timed, 1);
    EXPECT_EQ(facts.NoDigest, 6);
    ASSERT_EQ(facts.FirstWithout.size(), TLogFacts::Shown);
    EXPECT_EQ(facts.FirstWithout[0], (std::pair<long long, std::string>{3, "noise 1"}));
    EXPECT_EQ(facts.FirstWithout[1].first, 6);
}

TEST_F(LogFile, ThatCannotBeOpenedSaysWhy) {
    TLogFacts facts;
    std::string why;
    EXPECT_FALSE(ReadLog((fDir / "none.log").string(), {}, [](const TArrival&) {}, facts, why));
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
}

}  // namespace
}  // namespace vesk::cli
