#include "console/Clock.h"

#include "console/Stop.h"

namespace vesk::cli {

namespace {

class TSystemPaceClock final : public TPaceClock {
public:
    TClock::time_point Now() override { return TClock::now(); }
    void SleepUntil(TClock::time_point when) override {
        TMayWait pausing;
        platform::SleepUntil(when);
    }
};

}  // namespace

TPaceClock& SystemPaceClock() {
    static TSystemPaceClock clock;
    return clock;
}

}  // namespace vesk::cli
