// The loopback guard that every test and benchmark runs under. The probe runs in a network
// namespace with nothing but loopback, so that even a guard that let a call through could
// reach nothing.
#include <gtest/gtest.h>

#include "Process.h"
#include "TestNames.h"

namespace {

using vesk::support::RunProcess;

struct TProbe {
    const char* Call;
    const char* Address;
    bool Refused;
    const char* Network = nullptr;  // VESK_TEST_NETWORK, where a test sets one
};

void PrintTo(const TProbe& p, std::ostream* os) {
    *os << p.Call << ' ' << p.Address << (p.Network ? std::string(" in ") + p.Network : "");
}

class LoopbackGuard : public ::testing::TestWithParam<TProbe> {};

TEST_P(LoopbackGuard, RefusesEverythingOffLoopback) {
    const TProbe& p = GetParam();
    const auto r = RunProcess(
        {VESK_RUN_PRIVATE, "--no-resolver", VESK_RESPONDER, VESK_GUARD_PROBE, p.Call, p.Address},
        "",
        {std::string("LD_PRELOAD=") + VESK_LOOPBACK_GUARD,
         p.Network ? std::string("VESK_TEST_NETWORK=") + p.Network : "VESK_TEST_NETWORK"});
    if (p.Refused) {
        EXPECT_NE(r.ExitCode, 0);
        EXPECT_NE(r.Err.find("loopback guard: "), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out.find("done"), std::string::npos) << r.Out;
    } else {
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Out.find("done"), std::string::npos) << r.Out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LoopbackGuard,
    ::testing::Values(TProbe{"sendto", "192.0.2.1", true}, TProbe{"connect", "198.51.100.7", true},
                      TProbe{"sendto", "255.255.255.255", true},
                      TProbe{"sendto", "224.0.0.251", true}, TProbe{"bind", "192.0.2.1", true},
                      TProbe{"broadcast", "127.0.0.1", true}, TProbe{"sendto", "127.0.0.1", false},
                      TProbe{"sendmmsg", "192.0.2.1", true}, TProbe{"sendmmsg", "127.0.0.1", false},
                      TProbe{"connect", "127.3.4.5", false}, TProbe{"bind", "0.0.0.0", false},
                      // a test's own network of namespaces opens its range, and nothing else
                      TProbe{"sendto", "192.0.2.1", false, "192.0.2.0/24"},
                      TProbe{"bind", "192.0.2.50", false, "192.0.2.0/24"},
                      TProbe{"connect", "192.0.2.254", false, "192.0.2.0/24"},
                      TProbe{"sendto", "192.0.3.1", true, "192.0.2.0/24"},
                      TProbe{"connect", "198.51.100.7", true, "192.0.2.0/24"},
                      TProbe{"sendto", "10.0.0.1", true, "192.0.2.0/24"},
                      TProbe{"broadcast", "127.0.0.1", true, "192.0.2.0/24"},
                      TProbe{"sendto", "192.0.2.1", true, "0.0.0.0/0"},
                      TProbe{"sendto", "192.0.2.1", true, "192.0.2.0/16"}),
    vesk::support::TValueName());

}  // namespace
