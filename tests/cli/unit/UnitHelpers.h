// What the unit tests of the command line's rooms share: a clock of their own, and what a
// stream was given.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "console/Clock.h"

namespace vesk::cli {

// A clock of the test's own: a pause moves it to the time asked for, late by what the test
// sets, and says where it ended.
class TFakeClock final : public TPaceClock {
public:
    TClock::time_point Now() override { return fNow; }
    void SleepUntil(TClock::time_point when) override {
        fNow = when + Overshoot;
        Pauses.push_back(Ms(fNow));
    }
    // the clock time moves with it, from Wall at its start
    std::chrono::system_clock::time_point WallNow() override {
        return Wall + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          fNow - TClock::time_point{});
    }
    void Advance(std::chrono::microseconds by) { fNow += by; }
    long long Ms(TClock::time_point t) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - TClock::time_point{})
            .count();
    }
    double Seconds() const {
        return std::chrono::duration<double>(fNow - TClock::time_point{}).count();
    }
    std::vector<long long> Pauses;  // where each pause ended, in ms
    std::chrono::microseconds Overshoot{0};
    std::chrono::system_clock::time_point Wall =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours(9);

private:
    TClock::time_point fNow{};
};

// What a stream (standard error or output) was given while a step ran, read back.
template <typename TStep>
std::string Written(std::FILE* stream, TStep step) {
    std::fflush(stream);
    std::FILE* file = std::tmpfile();
    const int saved = ::dup(::fileno(stream));
    ::dup2(::fileno(file), ::fileno(stream));
    step();
    std::fflush(stream);
    ::dup2(saved, ::fileno(stream));
    ::close(saved);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    std::fclose(file);
    return text;
}

}  // namespace vesk::cli
